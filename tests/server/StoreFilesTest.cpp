// The store's files: who may read them, a damaged one, one lost under an older signing key.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "TestDaemon.h"

namespace rl::test {
namespace {

class StoreFiles : public SqliteDaemonTest {
 protected:
  std::filesystem::path db() const { return tmp / "store.db"; }
  static unsigned mode(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
};

// Any local user could once read addresses and password hashes.
TEST_F(StoreFiles, TheStoreAndItsJournalsAreTheOwnersOnly) {
  d->post("/account/register", {{"email", "a@b.co"}, {"password", "secret1"}});
  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto p = db().string() + suffix;
    ASSERT_TRUE(std::filesystem::exists(p)) << p;
    EXPECT_EQ(mode(p), 0600u) << p;
  }
  d->restart([&] { ::chmod(db().c_str(), 0644); });
  EXPECT_EQ(mode(db()), 0600u) << "a file an older daemon left readable is narrowed";

  // A data folder the daemon makes is the owner's only as well.
  server::Settings s;
  s.httpPort = s.roomPort = s.chatPort = s.roomMorePorts = s.chatMorePorts = 0;
  s.dataDir = tmp / "made-here";
  s.passwordOpsLimit = 1;
  s.passwordMemLimit = 64 * 1024;
  { server::Daemon fresh(s); }
  EXPECT_EQ(mode(s.dataDir), 0700u);
  EXPECT_EQ(mode(s.dataDir / "rackline.db"), 0600u);
}

// Garbage pages once gave a daemon that started and answered 500s.
TEST_F(StoreFiles, ADamagedStoreIsRefusedAtStartWithTheReason) {
  for (int i = 0; i < 20; ++i) d->guest("g" + std::to_string(i));
  d.reset();
  struct Case {
    const char* name;
    std::streamoff at;
    const char* reason;
  } cases[] = {{"a table's pages", 2 * 4096, "damaged"}, {"the header", 0, "not a database"}};
  auto pristine = tmp / "pristine.db";
  std::filesystem::copy_file(db(), pristine);
  for (const auto& c : cases) {
    std::filesystem::copy_file(pristine, db(), std::filesystem::copy_options::overwrite_existing);
    {
      std::fstream f(db(), std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(c.at);
      std::string garbage(4096, '\0');
      for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
      f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    try {
      TestDaemon broken("sqlite:" + db().string());
      ADD_FAILURE() << c.name << ": started on a damaged store";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// A store gone missing or emptied was once made anew in silence, and the old tickets still
// passed for accounts that no longer existed.
TEST_F(StoreFiles, AStoreMadeAnewUnderAnOlderKeyIsAnnouncedAndRefusesOldTickets) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> lose;
  } cases[] = {
      {"missing", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
      {"empty", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 0); }},
  };
  auto previous = spdlog::default_logger();
  for (const auto& c : cases) {
    auto [id, ticket] = d->guest(std::string("before-") + c.name);
    ASSERT_EQ(d->post("/account/data/get", json::object(), ticket).status, 200);
    std::ostringstream captured;
    d->restart([&] {
      c.lose(db());
      for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(db().string() + suffix);
      spdlog::set_default_logger(
          std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
    });
    auto r = d->post("/account/data/get", json::object(), ticket);
    EXPECT_EQ(r.status, 401) << c.name;
    EXPECT_EQ(r.body.value("error", ""), "AccountNotFound") << c.name;
    EXPECT_EQ(d->post("/account/room-token", {{"appId", "app"}}, ticket).status, 401) << c.name;
    d->restart([&] { spdlog::set_default_logger(previous); });
    EXPECT_NE(captured.str().find("THE STORE IS NEW BUT THE SIGNING KEY IS NOT"), std::string::npos)
        << c.name << ": " << captured.str();
  }
}

}  // namespace
}  // namespace rl::test
