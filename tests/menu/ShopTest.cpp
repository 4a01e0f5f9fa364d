// The shop against the real daemon: purchases with exact coins, the cue in use, the packs'
// bubbles, refusals, and a purchase whose write never arrives.
#include "SignInFixture.h"
#include "accounts/PlayerRecord.h"
#include "catalogue/ShopCatalogue.h"
#include "platform/engine/TextureCache.h"
#include "shop/ShopController.h"
#include "shop/ShopScreen.h"
#include "state/SceneObjects.h"
#include "table/TableControls.h"

namespace rl::testing {
namespace {

class ShopTest : public SignInTest {
 protected:
  // At the menu with the sign-in's requests answered.
  std::string signInGuest() {
    const std::string id = SignInTest::signInGuest();
    settle();
    return id;
  }
  void settle() {
    ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0; }));
  }
  // The daemon holds the balance: the operator moves it, the game reads it.
  void setCoins(int coins) {
    grantCoins(pf()->signedInId, coins - gm().profile.coinsCount);
    pf()->refreshCoins();
    settle();
    ASSERT_EQ(gm().profile.coinsCount, coins);
  }
  void open(menu::ShopTab tab) {
    menu::openShop(engine->activeScene(), tab);
    engine->frame();
  }
  void close() {
    menu::closeShop(engine->activeScene());
    engine->frame();
  }
  bool dialogSays(const std::string& text) {
    engine::GameObject* d = engine->find("ShopDialog");
    return d && d->activeInHierarchy() && textOf("ShopDialogText") == text;
  }
  static const menu::CueItem& cue(int index) {
    for (const auto& c : menu::cueCatalogue().cues)
      if (c.index == index) return c;
    throw std::runtime_error("no cue " + std::to_string(index));
  }
};

TEST_F(ShopTest, ACueIsBoughtWithEnoughOrExactlyEnoughCoinsAndRefusedOneCoinShort) {
  const std::string account = signInGuest();
  struct Case {
    int cue;
    int extra;  // coins beyond the price
    bool bought;
  } cases[] = {{1, 100, true}, {2, -1, false}, {3, 0, true}};
  std::string owned = "'0'";
  for (const Case& c : cases) {
    SCOPED_TRACE("cue " + std::to_string(c.cue) + " extra " + std::to_string(c.extra));
    const int price = cue(c.cue).price;
    setCoins(price + c.extra);
    open(menu::ShopTab::Cues);
    tap("CueButton" + std::to_string(c.cue));
    settle();
    engine->frame();
    if (c.bought) owned += ";'" + std::to_string(c.cue) + "'";
    EXPECT_EQ(gm().profile.coinsCount, c.bought ? c.extra : price + c.extra);
    EXPECT_EQ(gm().profile.ownedCues, owned);
    EXPECT_EQ(textOf("CueButton" + std::to_string(c.cue) + "Text"), c.bought ? "Use" : "Buy");
    EXPECT_EQ(dialogSays(menu::kNotEnoughCoins), !c.bought);
    EXPECT_EQ(textOf("ShopCoinsText"), accounts::coinLabelText(gm().profile.coinsCount));
    EXPECT_EQ(gm().profile.cueIndex, 0) << "buying does not select";
    auto rec = record(account);
    EXPECT_EQ(rec["Coins"], std::to_string(gm().profile.coinsCount));
    EXPECT_EQ(rec["Cues"], owned);
    close();
  }
}

// The daemon prices a purchase from its catalogue: a game that believes a cue costs 1 still pays
// the catalogue's price, and shows the balance the daemon answers.
TEST_F(ShopTest, APurchasePaysTheCataloguePriceWhateverTheGameThinksAndShowsTheDaemonsBalance) {
  const std::string account = signInGuest();
  const int price = cue(1).price;
  setCoins(price + 40);
  std::optional<bool> bought;
  pf()->buyCue(1, 1, [&](bool ok) { bought = ok; });
  settle();
  ASSERT_EQ(bought, std::optional<bool>(true));
  EXPECT_EQ(gm().profile.coinsCount, 40);
  EXPECT_EQ(gm().profile.ownedCues, "'0';'1'");
  EXPECT_EQ(daemon->daemon().store().coinBalance(account), 40);
  EXPECT_EQ(record(account)["Coins"], "40");
}

