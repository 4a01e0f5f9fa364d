#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include "server/store/SqlStore.h"

namespace rl::server {

namespace {

// The store holds addresses and password hashes: owner only. SQLite gives its journal files the
// mode of the database file, so creating that one 0600 (before SQLite can, under the umask)
// covers them; files an older daemon left readable are narrowed. Only by path, before the first
// connection: closing any descriptor of the file drops every POSIX lock this process holds on it,
// SQLite's included, and another process opening the file then takes itself for its only user
// and resets the WAL under the daemon.
void makePrivate(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);  // new: no lock of anyone's on it yet
  } else {
    struct stat st {};
    if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0)
      throw std::runtime_error("sqlite: cannot open " + path + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) throw std::runtime_error("sqlite: cannot open " + path + ": it is a symbolic link");
    if ((st.st_mode & 0777) != 0600 && ::chmod(path.c_str(), 0600) != 0)
      throw std::runtime_error("sqlite: cannot make " + path + " private: " + std::strerror(errno));
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    ::chmod((path + suffix).c_str(), 0600);  // absent ones simply fail
}

class SqliteConnection final : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // One thread at a time uses a connection (a lease or the writer), so SQLite's own lock is not needed.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("sqlite: cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
      // WAL with full sync: a reply is sent only after its write reached the disk.
      exec("PRAGMA journal_mode=WAL");
      exec("PRAGMA synchronous=FULL");
    } catch (...) {
      sqlite3_close(db_);  // no destructor runs for a constructor that throws
      throw;
    }
  }
  ~SqliteConnection() override {
    for (auto& [sql, st] : prepared_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  std::vector<SqlRow> query(const std::string& sql, const std::vector<std::string>& params) override {
    // The store's statements are a fixed few texts: each is prepared once per connection, which
    // is most of what a small read costs otherwise.
    sqlite3_stmt*& st = prepared_[sql];
    if (!st && sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                  nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      prepared_.erase(sql);
      fail("prepare");
    }
    // Reset however it ends, so no statement keeps a read transaction open between calls.
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } guard{st};
    for (std::size_t i = 0; i < params.size(); ++i)
      if (sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                            SQLITE_TRANSIENT) != SQLITE_OK)
        fail("bind");
    std::vector<SqlRow> rows;
    for (;;) {
      int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail("step");
      SqlRow row;
      int n = sqlite3_column_count(st);
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row.emplace_back(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void transaction(const std::function<void()>& body) override {
    exec("BEGIN IMMEDIATE");
    try {
      body();
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    exec("COMMIT");
  }

 private:
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  [[noreturn]] void fail(const char* what) {
    std::string why = std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_);
    if ((sqlite3_extended_errcode(db_) & 0xff) == SQLITE_FULL || sqlite3_system_errno(db_) == ENOSPC)
      throw StorageFull(why);
    throw std::runtime_error(why);
  }
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
};

}  // namespace

std::unique_ptr<SqlConnection> openSqliteConnection(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

std::unique_ptr<Store> openSqliteStore(const std::string& path, bool groupCommit) {
  if (auto dir = std::filesystem::path(path).parent_path(); !dir.empty()) std::filesystem::create_directories(dir);
  makePrivate(path);
  {
    // A damaged file would open and then fail request after request; refuse to start on it.
    SqliteConnection check(path);
    auto rows = check.query("PRAGMA quick_check", {});
    if (rows.empty() || rows[0].empty() || !rows[0][0] || *rows[0][0] != "ok") {
      std::string why = rows.empty() || rows[0].empty() || !rows[0][0] ? "no answer" : rows[0][0]->substr(0, 120);
      std::replace(why.begin(), why.end(), '\n', ' ');
      throw std::runtime_error("sqlite: the store " + path + " is damaged (" + why +
                               "); restore it from a backup or move it aside");
    }
  }
  // Several connections let reads run side by side under WAL; writers still take turns.
  // Enough that the event threads' reads and the workers' rarely wait for one another.
  return std::make_unique<SqlStore>([path] { return std::make_unique<SqliteConnection>(path); }, 16, groupCommit,
                                    /*localReads=*/true);
}

}  // namespace rl::server
