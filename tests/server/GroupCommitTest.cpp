// The SQLite store with one writer committing concurrent writes in batches.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestDaemon.h"
#include "server/store/Store.h"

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

}  // namespace
}  // namespace rl::test