TEST_F(ShopTest, UseMovesUsingAndTheCuesRatingsAndPictureReachTheTable) {
  const std::string account = signInGuest();
  const menu::CueItem& c = cue(3);
  setCoins(c.price);
  open(menu::ShopTab::Cues);
  EXPECT_EQ(textOf("CueButton0Text"), "Using");
  tap("CueButton3");
  settle();
  EXPECT_EQ(textOf("CueButton3Text"), "Use");
  tap("CueButton3");
  EXPECT_EQ(textOf("CueButton3Text"), "Using");
  EXPECT_EQ(textOf("CueButton0Text"), "Use");
  tap("CueButton0");
  tap("CueButton3");
  EXPECT_EQ(textOf("CueButton0Text"), "Use");
  EXPECT_EQ(textOf("CueButton3Text"), "Using");
  settle();
  EXPECT_EQ(record(account)["UsedCue"],
            "'3';'" + std::to_string(c.power) + "';'" + std::to_string(c.aim) + "';'" + std::to_string(c.time) + "'");
  // What the strike, the guide and the clock read.
  EXPECT_EQ(gm().profile.cuePower, c.power);
  EXPECT_EQ(gm().profile.cueAim, c.aim);
  EXPECT_EQ(gm().profile.cueTime, c.time);
  EXPECT_EQ(GameControllerScript::turnSeconds(1, false, 60, gm().profile.cueTime, 0),
            60.0f + static_cast<float>(c.time));

  // A new start reads the choice back and the table draws that cue.
  startApp();
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(gm().profile.cueIndex, 3);
  scenes::startOfflineFrame(*engine);
  engine->frame();
  engine::GameObject* stick = engine->find("CueStick");
  ASSERT_NE(stick, nullptr);
  auto* img = stick->getComponent<engine::Image>();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->texture, engine::cachedTexture("cue:3:600:16", [] { return engine::TexturePtr{}; }));
}

TEST_F(ShopTest, EachPackShowsItsPhrasesAndHidesTheBubblesBeyondThem) {
  signInGuest();
  engine::GameObject* menuDialog = sceneObjects().dialog.get();
  tap("ShopButton");
  ASSERT_TRUE(shown("ShopCues"));
  EXPECT_FALSE(shown("ShopChats"));
  tap("ShopChatsTab");
  ASSERT_TRUE(shown("ShopChats"));
  EXPECT_FALSE(shown("ShopCues"));
  for (std::size_t i = 0; i < StaticStrings::chatPackCount; ++i) {
    const auto& phrases = StaticStrings::chatMessagesExtended[i];
    const std::string id = std::to_string(i);
    EXPECT_EQ(textOf("ChatName" + id), menu::chatCatalogue()[i].name);
    EXPECT_EQ(textOf("ChatPrice" + id), menu::shopPriceText(menu::chatCatalogue()[i].price));
    for (std::size_t j = 0; j < StaticStrings::maxPhrasesPerPack; ++j) {
      engine::GameObject* b = engine->activeScene().find("ChatBubble" + id + "_" + std::to_string(j), true);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->activeSelf(), j < phrases.size()) << "pack " << i << " bubble " << j;
      if (j < phrases.size()) {
        EXPECT_EQ(textOf("ChatPhrase" + id + "_" + std::to_string(j)), phrases[j]);
      }
    }
  }
  EXPECT_FALSE(engine->activeScene().find("ChatBubble0_4", true)->activeSelf()) << "pack 0 has four phrases";
  tap("ShopClose");
  EXPECT_FALSE(shown("Shop"));
  EXPECT_EQ(sceneObjects().dialog.get(), menuDialog) << "the shop's dialog goes with it, the menu's is back";
}

