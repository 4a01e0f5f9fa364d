// Adverts and free coins on the menu against the real daemon's remote settings, the house
// advert driven frame by frame, and the share, rate and quit controls with the system's
// clipboard and browser recorded.
#include "SignInFixture.h"
#include "config/ConfigEnvironment.h"
#include "config/GameConfigManager.h"
#include "platform/adverts/HouseAdvertService.h"
#include "platform/device/SystemShell.h"
#include "shop/AdvertController.h"
#include "shop/FreeCoinsScreen.h"
#include "shop/ShareButtons.h"
#include "state/StaticStrings.h"

namespace rl::testing {
namespace {

class AdvertTest : public SignInTest {
 protected:
  void SetUp() override {
    SignInTest::SetUp();
    // A daemon whose settings promote one game and switch the gift on.
    daemon.reset();
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp / "adverts.db").string(), [&](server::Settings& s) {
      s.socialSeed = tmp / "social.json";
      s.remoteConfig = {
          {"RecommendGame",
           {{"Android",
             {{"IsOpen", true},
              {"GameData",
               {{{"iconUrl", ""},
                 {"gameUrl", "https://games.example/darts"},
                 {"packName", "com.example.darts"},
                 {"WeightValue", 3}}}}}}}},
          {"FreeCoin", {{"Android", {{"IsOpen", giftOn}, {"Number", 300}}}}},
      };
    });
    pointAtDaemon();
    // The remote settings (the gift and the promoted games) come from this daemon too.
    savedSettingsUrl = config::environment().settingsBaseUrl;
    config::environment().settingsBaseUrl = "http://127.0.0.1:" + std::to_string(daemon->daemon().httpPort());
    menu::AdvertController::serviceFactory() = nullptr;
    saved = systemShell();
    systemShell().copyText = [this](const std::string& t) {
      copied.push_back(t);
      return clipboardWorks;
    };
    systemShell().openUrl = [this](const std::string& u) {
      opened.push_back(u);
      return true;
    };
  }
  void TearDown() override {
    SignInTest::TearDown();
    systemShell() = saved;
    menu::AdvertController::serviceFactory() = nullptr;
    config::environment().settingsBaseUrl = savedSettingsUrl;
  }

  void signInGuest() {
    startApp();
    tap("GuestButton");
    ASSERT_TRUE(reachMenu());
    settle();
  }
  void settle() {
    ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0; }));
  }
  adverts::AdvertService* service() {
    auto* c = menu::AdvertController::instance;
    return c ? c->service() : nullptr;
  }
  // Game time runs by frames; a tenth of a second each keeps a 15 s countdown short to run.
  void fastFrames() { backend->setFrameDeltaNs(100'000'000); }

  config::GameConfigManager* settings() { return config::GameConfigManager::instance.get(); }
  bool settingsArrived() { return settings() && settings()->appliedCount() > 0; }

  bool giftOn = true;
  std::string savedSettingsUrl;
  SystemShell saved;
  std::vector<std::string> copied, opened;
  bool clipboardWorks = true;
};

TEST_F(AdvertTest, TwoWatchedRewardedAdvertsPayOneHundredAndASkippedOneNothing) {
  signInGuest();
  fastFrames();
  ASSERT_TRUE(runUntil([&] { return service() && service()->isRewardedReady(); })) << "the promoted game arrives";
  const int start = gm().profile.coinsCount;
  tap("FreeCoinsButton");
  struct Case {
    bool watch;
    int paid;
  } cases[] = {{true, 50}, {false, 0}, {true, 50}};
  int expected = start;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.watch ? "watched" : "skipped");
    tap("FreeCoinsVideo");
    ASSERT_TRUE(shown("HouseAdvert"));
    EXPECT_FALSE(service()->isRewardedReady()) << "not ready while one shows";
    EXPECT_EQ(textOf("HouseAdvertTitle"), "Darts");
    tap("FreeCoinsVideo");  // under the advert: nothing happens
    EXPECT_EQ(gm().profile.coinsCount, expected);
    if (c.watch) {
      ASSERT_TRUE(runUntil([&] { return textOf("HouseAdvertCountdown") == "Reward earned!"; }));
      settle();
    } else {
      for (int i = 0; i < 50; ++i) engine->frame();  // five seconds of the fifteen
    }
    tap("HouseAdvertClose");
    EXPECT_FALSE(shown("HouseAdvert"));
    settle();
    expected += c.paid;
    EXPECT_EQ(gm().profile.coinsCount, expected);
    EXPECT_TRUE(service()->isRewardedReady());
  }
  EXPECT_EQ(record(pf()->signedInId)["Coins"], std::to_string(start + 100));

  // The store's interstitial runs to its end and pays nothing.
  menu::showAdStore();
  ASSERT_TRUE(shown("HouseAdvert"));
  ASSERT_TRUE(runUntil([&] { return textOf("HouseAdvertCountdown").empty(); }));
  tap("HouseAdvertClose");
  settle();
  EXPECT_EQ(gm().profile.coinsCount, start + 100);
  EXPECT_TRUE(logMentions("The ad was successfully shown."));

  // "Get it" opens the promoted game's store page.
  tap("FreeCoinsVideo");
  tap("HouseAdvertGet");
  EXPECT_EQ(opened, std::vector<std::string>{"https://games.example/darts"});
}

