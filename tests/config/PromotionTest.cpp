// The cross-promotion panel against the real daemon: the weighted choice, the icon cache and
// its failures, the tap, and the switch.
#include "ConfigFixture.h"

#include <chrono>
#include <thread>

#include "config/IconCache.h"
#include "platform/device/Digest.h"
#include "platform/device/PictureCodec.h"
#include "platform/engine/ui/Button.h"

namespace rl::config::testing {
namespace {

using nlohmann::json;

struct Game {
  std::string pack;
  std::string icon;  // address
  int weight;
};

class Promotion : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    startDaemon(json::object());
    // The draw of the game; other draws (the label's colours) take their lowest value.
    environment().randomInt = [this](std::int64_t lo, std::int64_t hi) {
      // A lower bound of 1 marks the weighted draw. Its upper bound is recorded, as it should
      // equal the sum of the weights in play, and the preset draw is cut to it to stay in range: a
      // draw of 4 gives 4 when the weights sum to 4, but 1 when they sum to 1.
      if (lo != 1) return lo;
      draws.push_back(hi);
      return std::min(draw, hi);
    };
  }
  void promote(const std::vector<Game>& games, bool open = true) {
    json data = json::array();
    for (const auto& g : games)
      data.push_back({{"iconUrl", g.icon},
                      {"gameUrl", "https://store.example/" + g.pack},
                      {"packName", g.pack},
                      {"WeightValue", g.weight}});
    changeRemoteSettings({{"RecommendGame", {{"Android", {{"IsOpen", open}, {"GameData", data}}}}}});
  }
  // The entry scene with the panel, run until the settings are in and the panel has settled.
  void show() {
    openEntryScene(true);
    // A failed ASSERT here leaves only this helper, not the test that called it, so callers still
    // check visible() before they look into the panel.
    ASSERT_TRUE(runUntil([&] { return config() && config()->appliedCount() > 0; }));
    settle();
  }
  // Frames for a while, so that a download the panel may have started has long finished.
  void settle() {
    // The wait is in real time because the downloads are real. It also serves the cases where
    // nothing should happen, which offer no condition to wait for.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      engine->frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The component can exist while its inner panel is off, so the flag of the inner panel decides
  // and not the presence of the component.
  bool visible() const { return promotion() && promotion()->panel && promotion()->panel->activeSelf(); }
  // The file name is the MD5 of the address in hex, so one address leads to one file and the
  // slashes in it cannot turn into folders.
  std::filesystem::path cacheFile(const std::string& url) const {
    return data.path() / "GameIcon" / (md5Hex(url) + ".png");
  }
  std::int64_t draw = 1;
  std::vector<std::int64_t> draws;
};

TEST_F(Promotion, AGameIsChosenByWeightAmongThoseNotInstalledAndNotThisApp) {
  const std::string icon = serve("promo/icon.png", pngIcon(Color::rgb255(200, 40, 40)));
  apps.installed = {"com.installed"};
  // The app itself and the installed game carry weight 5 each, so letting either through would
  // change the sum. With both left out, 1 + 3 = 4 remains: a draw of 1 falls to com.one, and draws
  // from 2 to 4 fall to com.three.
  promote({{"org.rackline.pool", icon, 5}, {"com.one", icon, 1}, {"com.installed", icon, 5}, {"com.three", icon, 3}});
  struct Case {
    std::int64_t a;
    const char* shown;
  };
  for (const Case& c : {Case{1, "com.one"}, Case{2, "com.three"}, Case{4, "com.three"}}) {
    SCOPED_TRACE(c.a);
    draw = c.a;
    // Each round opens the scene anew and must make exactly one draw of its own.
    draws.clear();
    show();
    ASSERT_TRUE(visible()) << ::testing::PrintToString(log);
    EXPECT_EQ(draws, std::vector<std::int64_t>{4}) << "one draw from 1 to the weights left, 1 + 3";
    EXPECT_EQ(promotion()->CurrentShowPacek, c.shown);
    EXPECT_EQ(promotion()->GameLink, std::string("https://store.example/") + c.shown);
    ASSERT_TRUE(promotion()->gameIcon->texture);
    // The colour of a pixel shows that the served picture is on the panel and not merely some
    // texture.
    EXPECT_EQ(promotion()->gameIcon->texture->at(0, 0), engine::Texture::pack(Color::rgb255(200, 40, 40)));
  }
}

TEST_F(Promotion, ASecondShowingTakesTheIconFromItsCacheFile) {
  ServedCounter counter;
  const std::string icon = serve("promo/one.png", pngIcon(Color::rgb255(30, 160, 90)));
  promote({{"com.one", icon, 1}});
  show();
  ASSERT_TRUE(visible()) << ::testing::PrintToString(log);
  EXPECT_EQ(counter.served("/files/promo/one.png"), 1);
  // Comparing the whole listing also shows that no second or temporary file was left beside the
  // icon.
  ASSERT_EQ(::rl::testing::listFolder(data.path() / "GameIcon"), std::vector<std::string>{md5Hex(icon) + ".png"});
  DecodedPicture cached = decodePicture(::rl::testing::readBytes(cacheFile(icon)));
  ASSERT_TRUE(cached.texture) << cached.error;
  // Pixels are compared rather than file bytes, so this holds whether the cache keeps the download
  // as it came or encodes it again.
  EXPECT_EQ(cached.texture->pixels(), promotion()->gameIcon->texture->pixels());

  log.clear();
  openMenu();  // a new panel, as when the menu opens again
  // A fixed wait instead of runUntil: a second download needs the time to turn up in the count if
  // there is one.
  settle();
  EXPECT_TRUE(visible());
  ASSERT_TRUE(promotion()->gameIcon->texture);
  EXPECT_EQ(promotion()->gameIcon->texture->pixels(), cached.texture->pixels());
  EXPECT_EQ(counter.served("/files/promo/one.png"), 1) << "no second download";
  // A cache file that could not be used would have been logged with the word "icon", so silence
  // means it was read at the first try.
  EXPECT_FALSE(logged("icon")) << ::testing::PrintToString(log);
}

TEST_F(Promotion, ADamagedCacheFileIsLoggedAndTheIconDownloadedAgain) {
  ServedCounter counter;
  const std::string icon = serve("promo/one.png", pngIcon(Color::rgb255(30, 160, 90)));
  promote({{"com.one", icon, 1}});
  // The folder is made by hand because the damaged file has to be there before the panel first
  // runs. The file starts with the real PNG signature, so a look at the first bytes would accept
  // it and only decoding finds the damage.
  std::filesystem::create_directories(data.path() / "GameIcon");
  ::rl::testing::writeBytes(cacheFile(icon), std::string("\x89PNG\r\n\x1a\n", 8) + "half a file");
  show();
  ASSERT_TRUE(visible()) << ::testing::PrintToString(log);
  EXPECT_EQ(countLogged("cannot use the cached icon"), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(counter.served("/files/promo/one.png"), 1);
  EXPECT_TRUE(decodePicture(::rl::testing::readBytes(cacheFile(icon))).texture) << "the damaged file was replaced";
}

TEST_F(Promotion, AnIconThatIsNoPictureOrTooBigIsRefusedAndNotCached) {
  engine::Texture noise(400, 400);  // noise does not compress: well over the byte limit
  // A fixed start value gives the same noise in every run. The multiplication wraps around, which
  // is well defined for unsigned numbers, and the OR touches only the stored pixel, not the value
  // carried on to the next one.
  std::uint32_t x = 12345;
  for (int py = 0; py < 400; ++py)
    for (int px = 0; px < 400; ++px) noise.at(px, py) = (x = x * 1664525u + 1013904223u) | 0xFF000000u;
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    const char* logs;
  };
  // The cases fail at different steps. The heavy file already fails as a request, while the other
  // two arrive and are refused for their content: one is no PNG, the other has too many pixels.
  // Whatever the step, no cache file may remain.
  const Case cases[] = {
      {"an error page", "page.png", "<html>Not here</html>", "refused: not a PNG"},
      {"too many pixels", "wide.png", pngIcon(Color::white(), 2000), "refused: picture of 2000x2000 pixels"},
      {"too many bytes", "heavy.png", encodePng(noise), "Get request error in download game icon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.bytes.size(), 0u);
    const std::string icon = serve("promo/" + c.file, c.bytes);
    promote({{"com.one", icon, 1}});
    log.clear();
    show();
    EXPECT_FALSE(visible());
    // Exactly one line also means that the refused icon is not asked for again and again while the
    // panel waits.
    EXPECT_EQ(countLogged(c.logs), 1) << ::testing::PrintToString(log);
    EXPECT_FALSE(std::filesystem::exists(cacheFile(icon)));
  }
}

TEST_F(Promotion, ADownloadErrorIsLoggedAndThePanelKeepsWhatItShows) {
  const std::string icon = serve("promo/one.png", pngIcon(Color::rgb255(30, 160, 90)));
  promote({{"com.one", icon, 1}});
  show();
  ASSERT_TRUE(visible());
  // The pointer is kept to compare identity later: the panel must still hold this very texture,
  // not an equal one loaded again.
  engine::TexturePtr shown = promotion()->gameIcon->texture;
  // New settings reach the panel on screen, which chooses again: a game whose icon is missing.
  const std::string missing = "http://127.0.0.1:" + std::to_string(port) + "/files/promo/missing.png";
  const json entry{{"Android",
                    {{"IsOpen", true},
                     {"GameData", json::array({{{"iconUrl", missing},
                                                {"gameUrl", "https://store.example/com.two"},
                                                {"packName", "com.two"},
                                                {"WeightValue", 1}}})}}}};
  // Settings are handed over directly, without a fetch. The origin has to be Remote for them to be
  // applied at all, and the other entries get "{}", which their readers refuse, so only the
  // promotion changes.
  config()->ApplyRemoteSettings(services::ConfigOrigin::Remote, [&](const std::string& name) {
    return name == "RecommendGame" ? entry.dump() : std::string("{}");
  });
  // The checks below mean something only after the download has failed; before that the old icon
  // would be on screen anyway.
  ASSERT_TRUE(runUntil([&] { return logged("Get request error in download game icon"); }));
  EXPECT_TRUE(visible());
  EXPECT_EQ(promotion()->gameIcon->texture, shown);
  // Name and link stay with the old icon, so a tap still opens the page of the game in the
  // picture.
  EXPECT_EQ(promotion()->CurrentShowPacek, "com.one");
  EXPECT_EQ(promotion()->GameLink, "https://store.example/com.one");
}

TEST_F(Promotion, ATapOpensTheStorePageAndTheGameCountsAsInstalledAfterwards) {
  const std::string a = serve("promo/a.png", pngIcon(Color::rgb255(200, 40, 40)));
  const std::string b = serve("promo/b.png", pngIcon(Color::rgb255(40, 40, 200)));
  // With equal weights and the preset draw of 1, the first game in the list is chosen.
  promote({{"com.a", a, 1}, {"com.b", b, 1}});
  show();
  ASSERT_EQ(promotion()->CurrentShowPacek, "com.a");
  promotion()->panel->findChild("Frame")->getComponent<engine::Button>()->click();
  EXPECT_EQ(links.opened, std::vector<std::string>{"https://store.example/com.a"});
  // The list of installed apps is left alone here, so it is the tap itself that marks the game.
  EXPECT_TRUE(promotion()->installState.at("com.a"));
  // Shown again (hidden and shown, as when a screen covers the menu and goes): com.a is skipped.
  RecommendGame* panel = promotion();
  panel->gameObject().setActive(false);
  EXPECT_FALSE(panel->panel->activeSelf());
  EXPECT_FALSE(panel->isPlay);
  // Becoming active again starts a new choice. Only com.b is left, the weights sum to 1, and the
  // draw of 1 takes it.
  panel->gameObject().setActive(true);
  settle();
  EXPECT_EQ(panel->CurrentShowPacek, "com.b");
}

TEST_F(Promotion, ThePanelHidesWhenSwitchedOffOrWhenNoGameIsLeft) {
  const std::string icon = serve("promo/one.png", pngIcon(Color::rgb255(30, 160, 90)));
  struct Case {
    const char* what;
    std::vector<Game> games;
    bool open;
    std::vector<std::string> installed;
    bool shown;
  };
  // With a weight of 0 the game is allowed but has no share in the draw, so nothing can be chosen.
  // The last case has to show the panel; without it, a panel that never appears would pass the
  // whole table.
  const Case cases[] = {
      {"switched off", {{"com.one", icon, 1}}, false, {}, false},
      {"nothing promoted", {}, true, {}, false},
      {"all installed or this app", {{"com.one", icon, 1}, {"org.rackline.pool", icon, 1}}, true, {"com.one"}, false},
      {"weights all 0: nothing chosen", {{"com.one", icon, 0}}, true, {}, false},
      {"one game left", {{"com.one", icon, 1}}, true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    apps.installed = c.installed;
    promote(c.games, c.open);
    show();
    EXPECT_EQ(visible(), c.shown);
  }
}

TEST_F(Promotion, TheDownloadLabelPulsesBetweenTwoSizes) {
  const std::string icon = serve("promo/one.png", pngIcon(Color::rgb255(30, 160, 90)));
  promote({{"com.one", icon, 1}});
  show();
  ASSERT_TRUE(promotion()->isPlay);
  engine::GameObject& label = promotion()->downText->gameObject();
  // Growth counts only after the label has been below 0.65, so its full size at the start cannot
  // pass for the return swing. Scales of 1.0, 0.8, 0.64, 0.8 and 0.96 would end with 0.64 and 0.96
  // and pass; a label that only shrinks would not.
  float smallest = 1, largestAfter = 0;
  for (int i = 0; i < 240; ++i) {
    engine->frame();
    smallest = std::min(smallest, label.localScale.x);
    if (smallest < 0.65f) largestAfter = std::max(largestAfter, label.localScale.x);
  }
  EXPECT_LT(smallest, 0.65f);
  EXPECT_GT(largestAfter, 0.95f);
  // The colour draws return their lowest value in this fixture, and the label must be fully opaque
  // even then.
  EXPECT_EQ(promotion()->downText->color.a, 1.0f);
}

}  // namespace
}  // namespace rl::config::testing
