// The camera fit and the developer screenshot key.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/DataDir.h"
#include "platform/engine/Engine.h"
#include "table/CameraAdjustSize.h"
#include "ui/ScreenshotKey.h"

namespace rl {
namespace {

using namespace rl::engine;

TEST(CameraAdjustSize, HalfHeightKeepsTheWidthForEveryShape) {
  struct Case {
    int w, h;
    float expected;
  };
  // The result is half the width times height over width: 7.1 * 720 / 1280 = 3.99375. A screen of
  // size zero has no ratio and gets plain 7.1, as if it were square.
  for (Case c : {Case{1280, 720, 3.99375f}, Case{1080, 1920, 12.6222f}, Case{2048, 1536, 5.325f}, Case{0, 0, 7.1f}}) {
    SCOPED_TRACE(c.w);
    EXPECT_NEAR(CameraAdjustSize::halfHeightFor(14.2f, c.w, c.h), c.expected, 1e-3);
  }
}

TEST(ScreenshotKey, FileNameIsSizeAndSecondsAsTheirShortestText) {
  struct Case {
    int w, h;
    double t;
    const char* name;
  };
  // Whole seconds lose their decimal point, so 3.0 becomes "3", and 0.1 shows none of its binary
  // rounding.
  for (Case c : {Case{1080, 1920, 12.5, "1080x1920_12.5.png"}, Case{1280, 720, 3.0, "1280x720_3.png"},
                 Case{800, 600, 0.1, "800x600_0.1.png"}}) {
    EXPECT_EQ(ScreenshotKey::fileName(c.w, c.h, c.t), c.name);
  }
  // Two captures at the same time go to the same file.
  EXPECT_EQ(ScreenshotKey::fileName(1, 1, 2.25), ScreenshotKey::fileName(1, 1, 2.25));
}

// Keeps the path of each capture instead of writing a picture. An empty path means a frame drawn
// without a capture, so it is not recorded.
struct CaptureBackend : NullBackend {
  std::vector<std::string> written;
  bool endDraw(const std::string& path) override {
    if (!path.empty()) written.push_back(path);
    return true;
  }
};

TEST(ScreenshotKey, KeyKCapturesTheScreenIntoTheDataFolder) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("rackline-screenshot-key-" + std::to_string(::getpid()));
  DataDir::setOverride(dir);
  CaptureBackend backend;
  {
    // The inner scope ends the engine before the folder override is lifted and the folder removed.
    Engine engine(backend);
    engine.createObject("cam")->addComponent<ScreenshotKey>();
    engine.frame();
    EXPECT_TRUE(backend.written.empty());
    engine.input().push(InputEvent::keyDown(Key::K));
    engine.frame();
    ASSERT_EQ(backend.written.size(), 1u);
    EXPECT_EQ(std::filesystem::path(backend.written[0]).parent_path(), dir);
    // Time does not move between frames, so the name can be worked out again here from the same
    // clock value the capture used.
    EXPECT_EQ(std::filesystem::path(backend.written[0]).filename().string(),
              ScreenshotKey::fileName(1280, 720, engine.time()));
    engine.frame();  // held, not pressed again
    EXPECT_EQ(backend.written.size(), 1u);
  }
  DataDir::setOverride({});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rl
