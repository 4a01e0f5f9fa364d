// The version gate and the remote values against the real daemon: which panel shows, what its
// buttons do, the kill switch, and values taken only when they came from the remote service.
#include "ConfigFixture.h"

#include "platform/engine/ui/Button.h"

namespace rl::config::testing {
namespace {

using nlohmann::json;

json versionUpdate(bool update, bool forced, bool quit, const std::string& version) {
  return {{"Android",
           {{"IsOpenUpdate", update},
            {"IsOpenForceUpdate", forced},
            {"IsOpenForceQuit", quit},
            {"GameLink", "https://store.example/rackline"},
            {"Version", version}}}};
}
json freeCoin(int n) { return {{"Android", {{"IsOpen", true}, {"Number", n}}}}; }

class VersionGate : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // One daemon serves the whole test. It starts with empty settings, and each case replaces them
    // before it opens the scene.
    startDaemon(json::object());
  }
  // The entry scene with these remote settings, run until they have been applied.
  void openWith(const json& remote) {
    changeRemoteSettings(remote);
    // Cleared before the scene opens, so that counts of log lines belong to this opening alone
    // even when a test opens several in a row.
    log.clear();
    openEntryScene();
    ASSERT_TRUE(runUntil([&] { return config() && config()->appliedCount() > 0; })) << ::testing::PrintToString(log);
    engine->frame();
  }
  // Both buttons are looked up through panel() at each call, so they stay right after the scene
  // has been opened again.
  engine::Button* yes() const { return panel()->YesButton.get(); }
  engine::Button* no() const { return panel()->NoButton.get(); }
};

TEST_F(VersionGate, EachRemoteVersionSettingLeadsToItsPanel) {
  enum class Shown { Forced, Optional, Nothing, Quit };
  struct Case {
    const char* what;
    json version;
    Shown shown;
    bool watching;
    const char* logs;
  };
  // The remote "2.0" counts as newer and "1.7" does not, so the app under test has major version
  // 1. The kill switch wins over a forced update. A version or entry that cannot be read lets the
  // player in, with a log line, rather than shutting the game.
  const Case cases[] = {
      {"outdated, forced", versionUpdate(true, true, false, "2.0"), Shown::Forced, false, ""},
      {"outdated, optional", versionUpdate(true, false, false, "2.0"), Shown::Optional, false, ""},
      {"same major version", versionUpdate(true, true, false, "1.7"), Shown::Nothing, true, ""},
      {"check off, forced flag on", versionUpdate(false, true, false, "9.0"), Shown::Nothing, true, ""},
      {"malformed version", versionUpdate(true, true, false, "latest"), Shown::Nothing, true, "cannot compare version"},
      {"kill switch", versionUpdate(false, false, true, "1.0"), Shown::Quit, false, "switched off"},
      {"kill switch beside a forced update", versionUpdate(true, true, true, "2.0"), Shown::Quit, false,
       "switched off"},
      {"entry missing", json(), Shown::Nothing, true, "VersionUpdate"},
      {"a flag of the wrong type", {{"Android", {{"IsOpenUpdate", "yes"}}}}, Shown::Nothing, true, "\"IsOpenUpdate\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json remote{{"FreeCoin", freeCoin(300)}};
    // A null stands for a missing entry: the key is left out altogether, not sent with a null
    // value.
    if (!c.version.is_null()) remote["VersionUpdate"] = c.version;
    openWith(remote);
    UpdatePanelManager* p = panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(engine->quitRequested(), c.shown == Shown::Quit);
    EXPECT_EQ(p->shown(), c.shown == Shown::Forced || c.shown == Shown::Optional);
    // The watch writes to the same panel, so it has to stay off while an update question is up, or
    // an outage could replace the question.
    EXPECT_EQ(config()->isInvoking("CheckNetworked"), c.watching);
    // An empty text means that the log is not checked in this case, not that it must be empty.
    if (*c.logs) {
      EXPECT_EQ(countLogged(c.logs), 1) << ::testing::PrintToString(log);
    }
    EXPECT_EQ(config()->FreeCoin, 300) << "the gift is read after the gate, whatever the gate did";
    if (c.shown == Shown::Forced) {
      EXPECT_EQ(p->Tips->text, "The game needs to be updated, you need to reinstall it to play!");
      EXPECT_EQ(p->YesText->text, "OK");
      EXPECT_FALSE(no()->gameObject().activeInHierarchy());
      // A lone button sits in the middle at x = 0. With two buttons, Yes stands to the left of No.
      EXPECT_EQ(yes()->gameObject().localPosition.x, 0.0f);
    }
    if (c.shown == Shown::Optional) {
      EXPECT_EQ(p->Tips->text, "There is a new version of the game. Does it need to be updated?");
      EXPECT_EQ(p->YesText->text, "Yes");
      EXPECT_TRUE(no()->gameObject().activeInHierarchy());
      EXPECT_LT(yes()->gameObject().localPosition.x, no()->gameObject().localPosition.x);
    }
  }
}

TEST_F(VersionGate, TheForcedPanelLeavesOnlyThroughTheStoreLink) {
  openWith({{"VersionUpdate", versionUpdate(true, true, false, "3.1")}});
  runFor(30);
  EXPECT_TRUE(panel()->shown()) << "nothing takes it away";
  EXPECT_FALSE(engine->quitRequested());
  // OK opens the store and also ends the game, so there is no way back to play with the old
  // version.
  yes()->click();
  EXPECT_EQ(links.opened, std::vector<std::string>{"https://store.example/rackline"});
  EXPECT_TRUE(engine->quitRequested());
}

TEST_F(VersionGate, AnOptionalUpdateIsDeclinedOrTaken) {
  openWith({{"VersionUpdate", versionUpdate(true, false, false, "2.0")}});
  no()->click();
  EXPECT_FALSE(panel()->shown());
  EXPECT_FALSE(config()->isInvoking("CheckNetworked")) << "declining does not start the network watch";
  EXPECT_FALSE(engine->quitRequested());
  EXPECT_TRUE(links.opened.empty());

  // Opened again to give the other answer on a fresh panel. No link was opened in the first half,
  // so the list must hold exactly one afterwards.
  openWith({{"VersionUpdate", versionUpdate(true, false, false, "2.0")}});
  yes()->click();
  EXPECT_EQ(links.opened, std::vector<std::string>{"https://store.example/rackline"});
  EXPECT_TRUE(engine->quitRequested());
}

TEST_F(VersionGate, AStoreLinkThatIsNoWebOrStoreAddressIsNotOpened) {
  json v = versionUpdate(true, true, false, "2.0");
  // The entry is still accepted with this link and leads to the forced panel; only the opening is
  // refused. The quit goes ahead all the same, so a bad link does not let the player past the
  // gate.
  v["Android"]["GameLink"] = "file:///etc/passwd";
  openWith({{"VersionUpdate", v}});
  yes()->click();
  EXPECT_TRUE(links.opened.empty());
  EXPECT_TRUE(logged("refused to open"));
  EXPECT_TRUE(engine->quitRequested());
}

TEST_F(VersionGate, FreeCoinsAndPromotedGamesArriveAndAMistypedEntryKeepsTheLocalValues) {
  json games = json::array(
      {{{"iconUrl", "https://a/i.png"}, {"gameUrl", "https://a"}, {"packName", "com.a"}, {"WeightValue", 2}}});
  // All three entries are present and well formed, and the update check is off, so the log has to
  // stay empty.
  openWith({{"FreeCoin", freeCoin(250)},
            {"RecommendGame", {{"Android", {{"IsOpen", true}, {"GameData", games}}}}},
            {"VersionUpdate", versionUpdate(false, false, false, "1.0")}});
  EXPECT_TRUE(config()->IsOpenFreeCoin);
  EXPECT_EQ(config()->FreeCoin, 250);
  EXPECT_TRUE(config()->IsOpenRecommendGame());
  ASSERT_EQ(config()->recommendGame().size(), 1u);
  EXPECT_EQ(config()->recommendGame()[0].packName, "com.a");
  EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);

  // The number is now a text, which refuses the entry as a whole: its valid IsOpen is not taken
  // either. The values are 0 and false rather than the 250 and true of the first opening, as the
  // new scene starts from its own defaults.
  openWith({{"FreeCoin", {{"Android", {{"IsOpen", true}, {"Number", "250"}}}}}});
  EXPECT_FALSE(config()->IsOpenFreeCoin);
  EXPECT_EQ(config()->FreeCoin, 0);
  EXPECT_FALSE(config()->IsOpenRecommendGame());
  EXPECT_EQ(countLogged("FreeCoin"), 1);
  EXPECT_EQ(countLogged("RecommendGame"), 1) << "the missing entries too";
  EXPECT_EQ(countLogged("VersionUpdate"), 1);
}

