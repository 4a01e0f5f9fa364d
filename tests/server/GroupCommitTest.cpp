// The SQLite store with one writer committing concurrent writes in batches, and a disk that fills up.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "TestDaemon.h"
#include "server/common/HttpServer.h"
#include "server/store/SqlStore.h"

namespace rl::test {
namespace {

class GroupCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("rackline-group-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path() const { return (dir / "store.db").string(); }
  std::filesystem::path dir;
};

// Writers race into shared batches; one that fails halfway (its second value holds a NUL) must
// leave nothing behind and take nobody else's write with it, and every write reported done must
// still be there after the store is closed and opened again.
TEST_F(GroupCommit, AFailedWriteLeavesNothingAndTheRestOfItsBatchIsKept) {
  constexpr int kThreads = 16, kWrites = 40;
  std::vector<std::string> accounts(kThreads);
  std::atomic<int> refused{0};
  {
    auto store = server::openSqliteStore(path(), true);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        accounts[t] = store->signInCustom("device-" + std::to_string(t), true)->accountId;
        for (int i = 0; i < kWrites; ++i) {
          std::string k = "k" + std::to_string(i);
          if (i % 4 == 3) {
            try {
              store->updateUserData(accounts[t], {{k + "a", "kept?"}, {k + "b", std::string("x\0y", 3)}}, "Private");
            } catch (const std::invalid_argument&) {
              ++refused;
            }
          } else {
            store->updateUserData(accounts[t], {{k, std::to_string(t * 1000 + i)}}, "Public");
          }
        }
      });
    for (auto& th : threads) th.join();
  }
  EXPECT_EQ(refused, kThreads * kWrites / 4);
  auto store = server::openSqliteStore(path(), true);
  for (int t = 0; t < kThreads; ++t) {
    auto data = store->userData(accounts[t]);
    EXPECT_EQ(data.size(), static_cast<std::size_t>(kWrites - kWrites / 4)) << "account " << t;
    for (int i = 0; i < kWrites; ++i) {
      std::string k = "k" + std::to_string(i);
      if (i % 4 == 3) {
        EXPECT_FALSE(data.count(k + "a")) << "half of a failed write was committed";
      } else {
        ASSERT_TRUE(data.count(k)) << "an acknowledged write is missing";
        EXPECT_EQ(data[k].value, std::to_string(t * 1000 + i));
      }
    }
  }
  // The same device signs in to the same account, whether it is found by a read or a write.
  EXPECT_EQ(store->signInCustom("device-3", true)->accountId, accounts[3]);
  EXPECT_FALSE(store->signInCustom("device-3", true)->created);
}

// A full disk was answered 500 InternalError. Here each of the store's own connections may grow
// the file by a few pages only (SQLite's max_page_count answers SQLITE_FULL as a full disk does),
// so the writes behind the daemon's HTTP front soon find no room.
TEST_F(GroupCommit, AFullDiskIsAnswered507AndKeepsWhatWasStored) {
  auto previous = spdlog::default_logger();
  for (bool group : {true, false}) {
    SCOPED_TRACE(group ? "group commit" : "a transaction per write");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path() + suffix);
    server::openSqliteStore(path(), group);  // the schema
    const long pages = std::stol(*server::openSqliteConnection(path())->query("PRAGMA page_count", {})[0][0]);
    server::SqlStore store(
        [&] {
          auto c = server::openSqliteConnection(path());
          c->query("PRAGMA max_page_count = " + std::to_string(pages + 4), {});
          return c;
        },
        4, group, true);
    server::HttpServer http({});
    http.postJson("/fill", [&](const server::HttpRequest&, const json& body) {
      auto in = store.signInCustom(body.at("device").get<std::string>(), true);
      store.updateUserData(in->accountId, {{"Note", std::string(3000, 'n')}}, "Public");
      return json{{"accountId", in->accountId}};
    });
    http.start();
    std::ostringstream captured;
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
    httplib::Client c("127.0.0.1", http.port());
    std::vector<std::string> stored, refused;
    std::vector<int> other;
    for (int i = 0; i < 200 && refused.size() < 3; ++i) {
      std::string device = "device-" + std::to_string(i);
      auto r = c.Post("/fill", json{{"device", device}}.dump(), "application/json");
      int status = r ? r->status : 0;
      if (status == 200)
        stored.push_back(device);
      else if (status == 507 && json::parse(r->body).value("error", "") == "StorageFull")
        refused.push_back(device);
      else
        other.push_back(status);
    }
    http.stop();
    spdlog::set_default_logger(previous);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(refused.size(), 3u);
    EXPECT_TRUE(other.empty()) << other.size() << " answered otherwise, the first " << other.front();
    std::string log = captured.str();
    auto first = log.find("THE DISK IS FULL");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("THE DISK IS FULL", first + 1), std::string::npos) << "logged once: " << log;

    auto reopened = server::openSqliteStore(path(), group);
    for (const auto& d : stored) {
      auto in = reopened->signInCustom(d, false);
      ASSERT_TRUE(in) << d;
      EXPECT_EQ(reopened->userData(in->accountId).count("Note"), 1u) << d;
    }
  }
}

}  // namespace
}  // namespace rl::test