// The gift of the remote settings' "FreeCoin" (300 here) at a menu load once they are in, once
// per installation, whether they arrived before the first menu or after it.
TEST_F(AdvertTest, TheGiftIsPaidOnceAtTheMenuLoadAfterTheSettingsArrived) {
  signInGuest();
  ASSERT_TRUE(runUntil([&] { return settingsArrived(); }));
  EXPECT_TRUE(settings()->IsOpenFreeCoin);
  EXPECT_EQ(settings()->FreeCoin, 300);
  const int before = StaticStrings::initCoinsCount;  // a new guest's
  for (int load = 0; load < 3; ++load) {
    engine->loadScene("Menu");
    engine->frame();
    settle();
    EXPECT_EQ(gm().profile.coinsCount, before + 300) << "load " << load;
  }
  EXPECT_EQ(prefs->getString(PrefKeys::giving), PrefValues::giving);
  // A new start of the app on the same device pays nothing more.
  startApp();
  ASSERT_TRUE(reachMenu());
  ASSERT_TRUE(runUntil([&] { return settingsArrived(); }));
  engine->loadScene("Menu");
  engine->frame();
  settle();
  EXPECT_EQ(gm().profile.coinsCount, before + 300);
  EXPECT_EQ(record(pf()->signedInId)["Coins"], std::to_string(before + 300));
}

// The daemon pays the gift once per account, and its own number: a device that forgot it had
// it (a cleared store, another device) asks again and is refused, and what the device thinks the
// gift is worth does not matter.
TEST_F(AdvertTest, AGiftTheDeviceForgotIsRefusedByTheDaemonAndPaysItsOwnNumber) {
  signInGuest();
  ASSERT_TRUE(runUntil([&] { return settingsArrived(); }));
  settings()->FreeCoin = 120000;  // a game that believes in a bigger gift
  engine->loadScene("Menu");
  engine->frame();
  settle();
  const int paid = gm().profile.coinsCount;
  EXPECT_EQ(paid, StaticStrings::initCoinsCount + 300);
  for (int load = 0; load < 2; ++load) {
    prefs->deleteKey(PrefKeys::giving);
    engine->loadScene("Menu");
    engine->frame();
    settle();
    EXPECT_EQ(gm().profile.coinsCount, paid) << "load " << load;
  }
  EXPECT_TRUE(logMentions("Coins not paid: GiftAlreadyTaken"));
  EXPECT_EQ(record(pf()->signedInId)["Coins"], std::to_string(paid));
}

// Switch User erases this device's memory of the gift; the daemon remembers it per account, so
// signing in to the same account again is no second gift.
TEST_F(AdvertTest, SwitchUserAndSigningInAgainDoesNotRepeatTheGift) {
  const std::string account = registerAccount("gift@b.co", "giftpw1");  // starts without coins
  startApp();
  tap("EmailLoginButton");
  type("LoginEmail", "gift@b.co");
  type("LoginPassword", "giftpw1");
  tap("EmailSignInButton");
  ASSERT_TRUE(reachMenu());
  ASSERT_TRUE(runUntil([&] { return settingsArrived(); }));
  engine->loadScene("Menu");
  engine->frame();
  settle();
  ASSERT_EQ(gm().profile.coinsCount, 300);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    tap("Switch UserButton");
    ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("LoginCanvas"); }));
    EXPECT_FALSE(prefs->hasKey(PrefKeys::giving)) << "the device forgot it";
    tap("EmailLoginButton");
    type("LoginEmail", "gift@b.co");
    type("LoginPassword", "giftpw1");
    tap("EmailSignInButton");
    ASSERT_TRUE(reachMenu());
    ASSERT_EQ(pf()->signedInId, account);
    ASSERT_TRUE(runUntil([&] { return settingsArrived(); }));
    engine->loadScene("Menu");
    engine->frame();
    settle();
    EXPECT_EQ(gm().profile.coinsCount, 300);
  }
  EXPECT_EQ(daemon->daemon().store().coinBalance(account), 300);
}

class GiftOffTest : public AdvertTest {
 protected:
  GiftOffTest() { giftOn = false; }
};

TEST_F(GiftOffTest, NothingIsPaidAndTheKeyStaysUnwritten) {
  signInGuest();
  const int start = gm().profile.coinsCount;
  ASSERT_TRUE(runUntil([&] { return settingsArrived(); }));
  EXPECT_TRUE(service() && service()->isRewardedReady()) << "the promoted game came with the settings";
  engine->loadScene("Menu");
  engine->frame();
  settle();
  EXPECT_EQ(gm().profile.coinsCount, start);
  EXPECT_FALSE(prefs->hasKey(PrefKeys::giving));
}