TEST_F(ShopTest, APackBoughtWithExactCoinsIsOwnedForGoodAndCannotBeBoughtAgain) {
  const std::string account = signInGuest();
  const int price = menu::chatCatalogue()[1].price;
  setCoins(price);
  open(menu::ShopTab::Chats);
  tap("ChatButton1");
  settle();
  EXPECT_EQ(gm().profile.coinsCount, 0);
  EXPECT_EQ(gm().profile.ownedChats, ";'1'");
  EXPECT_EQ(textOf("ChatButton1Text"), "Owned");
  EXPECT_FALSE(engine->find("ChatButton1")->getComponent<engine::Button>()->interactable);
  auto rec = record(account);
  EXPECT_EQ(rec["Coins"], "0");
  EXPECT_EQ(rec["Chats"], ";'1'");
  tap("ChatButton0");
  EXPECT_TRUE(dialogSays(menu::kNotEnoughCoins));

  // The manager refuses what is owned already, whatever the screen shows.
  setCoins(100000);
  struct Case {
    bool cue;
    int index, price;
  } refused[] = {{true, 0, 0}, {false, 1, price}};
  for (const Case& c : refused) {
    std::optional<bool> result;
    auto done = [&](bool ok) { result = ok; };
    if (c.cue)
      pf()->buyCue(c.index, c.price, done);
    else
      pf()->buyChat(c.index, c.price, done);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result) << c.index;
  }
  settle();
  EXPECT_EQ(gm().profile.coinsCount, 100000);
  EXPECT_EQ(record(account)["Chats"], ";'1'");
}

// The write is issued while the daemon is down, or just before it stops (then it may or may
// not have landed). Only the HTTP client is polled meanwhile: the room link's loss would
// otherwise take the game back to sign-in before the reply could be looked at.
TEST_F(ShopTest, APurchaseInterruptedByTheDaemonStoppingLeavesCoinsAndCuesInStep) {
  for (bool issuedBeforeStop : {false, true}) {
    SCOPED_TRACE(issuedBeforeStop ? "issued just before the stop" : "issued while down");
    const std::string account = signInGuest();
    const int price = cue(2).price, before = price + 7;
    setCoins(before);
    open(menu::ShopTab::Cues);
    auto* ctl = engine->find("CueCard2")->getComponent<menu::CueShopController>();
    ASSERT_NE(ctl, nullptr);
    bool bought = false;
    auto pollHttp = [&] {
      while (pf()->http().inFlight() > 0) {
        pf()->http().poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      bought = gm().profile.ownedCues == "'0';'2'";
      EXPECT_EQ(gm().profile.coinsCount, bought ? 7 : before) << "the balance and the list move together";
      EXPECT_EQ(textOf("CueButton2Text"), bought ? "Use" : "Buy");
      EXPECT_EQ(dialogSays(menu::kPurchaseFailed), !bought);
      EXPECT_TRUE(engine->find("CueButton2")->getComponent<engine::Button>()->interactable);
    };
    if (issuedBeforeStop) ctl->buyCue();
    daemon->restart([&] {
      if (!issuedBeforeStop) {
        ctl->buyCue();
        pollHttp();
        EXPECT_FALSE(bought) << "nothing to write to";
      } else {
        pollHttp();
      }
    });
    pointAtDaemon();
    auto rec = record(account);
    const bool stored = rec["Cues"] == "'0';'2'";
    EXPECT_EQ(rec["Coins"], std::to_string(stored ? 7 : before));
    if (!stored) {
      EXPECT_EQ(rec["Cues"], "'0'");
    }

    // The next start reads a record in step, and the cue can still be bought when it is not owned.
    startApp();
    ASSERT_TRUE(reachMenu());
    settle();
    EXPECT_EQ(gm().profile.ownedCues, stored ? "'0';'2'" : "'0'");
    EXPECT_EQ(gm().profile.coinsCount, stored ? 7 : before);
    if (!stored) {
      open(menu::ShopTab::Cues);
      tap("CueButton2");
      settle();
      EXPECT_EQ(record(account)["Cues"], "'0';'2'");
      EXPECT_EQ(record(account)["Coins"], "7");
    }
    // The next round signs a new guest in on a clean device.
    engine.reset();
    std::filesystem::remove_all(tmp / "device");
  }
}

}  // namespace
}  // namespace rl::testing
