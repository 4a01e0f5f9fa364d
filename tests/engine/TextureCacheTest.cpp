// Generated pictures kept on disk between the processes of one test binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/engine/TextureCache.h"
#include "support/TempFolder.h"

namespace rl::engine {
namespace {

using rl::testing::TempFolder;

// Paints the same pixels for the same size each time, so a picture read back can be compared with
// a fresh one. The colour part varies along both axes, which exposes shifted rows, and at 512 by
// 512 it peaks at 566188, below the alpha byte, so pixels stay opaque.
TexturePtr gradient(int w, int h, bool linear) {
  auto t = std::make_shared<Texture>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->at(x, y) = 0xff000000u | static_cast<uint32_t>(x * 977 + y * 131);
  t->linearFilter = linear;
  return t;
}

class TextureDiskCache : public ::testing::Test {
 protected:
  TempFolder dir;
  void SetUp() override {
    // Pictures held in memory belong to the whole process, so those left by earlier tests are
    // dropped before this one begins.
    forgetCachedTextures();
    setTextureDiskCache(dir.path());
  }
  // Runs before dir is destroyed, so the cache is pointed away from the folder while it still
  // exists.
  void TearDown() override {
    setTextureDiskCache({});
    forgetCachedTextures();
  }
  // This build's folder, the only one under the cache.
  std::filesystem::path folder() {
    auto names = rl::testing::listFolder(dir.path());
    EXPECT_EQ(names.size(), 1u);
    // The expectation above records a failure without stopping, so an empty listing must not reach
    // front().
    return names.empty() ? dir.path() : dir.path() / names.front();
  }
  std::vector<std::filesystem::path> pictures() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder())) files.push_back(e.path());
    return files;
  }
  // As a later process: nothing in memory.
  TexturePtr again(const std::string& key, int& painted, bool linear = true) {
    forgetCachedTextures();
    // The callback runs only when neither memory nor disk has the picture, so painted counts the
    // misses.
    return cachedTexture(key, [&] {
      ++painted;
      return gradient(37, 11, linear);
    });
  }
};

TEST_F(TextureDiskCache, ALaterProcessReadsThePictureBackWithoutPainting) {
  for (bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "nearest");
    const std::string key = linear ? "grad,linear" : "grad,nearest";
    int painted = 0;
    const auto first = again(key, painted, linear);
    const auto second = again(key, painted, linear);
    EXPECT_EQ(painted, 1);
    ASSERT_TRUE(second);
    // Different objects with equal pixels: the second came from the file, not from memory.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->width(), 37);
    EXPECT_EQ(second->height(), 11);
    EXPECT_EQ(second->pixels(), first->pixels());
    EXPECT_EQ(second->linearFilter, linear);
  }
  EXPECT_EQ(pictures().size(), 2u) << "one file a key, no temporary left behind";
}

TEST_F(TextureDiskCache, AFileThatIsNotThatKeysWholePictureIsPaintedAgain) {
  struct Case {
    const char* name;
    // Takes the bytes of a good file and returns the damaged ones to write in their place.
    std::function<std::string(const std::string&)> spoil;
  } cases[] = {
      {"truncated", [](const std::string& b) { return b.substr(0, b.size() - 3); }},
      {"longer", [](const std::string& b) { return b + "x"; }},
      {"empty", [](const std::string&) { return std::string(); }},
      {"other magic", [](const std::string& b) { return "X" + b.substr(1); }},
      // Another key whose name hashed to this file's name.
      {"other key",
       [](const std::string& b) {
         auto s = b;
         // Byte 12 is the first letter of the key. Changing it keeps every length right, so only
         // comparing the stored key with the wanted one can reject the file.
         s[12] = s[12] == 'g' ? 'h' : 'g';
         return s;
       }},
      {"zero width",
       [](const std::string& b) {
         auto s = b;
         const std::size_t at = 12 + 4;  // magic, key length, "grad"
         // The width takes the four bytes after the key, at offset 16; the file's size does not
         // change, so a size check on the file alone is not what this case tries.
         s.replace(at, 4, std::string(4, '\0'));
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forgetCachedTextures();
    // Each case starts with no file, so the first call below has to paint and leaves exactly one
    // good file to spoil.
    for (const auto& f : pictures()) std::filesystem::remove(f);
    int painted = 0;
    const auto good = again("grad", painted);
    ASSERT_EQ(pictures().size(), 1u);
    const auto file = pictures().front();
    rl::testing::writeBytes(file, c.spoil(rl::testing::readBytes(file)));
    const auto repainted = again("grad", painted);
    // Once for the good file and once because the spoilt one was refused.
    EXPECT_EQ(painted, 2);
    ASSERT_TRUE(repainted);
    EXPECT_EQ(repainted->pixels(), good->pixels());
    again("grad", painted);
    EXPECT_EQ(painted, 2) << "the spoilt file was replaced";
  }
}

TEST_F(TextureDiskCache, ProcessesPaintingTheSamePictureAtOnceLeaveOneWholeFile) {
  const std::string key = "big";
  auto paintBig = [] { return gradient(512, 512, true); };
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    // Each child inherits the cache folder and the key, so six processes read and write the same
    // file at once.
    pid_t pid = fork();
    if (pid == 0) {
      for (int round = 0; round < 20; ++round) {
        forgetCachedTextures();
        auto t = cachedTexture(key, paintBig);
        // The whole picture is compared in each round, so a file seen half written shows up as a
        // failed exit status.
        if (!t || t->pixels() != paintBig()->pixels()) _exit(1);
      }
      // _exit skips destructors and the test framework's own ending, so a child neither destroys
      // dir, which the parent still uses, nor reports results of its own.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process read a partial picture";
  }
  EXPECT_EQ(pictures().size(), 1u) << "no temporary left behind";
  int painted = 0;
  forgetCachedTextures();
  cachedTexture(key, [&] {
    ++painted;
    return paintBig();
  });
  // The file the children left must be complete enough to be read without painting.
  EXPECT_EQ(painted, 0);
}

TEST_F(TextureDiskCache, OlderBuildsOfThisExecutableAreClearedAndOthersKept) {
  const auto mine = folder().filename().string();
  const auto exe = mine.substr(0, mine.size() - 40);  // a GNU build id is 40 hex digits
  const auto older = dir.path() / (exe + std::string(40, 'a'));
  // Ends with the same executable name and id as the older build but starts differently, so
  // matching on the end of the name would wrongly clear it.
  const auto otherBinary = dir.path() / ("x" + exe + std::string(40, 'a'));
  std::filesystem::create_directories(older);
  std::filesystem::create_directories(otherBinary);
  // Removed so that the last check shows the call below creating this build's folder, before any
  // picture is asked for.
  std::filesystem::remove_all(dir.path() / mine);
  setTextureDiskCache(dir.path());
  EXPECT_FALSE(std::filesystem::exists(older));
  EXPECT_TRUE(std::filesystem::exists(otherBinary));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / mine));
}

}  // namespace
}  // namespace rl::engine
