/*
 * Runs the store's "?"-style SQL on PostgreSQL through libpqxx. A statement issued on its own gets
 * a transaction that commits before its rows are returned, while one issued inside transaction()
 * joins the open transaction through a shared pointer. A full disk is reported as StorageFull, the
 * type SqlStore::write counts and logs. The two factories at the end hand out a bare connection or
 * a whole SqlStore over a pool of them.
 */
#include <pqxx/pqxx>

#include <stdexcept>

#include "server/store/SqlStore.h"

namespace rl::server {

namespace {

// "?" placeholders become "$1", "$2", ...; the statements never hold a literal "?".
std::string numbered(const std::string& sql) {
  // Numbers run left to right, so they match the order of params: "a = ? AND b = ?" becomes "a =
  // $1 AND b = $2".
  std::string out;
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      out += '$';  // two appends: GCC 12 -O3 takes "$" + string for an overlapping copy
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

class PostgresConnection final : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) try : conn_(url) {
  } catch (const std::exception& e) {
    // libpq's message may echo the connection string, password included; keep only the gist.
    throw std::runtime_error("postgresql: cannot connect to the store");
  }

  std::vector<SqlRow> query(const std::string& sql, const std::vector<std::string>& params) override {
    // A full disk met here is left for transaction() to translate.
    if (tx_) return run(*tx_, sql, params);
    try {
      pqxx::work w(conn_);
      auto rows = run(w, sql, params);
      w.commit();
      return rows;
    } catch (const pqxx::disk_full& e) {
      throw StorageFull(std::string("postgresql: ") + e.what());
    }
  }

  void lockSchema() override { query(kSchemaLock, {}); }

  void transaction(const std::function<void()>& body) override {
    pqxx::work w(conn_);
    tx_ = &w;
    try {
      body();
    } catch (const pqxx::disk_full& e) {
      // Cleared on each way out: w dies with this call, rolling back if uncommitted, and a later
      // query() must not follow a dangling pointer.
      tx_ = nullptr;
      throw StorageFull(std::string("postgresql: ") + e.what());
    } catch (...) {
      tx_ = nullptr;
      throw;
    }
    tx_ = nullptr;
    try {
      w.commit();
    } catch (const pqxx::disk_full& e) {
      throw StorageFull(std::string("postgresql: ") + e.what());
    }
  }

 private:
  static std::vector<SqlRow> run(pqxx::transaction_base& t, const std::string& sql,
                                 const std::vector<std::string>& params) {
    pqxx::result r = t.exec_params(numbered(sql), pqxx::prepare::make_dynamic_params(params));
    std::vector<SqlRow> rows;
    rows.reserve(r.size());
    for (const auto& row : r) {
      SqlRow out;
      for (const auto& f : row) {
        // SQL NULL becomes an empty optional, so it stays distinct from an empty string.
        if (f.is_null())
          out.emplace_back();
        else
          out.emplace_back(f.c_str());
      }
      rows.push_back(std::move(out));
    }
    return rows;
  }

  pqxx::connection conn_;
  pqxx::transaction_base* tx_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> openPostgresConnection(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

std::unique_ptr<Store> openPostgresStore(const std::string& url) {
  // The url is captured by value because the store calls this again whenever its pool grows, up to
  // 8 connections.
  return std::make_unique<SqlStore>([url] { return openPostgresConnection(url); }, 8);
}

}  // namespace rl::server
