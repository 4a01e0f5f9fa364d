// The table scene as the headless backend draws it: the shooter's clock ring shows all turn
// long, and the overlay's bars hide the cue where it passes under them.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/device/DataDir.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/sdl/BackendFactory.h"
#include "platform/engine/ui/Image.h"
#include "scenes/Scenes.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"

namespace rl::testing {
namespace {

using engine::GameObject;

class TableDrawTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::unique_ptr<engine::Backend> backend;
  std::unique_ptr<engine::Engine> engine;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("rackline-tabledraw-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    DataDir::setOverride(dir);
  }
  void TearDown() override {
    engine.reset();
    backend.reset();
    scenes::tableSettings() = {};
    std::filesystem::remove_all(dir);
  }

  void openTable(int w, int h) {
    engine.reset();
    engine::BackendOptions o;
    o.headless = true;
    o.width = w;
    o.height = h;
    backend = engine::makeBackend(o);
    engine = std::make_unique<engine::Engine>(*backend);
    scenes::defineScenes(*engine);
    scenes::tableSettings() = {};
    scenes::tableSettings().table.rackSeed = 7;
    scenes::startOfflineFrame(*engine);
    engine->frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame();
  }
  GameObject& object(const std::string& name) {
    GameObject* g = engine->activeScene().find(name, true);
    EXPECT_NE(g, nullptr) << name;
    return *g;
  }
  Vector2 onScreen(const GameObject& layerOf, Vector3 at) {
    Vector3 s = engine->cameraForLayer(layerOf.layer)->worldToScreenPoint(at);
    return {s.x, s.y};
  }
  // Draws the next frame and reads its colours (0xRRGGBB) at screen points, origin bottom left.
  std::vector<uint32_t> capture(const std::vector<Vector2>& points) {
    const std::string png = (dir / "frame.png").string();
    std::filesystem::create_directories(dir);
    engine->captureScreenshot(png);
    engine->frame();
    EXPECT_TRUE(engine->lastCaptureOk());
    SDL_Surface* loaded = IMG_Load(png.c_str());
    EXPECT_NE(loaded, nullptr) << IMG_GetError();
    std::vector<uint32_t> out;
    if (!loaded) return std::vector<uint32_t>(points.size(), 0);
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    for (Vector2 p : points) {
      int x = std::clamp(static_cast<int>(p.x), 0, s->w - 1),
          y = std::clamp(s->h - 1 - static_cast<int>(p.y), 0, s->h - 1);
      out.push_back(static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFFu);
    }
    SDL_FreeSurface(s);
    SDL_FreeSurface(loaded);
    return out;
  }
};

TEST_F(TableDrawTest, TheShootersClockRingShowsInEveryCaptureOfTheTurn) {
  openTable(1280, 720);
  GameObject& ringObject = object("AvatarClock1");
  auto* ring = ringObject.getComponent<engine::Image>();
  // On the ring's band a quarter turn from its top, on the side that empties last.
  const Vector3 c = ringObject.position();
  const Vector2 probe = onScreen(ringObject, {c.x - ring->size.x * 0.46f, c.y, c.z});
  for (int k = 0; k < 40; ++k) {
    frames(29);
    const uint32_t px = capture({probe})[0];
    const uint32_t r = px >> 16, g = (px >> 8) & 0xFF;
    EXPECT_TRUE(g > 150 && r < 150) << "capture " << k << ": fill " << ring->fillAmount << ", colour " << std::hex
                                    << px;
  }
  EXPECT_LT(ring->fillAmount, 0.75f);  // the clock ran all the while
}

TEST_F(TableDrawTest, TheCueGoesUnderThePowerBarAndTheTopBar) {
  struct Case {
    int w, h;
  };
  for (Case sz : {Case{1440, 1080}, Case{1920, 1080}, Case{2340, 1080}, Case{2520, 1080}}) {
    SCOPED_TRACE(::testing::Message() << sz.w << "x" << sz.h);
    openTable(sz.w, sz.h);
    frames(60 * 6);  // the break message has gone and the power bar is in
    CueController& cc = *sceneRef<CueController>().get();
    GameObject& cue = *cc.cue.get();
    auto* stick = object("CueStick").getComponent<engine::Image>();
    const Vector3 ball = cc.gameObject().position();
    GameObject& slot = object("Slot");
    GameObject& bar = object("TopBar");
    auto compare = [&](const char* what, Vector2 under, Vector2 open) {
      SCOPED_TRACE(what);
      stick->setEnabled(true);
      std::vector<uint32_t> with = capture({under, open});
      stick->setEnabled(false);
      std::vector<uint32_t> without = capture({under, open});
      stick->setEnabled(true);
      EXPECT_NE(with[1], without[1]) << "the cue is drawn where nothing covers it";
      EXPECT_EQ(with[0], without[0]) << "the cue shows through the overlay";
    };
    // At rest, aimed at the rack: the stick runs left, across the power bar's slot beside the
    // cue in the slot.
    cue.setRotation({});
    const float cueY = onScreen(cue, ball).y;
    const Vector3 slotAt = slot.position();
    compare("power bar", {onScreen(slot, {slotAt.x + 0.2f, slotAt.y, 0}).x, cueY},
            onScreen(cue, {ball.x - 1.2f, ball.y, ball.z}));
    // Aimed down the table: the stick runs up into the top bar.
    cue.setRotation(Quaternion::eulerZ(-90));
    const Vector3 barAt = bar.position();
    compare("top bar", {onScreen(cue, ball).x, onScreen(bar, {0, barAt.y + 0.33f, 0}).y},
            onScreen(cue, {ball.x, ball.y + 1.2f, ball.z}));
  }
}

}  // namespace
}  // namespace rl::testing
