/*
 * Checks how the data folder is chosen from an override and two environment variables, and how it
 * is created on disk. The environment and the override are state of the whole process, so a scope
 * guard restores the variables and the path test clears the override when it ends. The creation
 * tests pass explicit paths inside a temporary folder and so depend on neither.
 */
#include "platform/device/DataDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "support/TempFolder.h"

namespace rl {
namespace {

using testing::TempFolder;

// Sets or unsets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the variable is changed, because a later setenv may
    // invalidate the pointer getenv returned. An empty optional records that the variable was
    // unset, which differs from set to empty text.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer and used again in the destructor, so the name must outlive the guard; string
  // literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, ResolvesOverrideThenXdgThenHome) {
  struct Case {
    const char* name;
    std::string overridePath;
    std::optional<std::string> xdg;
    std::string expected;
  };
  const Case cases[] = {
      {"xdg", "", "/xdg/data", "/xdg/data/rackline"},
      {"no xdg", "", std::nullopt, "/home/pat/.local/share/rackline"},
      {"empty xdg", "", "", "/home/pat/.local/share/rackline"},
      {"relative xdg is ignored", "", "rel/data", "/home/pat/.local/share/rackline"},
      {"override beats xdg", "/custom/place", "/xdg/data", "/custom/place"},
  };
  ScopedEnv home("HOME", "/home/pat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    // Set on every pass, since an empty path is what switches off the override left by an earlier
    // case.
    DataDir::setOverride(c.overridePath);
    EXPECT_EQ(DataDir::path(), std::filesystem::path(c.expected));
  }
  // Runs even when an expectation above has failed, because those do not end the test.
  DataDir::setOverride({});
}

TEST(DataDir, EnsureCreatesPrivateFolderWithParents) {
  TempFolder dir;
  const auto folder = dir / "a" / "b" / "rackline";

  ASSERT_TRUE(DataDir::ensure(folder));
  ASSERT_TRUE(DataDir::ensure(folder)) << "an existing folder is fine";

  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The owner may read, write and enter; group and others get nothing.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DataDir, EnsureFailsWhenAFileIsInTheWay) {
  TempFolder dir;
  testing::writeBytes(dir / "plain", "x");
  EXPECT_FALSE(DataDir::ensure(dir / "plain"));
  // Here the file stands where a parent folder would be needed, so creating the parents must fail
  // too.
  EXPECT_FALSE(DataDir::ensure(dir / "plain" / "rackline"));
}

}  // namespace
}  // namespace rl