// Settings from defaults or a cache, and a fetch that fails, change nothing.
class NotRemote : public ConfigTest {
 protected:
  struct Reachable : Reachability {
    // Says yes although no daemon is there, so that the wait ends and the fetch is really tried
    // and fails.
    void check(std::function<void(bool)> done) override { done(true); }
  } reachable;
};

TEST_F(NotRemote, ValuesApplyOnlyWhenTheyCameFromTheRemoteService) {
  environment().reachability = &reachable;
  // Keeps the port occupied for the whole test, so nothing else can start to answer there.
  HeldPort nobody;
  environment().settingsBaseUrl = "http://127.0.0.1:" + std::to_string(nobody.port());
  openEntryScene();
  ASSERT_TRUE(runUntil([&] { return logged("remote settings fetch failed"); }));
  const std::map<std::string, std::string> entries{{"FreeCoin", freeCoin(900).dump()},
                                                   {"VersionUpdate", versionUpdate(true, true, false, "5.0").dump()}};
  auto entry = [&](const std::string& name) { return entries.count(name) ? entries.at(name) : "{}"; };
  // These entries would show the forced panel and set 900 coins if they were applied, so a hidden
  // panel, 0 coins and a count of 0 prove that they were not.
  for (auto origin : {services::ConfigOrigin::Default, services::ConfigOrigin::Cached}) {
    config()->ApplyRemoteSettings(origin, entry);
    EXPECT_EQ(config()->FreeCoin, 0);
    EXPECT_FALSE(panel()->shown());
    EXPECT_EQ(config()->appliedCount(), 0u);
  }
  EXPECT_TRUE(logged("came from the cache; nothing applied"));
  // The same entries now take effect, which shows that they were valid and that only their origin
  // had kept them out.
  config()->ApplyRemoteSettings(services::ConfigOrigin::Remote, entry);
  EXPECT_EQ(config()->FreeCoin, 900);
  EXPECT_TRUE(panel()->shown());
}

}  // namespace
}  // namespace rl::config::testing