// A service the test controls: nothing ready means the button does nothing, and a completion
// after the menu is gone pays nothing.
TEST_F(AdvertTest, OnlyACompletionWhileTheMenuIsLoadedIsCredited) {
  std::vector<adverts::NullAdvertService*> made;
  menu::AdvertController::serviceFactory() = [&](engine::Engine&) {
    auto s = std::make_unique<adverts::NullAdvertService>();
    made.push_back(s.get());
    return s;
  };
  signInGuest();
  ASSERT_EQ(made.size(), 1u);
  adverts::NullAdvertService* ads = made.back();
  const int start = gm().profile.coinsCount;
  ads->ready = false;
  menu::ShowRewardedAd();
  EXPECT_EQ(ads->rewardedShown, 0);
  ads->ready = true;
  menu::ShowRewardedAd();
  menu::ShowRewardedAd();
  EXPECT_EQ(ads->rewardedShown, 1) << "a second show while one is up does nothing";
  ads->finish(true);
  settle();
  EXPECT_EQ(gm().profile.coinsCount, start + 50);
  menu::showAdStore();
  EXPECT_EQ(ads->interstitialsShown, 1);
  ads->finish(true);
  settle();
  EXPECT_EQ(gm().profile.coinsCount, start + 50) << "an interstitial pays nothing";
  menu::interstitialOnGameOver();
  menu::interstitialOnLeaveGame();
  EXPECT_EQ(ads->interstitialsShown, 1) << "both switches are off";

  // Away from the menu the service stays, but a completion there pays nothing.
  gm().match.offlineMode = false;
  gm().match.iWon = false;
  engine->loadScene("WinnerScene");
  engine->frame();
  ASSERT_TRUE(inScene("WinnerScene"));
  ASSERT_EQ(menu::AdvertController::instance ? menu::AdvertController::instance->service() : nullptr, ads);
  const int away = gm().profile.coinsCount;
  menu::ShowRewardedAd();
  EXPECT_EQ(ads->rewardedShown, 2);
  ads->finish(true);
  settle();
  EXPECT_EQ(gm().profile.coinsCount, away);
  EXPECT_EQ(made.size(), 1u) << "one service for the whole run";
}

TEST_F(AdvertTest, ShareCopiesTheStoreLinkAndSaysSoRateOpensItQuitQuits) {
  signInGuest();
  tap("FreeCoinsButton");
  EXPECT_EQ(textOf("InviteRewardText"), "Invite Friend\nand get 50 coins");
  const std::string link = StaticStrings::shareLinkAndroid;
  tap("ShareButton");
  EXPECT_EQ(copied, std::vector<std::string>{link});
  EXPECT_EQ(textOf("FreeCoinsMessage"), menu::kLinkCopied);
  EXPECT_EQ(textOf("ShareDialogTitle"), "Share Via");
  tap("ShareDialogOk");
  EXPECT_FALSE(shown("ShareDialog"));
  clipboardWorks = false;
  tap("ShareButton");
  EXPECT_EQ(textOf("FreeCoinsMessage"), menu::kLinkNotCopied);
  tap("ShareDialogOk");
  tap("RateButton");
  EXPECT_EQ(opened, std::vector<std::string>{link});
  EXPECT_FALSE(quitAsked);
  tap("QuitButton");
  EXPECT_TRUE(quitAsked);
  EXPECT_TRUE(logMentions("Quit"));
}

// The remote settings' links and the menu's reach the system through the same shell.
TEST(SystemLinks, TheSettingsLinksGoThroughTheSystemShell) {
  const SystemShell saved = systemShell();
  LinkOpener* savedLinks = config::environment().links;
  std::vector<std::string> opened;
  systemShell().openUrl = [&](const std::string& u) {
    opened.push_back(u);
    return true;
  };
  config::environment().links = nullptr;  // the system's own opener
  EXPECT_TRUE(config::openRemoteLink("https://games.example/darts"));
  EXPECT_FALSE(config::openRemoteLink("file:///etc/passwd"));
  config::environment().links = savedLinks;
  systemShell() = saved;
  EXPECT_EQ(opened, std::vector<std::string>{"https://games.example/darts"});
}

TEST(ShareReward, PaidOnlyForASuccessWithoutAPostId) {
  struct Case {
    services::DialogResult result;
    bool paid;
  } cases[] = {
      {{false, "", R"({})"}, true},
      {{false, "", ""}, true},
      {{false, "", R"({"postId": "1001_ab"})"}, false},
      {{true, "", R"({})"}, false},
      {{false, "NotLoggedIn", R"({})"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(menu::shareRewardDue(c.result), c.paid) << c.result.raw << c.result.error;
}

TEST_F(AdvertTest, AGuestsShareOfAWonGamePaysNothingAndSharesNothing) {
  signInGuest();
  const int start = gm().profile.coinsCount;
  std::optional<bool> paid;
  menu::shareWonGame([&](bool p) { paid = p; });
  ASSERT_TRUE(paid.has_value());
  EXPECT_FALSE(*paid);
  settle();
  EXPECT_EQ(gm().profile.coinsCount, start);
}

}  // namespace
}  // namespace rl::testing
