// The menu against the real daemon: the name-change dialog, the way to the tables and back,
// quick game, and the end-of-frame screen's Share button through the social stand-in.
#include "SignInFixture.h"
#include "accounts/PlayerRecord.h"
#include "platform/engine/ui/InputField.h"
#include "state/StaticStrings.h"

namespace rl::testing {
namespace {

class MenuTest : public SignInTest {
 protected:
  // At the menu with the sign-in's requests answered.
  std::string signInGuest() {
    const std::string id = SignInTest::signInGuest();
    settle();
    return id;
  }
  // On a device that has not signed in before.
  std::string signInSocial() {
    (void)prefs->clear();
    startApp();
    tap("SocialLoginButton");
    type("SocialUserName", "1001");
    type("SocialPassword", "annpass");
    tap("SocialLogInButton");
    EXPECT_TRUE(reachMenu());
    settle();
    return pf() ? pf()->signedInId : "";
  }
  void settle() {
    ASSERT_TRUE(runUntil([&] { return pf() && pf()->http().inFlight() == 0; }));
  }
  engine::InputField* nameField() {
    engine::GameObject* f = engine->find("InputNewName");
    return f ? f->getComponent<engine::InputField>() : nullptr;
  }
};

TEST_F(MenuTest, ANewNameIsSavedToTheRecordAndShownAndKeptForTheNextStart) {
  const std::string account = signInGuest();
  const std::string old = gm().profile.nameMy;
  EXPECT_EQ(textOf("PlayerName"), old);
  EXPECT_FALSE(shown("ChangeDialog"));
  tap("ChangeNameButton");
  ASSERT_TRUE(shown("ChangeDialog"));
  ASSERT_NE(nameField(), nullptr);
  EXPECT_EQ(nameField()->text, old) << "the dialog starts from the name in use";
  type("InputNewName", "  Zo\xc3\xab Q ");
  tap("ChangeNameSave");
  EXPECT_FALSE(shown("ChangeDialog")) << "closed at once, before the answer";
  ASSERT_TRUE(runUntil([&] { return gm().profile.nameMy == "Zo\xc3\xab Q"; }));
  EXPECT_EQ(textOf("PlayerName"), "Zo\xc3\xab Q");
  EXPECT_EQ(prefs->getString(PrefKeys::GuestPlayerName), "Zo\xc3\xab Q");
  EXPECT_EQ(record(account)[accounts::RecordKeys::PlayerName], "Zo\xc3\xab Q");
  EXPECT_TRUE(logMentions("Change Nickname"));
  EXPECT_TRUE(logMentions("Title Display name updated successfully"));

  startApp();
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(pf()->signedInId, account);
  EXPECT_EQ(textOf("PlayerName"), "Zo\xc3\xab Q");
}

TEST_F(MenuTest, ARefusedNameKeepsTheDialogOpenWithItsReasonAndChangesNothing) {
  const std::string account = signInGuest();
  const std::string old = gm().profile.nameMy;
  struct Case {
    std::string typed;
    std::string reason;
  } cases[] = {
      {"", "Name is too short"},
      {"   ", "Name is too short"},
      {"Ace;8", "Name cannot contain ; or control characters"},
      {std::string(21, 'n'), "Name is too long (20 at most)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    tap("ChangeNameButton");
    EXPECT_FALSE(shown("TooShortText")) << "a fresh dialog shows no error";
    // The field itself stops at 20 characters; the check holds for whatever reaches it.
    nameField()->setText(c.typed);
    tap("ChangeNameSave");
    EXPECT_TRUE(shown("ChangeDialog"));
    EXPECT_EQ(textOf("TooShortText"), c.reason);
    tap("ChangeNameCancel");
    EXPECT_FALSE(shown("ChangeDialog"));
  }
  settle();
  EXPECT_EQ(gm().profile.nameMy, old);
  EXPECT_EQ(textOf("PlayerName"), old);
  EXPECT_EQ(record(account)[accounts::RecordKeys::PlayerName], old);
  EXPECT_FALSE(logMentions("Change Nickname")) << "nothing was sent";

  // Typing stops at the limit.
  tap("ChangeNameButton");
  type("InputNewName", "");
  engine->input().push(engine::InputEvent::textInput(std::string(25, 'k')));
  engine->frame();
  EXPECT_EQ(nameField()->text, std::string(20, 'k'));
}

TEST_F(MenuTest, TheTablesOpenFromTheMenuWithoutAPreparedChallengeAndQuickGamePlaysTableOne) {
  signInGuest();
  EXPECT_TRUE(shown("MenuCanvas"));
  EXPECT_TRUE(shown("GameTitle"));
  EXPECT_FALSE(shown("TablesCanvas"));
  gm().match.inviteFriendActivated = true;  // as a friend's challenge leaves it
  tap("Play OnlineButton");
  EXPECT_FALSE(gm().match.inviteFriendActivated);
  EXPECT_TRUE(shown("TablesCanvas"));
  EXPECT_FALSE(shown("MenuCanvas"));
  EXPECT_FALSE(shown("GameTitle"));
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(shown("Table" + std::to_string(n))) << n;
  EXPECT_FALSE(shown("Table0")) << "offline play is not a table to pick";
  tap("BackButton");
  EXPECT_TRUE(shown("MenuCanvas"));
  EXPECT_FALSE(shown("TablesCanvas"));

  gm().match.tableNumber = 0;
  tap("QuickGameButton");
  EXPECT_TRUE(shown("MatchPlayersCanvas"));
  EXPECT_EQ(gm().match.tableNumber, 1);
  EXPECT_EQ(gm().match.payoutCoins, 50);
  EXPECT_FALSE(gm().match.offlineMode);
}

// The Share button of the end-of-frame screen: only after a social sign-in, through the social
// stand-in; its replies carry a post id, and a reply with a post id pays no reward.
TEST_F(MenuTest, TheWinnerScreensShareButtonSharesThroughTheSocialNetwork) {
  auto openWinner = [&] {
    gm().match.offlineMode = false;
    gm().match.iWon = false;
    engine->loadScene("WinnerScene");
    engine->frame();
    engine->frame();
  };
  signInGuest();
  openWinner();
  EXPECT_FALSE(shown("ShareButton")) << "a guest has no social network to share to";

  const std::string account = signInSocial();
  openWinner();
  ASSERT_TRUE(shown("ShareButton"));
  const int coins = gm().profile.coinsCount;
  tap("ShareButton");
  ASSERT_TRUE(runUntil([&] { return logMentions("Share: "); }));
  EXPECT_TRUE(logMentions("Share: posted, no reward"));
  settle();
  EXPECT_EQ(gm().profile.coinsCount, coins);
  EXPECT_EQ(record(account)["Coins"], std::to_string(coins));
}

}  // namespace
}  // namespace rl::testing
