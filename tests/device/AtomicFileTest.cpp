/*
 * Checks that a file is replaced as a whole or not at all, using real files in temporary folders.
 * Besides the contents, the tests compare the folder listing, because a leftover temporary file
 * shows up only there. Failures are provoked by passing in writers that fail and by a folder path
 * that is really a file. The remaining tests cover moving a bad file aside and clearing old
 * temporaries.
 */
#include "platform/device/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "device/FailingWriters.h"
#include "support/TempFolder.h"

namespace rl {
namespace {

using testing::TempFolder;

mode_t modeOf(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits, leaving permissions that compare directly with 0600.
  return st.st_mode & 0777;
}

TEST(AtomicFile, ReplacesContentsAndSetsMode) {
  TempFolder dir;
  const auto file = dir / "data";
  // Longer than the new text, so an overwrite in place would leave a visible tail.
  testing::writeBytes(file, "old contents that are longer");
  ::chmod(file.c_str(), 0644);

  ASSERT_TRUE(writeFileAtomic(file, "new", 0600));

  EXPECT_EQ(testing::readBytes(file), "new");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(testing::listFolder(dir.path()), std::vector<std::string>{"data"});
}

TEST(AtomicFile, FailedWriteLeavesPreviousFileAndNoTemporary) {
  for (const auto& writer : testing::failingWriters()) {
    SCOPED_TRACE(writer.name);
    TempFolder dir;
    const auto file = dir / "data";
    testing::writeBytes(file, "previous");

    IoStatus status = writeFileAtomic(file, std::string(64, 'x'), 0600, writer.write);

    EXPECT_FALSE(status);
    EXPECT_NE(status.error.find(file.string()), std::string::npos) << status.error;
    EXPECT_EQ(testing::readBytes(file), "previous");
    EXPECT_EQ(testing::listFolder(dir.path()), std::vector<std::string>{"data"});
  }
}

TEST(AtomicFile, FolderThatIsAFileFails) {
  TempFolder dir;
  testing::writeBytes(dir / "plain", "x");
  EXPECT_FALSE(writeFileAtomic(dir / "plain" / "data", "bytes", 0600));
}

TEST(AtomicFile, MoveAsideTakesTheNextFreeNumber) {
  TempFolder dir;
  const auto file = dir / "prefs.json";
  // Number 1 is taken, so the move must go to 2 and leave the older copy untouched.
  testing::writeBytes(dir / "prefs.json.corrupt-1", "older");
  testing::writeBytes(file, "bad");

  IoStatus status;
  auto aside = moveAside(file, status);

  ASSERT_TRUE(status) << status.error;
  EXPECT_EQ(aside, dir / "prefs.json.corrupt-2");
  EXPECT_EQ(testing::readBytes(aside), "bad");
  EXPECT_EQ(testing::readBytes(dir / "prefs.json.corrupt-1"), "older");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(AtomicFile, StaleTemporariesAreRemovedAndNothingElse) {
  TempFolder dir;
  const auto file = dir / "prefs.json";
  // Only the second name may go. "notours" has seven characters after the dash where the removed
  // name has six, and the other temporary belongs to a different file.
  for (const char* name :
       {"prefs.json", "prefs.json.tmp-a1B2c3", "prefs.json.tmp-notours", "other.tmp-a1B2c3", "prefs.json.corrupt-1"}) {
    testing::writeBytes(dir / name, "x");
  }

  removeStaleTemps(file);

  EXPECT_EQ(
      testing::listFolder(dir.path()),
      (std::vector<std::string>{"other.tmp-a1B2c3", "prefs.json", "prefs.json.corrupt-1", "prefs.json.tmp-notours"}));
}

}  // namespace
}  // namespace rl
