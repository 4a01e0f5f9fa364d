// Without services: where the interstitial advert shows (the advert service is a null one the
// test reads), and the cloth each table shows.
#include <gtest/gtest.h>

#include "accounts/AccountsEnvironment.h"
#include "catalogue/TableCatalogue.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Image.h"
#include "scenes/Scenes.h"
#include "shop/AdvertController.h"
#include "state/GameSession.h"
#include "state/StaticStrings.h"
#include "support/TempFolder.h"
#include "table/FrameState.h"

namespace rl {
namespace {

using namespace rl::engine;

// Runs the real scenes on a null backend, with preferences and credentials in a temporary folder.
// `data` must stay declared before `prefs` and `creds`, which take its path when they are built.
class MenuScenesTest : public ::testing::Test {
 protected:
  testing::TempFolder data;
  Preferences prefs{data.path()};
  CredentialStore creds{data.path()};
  NullBackend backend{1280, 720};
  std::unique_ptr<Engine> engine;
  // Not owned: the factory in SetUp fills it, and the service itself belongs to whoever asked the
  // factory for it.
  adverts::NullAdvertService* ads = nullptr;

  // The environment and the factory have to be in place before the menu opens, because the first
  // menu already asks for its advert service.
  void SetUp() override {
    accounts::environment().preferences = &prefs;
    accounts::environment().credentials = &creds;
    accounts::environment().endpoints =
        accounts::ServiceEndpoints{"http://127.0.0.1:9", "127.0.0.1", 9, "127.0.0.1", 9, ""};
    accounts::environment().log = [](std::string_view) {};
    menu::AdvertController::serviceFactory() = [this](Engine&) {
      auto s = std::make_unique<adverts::NullAdvertService>();
      ads = s.get();
      return s;
    };
    engine = std::make_unique<Engine>(backend);
    scenes::defineScenes(*engine);
    open("Menu");
  }
  void TearDown() override {
    // The engine goes first, while the preferences, credentials and factory its scenes were given
    // still exist. The factory captured this fixture and the rest is shared by the process, so all
    // of it is then put back for the next test.
    engine.reset();
    menu::AdvertController::serviceFactory() = nullptr;
    menu::interstitialSwitches() = {StaticStrings::showAdOnGameOverScene, StaticStrings::showAdWhenLeaveGame};
    accounts::environment() = {};
  }
  void open(const std::string& scene) {
    engine->loadScene(scene);
    engine->frame();
    engine->frame();
  }
  void tap(const std::string& name) {
    GameObject* b = engine->find(name);
    // Ends only this helper: a missing button is reported, and the calling case goes on to its
    // count.
    ASSERT_NE(b, nullptr) << name;
    Vector3 s = engine->cameraForLayer(b->layer)->worldToScreenPoint(b->position());
    engine->input().push(InputEvent::down(0, {s.x, s.y}));
    engine->input().push(InputEvent::up(0, {s.x, s.y}));
    engine->frame();
    engine->frame();
  }
};

TEST_F(MenuScenesTest, InterstitialsShowAtTheirMomentsBehindTheirSwitches) {
  ASSERT_NE(ads, nullptr) << "the first menu makes the advert service";
  GameSession& g = session();
  // Each row sets the two switches, acts, and says how many adverts that adds. In the rows named
  // "switched off" the other switch is on, so a moment that listened to the wrong switch would
  // show one and fail.
  struct Case {
    const char* moment;
    bool onGameOver, onLeaveGame;
    std::function<void()> act;
    int shown;
  } cases[] = {
      {"the end-of-frame screen opens", true, false,
       [&] {
         g.match.offlineMode = false;
         open("WinnerScene");
       },
       1},
      {"the same, switched off", false, true,
       [&] {
         g.match.offlineMode = false;
         open("WinnerScene");
       },
       0},
      {"its Menu button offline", false, true,
       [&] {
         // With the game-over switch off, opening the screen adds nothing, so the one advert
         // counted comes from the button. The online row below differs only in `offlineMode` and
         // expects none.
         g.match.offlineMode = true;
         open("WinnerScene");
         tap("MenuButton");
       },
       1},
      {"its Menu button online", false, true,
       [&] {
         g.match.offlineMode = false;
         open("WinnerScene");
         tap("MenuButton");
       },
       0},
      {"the table's Menu button", false, true,
       [&] {
         scenes::startOfflineFrame(*engine);
         open("GameScene");
         tap("MenuButton");
       },
       1},
      {"the same, switched off", true, false,
       [&] {
         scenes::startOfflineFrame(*engine);
         open("GameScene");
         tap("MenuButton");
       },
       0},
      {"the store's handler, always", false, false,
       [&] {
         // Both switches are off and one advert is still expected, since this handler does not
         // depend on them.
         open("Menu");
         menu::showAdStore();
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    menu::interstitialSwitches() = {c.onGameOver, c.onLeaveGame};
    // The service's counter runs on through all the rows, so each one is judged by the difference.
    const int before = ads->interstitialsShown;
    c.act();
    EXPECT_EQ(ads->interstitialsShown - before, c.shown);
    // Ends the advert without a reward before the next row starts.
    ads->finish(false);
    EXPECT_EQ(ads->rewardedShown, 0);
  }
  open("Menu");
  EXPECT_NE(ads, nullptr);
}

// Each table's own cloth at the table (the cushions a shade darker), and offline play on table 0's.
TEST_F(MenuScenesTest, EachTableShowsItsClothAndOfflinePlayTableZeros) {
  // A missing object gives the clear colour, so the comparison fails instead of a null pointer
  // being read.
  auto cushions = [&] {
    GameObject* o = engine->find("Table/Cushions");
    return o ? o->getComponent<Image>()->color : Color::clear();
  };
  // A cloth channel of 0.8 gives 0.6 on the cushions. `n` must be a table in the catalogue, as the
  // result of `findTable` is used unchecked.
  auto expected = [](int n) {
    const Color c = findTable(n)->cloth;
    return Color{c.r * 0.75f, c.g * 0.75f, c.b * 0.75f, 1};
  };
  GameSession& g = session();
  for (int n : {0, 3, 7}) {
    SCOPED_TRACE(n);
    g.match.tableNumber = n;
    open("GameScene");
    const Color c = cushions();
    const Color e = expected(n);
    EXPECT_FLOAT_EQ(c.r, e.r);
    EXPECT_FLOAT_EQ(c.g, e.g);
    EXPECT_FLOAT_EQ(c.b, e.b);
  }
  open("Menu");
  // Set to another table first, so that the 0 expected below can only come from the offline
  // button.
  g.match.tableNumber = 3;
  tap("Play OfflineButton");
  ASSERT_EQ(engine->activeScene().name(), "GameScene");
  EXPECT_EQ(g.match.tableNumber, 0);
  EXPECT_TRUE(g.match.offlineMode);
  EXPECT_FLOAT_EQ(cushions().b, expected(0).b);
}

}  // namespace
}  // namespace rl
