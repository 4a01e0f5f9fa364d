// Sign-in from the entry scene against the real daemon: the three ways in, what each stores,
// what a new account gets, and the way back from refused credentials and lost services.
#include <regex>

#include "SignInFixture.h"
#include "state/StaticStrings.h"
#include "support/ZeroPng.h"

namespace rl::testing {
namespace {

using Keys = PrefKeys;

// Between the two starts only the device folder and the daemon's store survive, so whatever the
// second one knows was saved in one of them.
TEST_F(SignInTest, AGuestIsRememberedAndTheNextStartSignsInWithoutATouch) {
  startApp();
  EXPECT_TRUE(shown("LoginCanvas")) << "no sign-in kind stored: the login panel";
  EXPECT_FALSE(shown("SplashCanvas"));
  tap("GuestButton");
  ASSERT_TRUE(reachMenu());

  const std::string customId = prefs->getString(Keys::unique_identifier);
  const std::string name = prefs->getString(Keys::GuestPlayerName);
  EXPECT_TRUE(std::regex_match(customId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
      << customId;
  // Six digits from 0 to 8: Guest012345 passes, while Guest901234 fails on its 9.
  EXPECT_TRUE(std::regex_match(name, std::regex("Guest[0-8]{6}"))) << name;
  EXPECT_EQ(prefs->getString(Keys::LoggedType), "Guest");
  EXPECT_FALSE(prefs->hasUnsavedChanges()) << "sign-in saves the store at once";
  EXPECT_EQ(gm().profile.nameMy, name);
  EXPECT_EQ(gm().profile.coinsCount, StaticStrings::initCoinsCount);
  EXPECT_EQ(textOf("CoinsText"), "100");
  const std::string account = pf()->signedInId;

  auto rec = record(account);
  EXPECT_EQ(rec["Coins"], "100");
  EXPECT_EQ(rec["Cues"], "'0'");
  // Asked with count before the value is read, because operator[] on a map adds an empty string
  // for a missing key and the next check would then pass without any Chats entry.
  EXPECT_EQ(rec.count("Chats"), 1u);
  EXPECT_EQ(rec["Chats"], "");
  EXPECT_EQ(rec["UsedCue"], "'0';'0';'0';'0'");
  EXPECT_EQ(rec["LoggedType"], "Guest");
  EXPECT_EQ(rec["PlayerName"], name);

  // startApp replaces prefs with a new store read from the folder, so the comparisons below test
  // what reached the disk, not what the first run held in memory.
  startApp();
  EXPECT_TRUE(shown("SplashCanvas")) << "a stored kind: the splash, no panel";
  EXPECT_FALSE(shown("LoginCanvas"));
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(pf()->signedInId, account);
  EXPECT_EQ(gm().profile.nameMy, name);
  EXPECT_EQ(gm().profile.coinsCount, 100) << "an existing account gets nothing more";
  EXPECT_EQ(prefs->getString(Keys::unique_identifier), customId);
  EXPECT_TRUE(pf()->isInMaster && pf()->isInLobby);
  EXPECT_TRUE(gm().chatClient != nullptr);
}

// Opens the network's screen twice, first to cancel and then to fail and succeed, because opening
// it stops game time and both ways out have to restore it.
TEST_F(SignInTest, TheSocialNetworksOwnScreenSignsInAndHandsTheGameBackAtNormalSpeed) {
  startApp();
  tap("SocialLoginButton");
  ASSERT_TRUE(shown("SocialLoginCanvas"));
  EXPECT_EQ(engine->timeScale(), 0.0) << "the network's screen covers the game";
  EXPECT_EQ(textOf("Permissions"), "public_profile\nemail\nuser_friends");

  tap("SocialCancelButton");
  EXPECT_FALSE(shown("SocialLoginCanvas"));
  EXPECT_TRUE(shown("LoginCanvas"));
  EXPECT_EQ(engine->timeScale(), 1.0);
  EXPECT_TRUE(logMentions("User cancelled login"));
  EXPECT_FALSE(prefs->hasKey(Keys::LoggedType));

  tap("SocialLoginButton");
  type("SocialUserName", "1001");
  type("SocialPassword", "wrong");
  tap("SocialLogInButton");
  // The refusal comes from the daemon, so it takes waiting frames; runUntil counts real seconds
  // and works while the game's time scale is 0.
  ASSERT_TRUE(runUntil([&] { return shown("SocialError"); }));
  EXPECT_TRUE(shown("SocialLoginCanvas")) << "a refused log-in stays on the network's screen";
  type("SocialPassword", "annpass");
  tap("SocialLogInButton");
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(engine->timeScale(), 1.0) << "the normal speed, not twice it";

  EXPECT_EQ(prefs->getString(Keys::LoggedType), "Facebook");
  EXPECT_EQ(gm().profile.socialIdMy, "1001");
  EXPECT_NE(gm().profile.avatarMyUrl.find("/files/pictures/ann.png"), std::string::npos) << gm().profile.avatarMyUrl;
  // Name and picture may arrive after the menu is up, so both are waited for. Ann is the seed's
  // first_name, not its full name Ann Smith, and the width of 2 below is that of kPicturePng.
  ASSERT_TRUE(runUntil([&] { return gm().profile.avatarMy != nullptr && gm().profile.nameMy == "Ann"; }));
  EXPECT_EQ(gm().profile.avatarMy->width(), 2);
  EXPECT_EQ(gm().profile.coinsCount, 100);
  const std::string account = pf()->signedInId;
  auto rec = record(account);
  EXPECT_EQ(rec["Coins"], "100");
  EXPECT_EQ(rec["Cues"], "'0'");
  EXPECT_EQ(rec["UsedCue"], "'0';'0';'0';'0'");
  EXPECT_EQ(rec["LoggedType"], "Facebook");
  // The record is read with another player's ticket, so a private key must be absent here; the
  // owner's own request below then proves that it was stored after all.
  EXPECT_EQ(rec.count("FacebookID"), 0u) << "the social id is for its owner's eyes only";
  std::string ownSocialId;
  pf()->account().getUserData("",
                              [&](const services::UserData& d) {
                                if (auto it = d.find("FacebookID"); it != d.end()) ownSocialId = it->second;
                              },
                              {});
  // The callback fills a local variable by reference, so the test has to wait for it here. A reply
  // without FacebookID leaves the string empty and the wait runs out.
  ASSERT_TRUE(runUntil([&] { return !ownSocialId.empty(); }));
  EXPECT_EQ(ownSocialId, "1001");
  EXPECT_EQ(rec["PlayerAvatarUrl"], gm().profile.avatarMyUrl);
  EXPECT_TRUE(fb()->LoggedIn);

  // The next start resumes the network's session: the name now comes from the record.
  pf()->account().updateUserData({{"PlayerName", "Annie"}}, true, {}, {});
  // The new name must have reached the daemon before startApp destroys the engine that sent it;
  // polling the record proves that.
  ASSERT_TRUE(runUntil([&] { return record(account)["PlayerName"] == "Annie"; }));
  startApp();
  EXPECT_TRUE(shown("SplashCanvas"));
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(pf()->signedInId, account);
  ASSERT_TRUE(runUntil([&] { return gm().profile.nameMy == "Annie"; }));
  EXPECT_EQ(record(account)["PlayerName"], "Annie") << "an existing social account writes no name";
  EXPECT_EQ(gm().profile.coinsCount, 100);
}

// The network's profile picture is whatever its address serves: a bomb of a picture is refused and
// the menu goes on without one.
TEST_F(SignInTest, AProfilePictureThatIsRefusedLeavesTheMenuWithoutOne) {
  // Overwrites the picture SetUp wrote, under the same name, so the seed's address now serves 8000
  // x 8000 = 64 million pixels. It has to happen before the sign-in that fetches it.
  std::ofstream(daemon->daemon().settings().staticDir / "pictures" / "ann.png", std::ios::binary)
      << zeroPng(8000, 8000);
  startApp();
  tap("SocialLoginButton");
  type("SocialUserName", "1001");
  type("SocialPassword", "annpass");
  tap("SocialLogInButton");
  ASSERT_TRUE(reachMenu());
  // Either outcome ends the wait, so a picture that was accepted fails the next check at once
  // instead of after the full 30 seconds.
  ASSERT_TRUE(runUntil([&] { return gm().profile.avatarMy || logMentions("The profile picture is refused"); }));
  EXPECT_FALSE(gm().profile.avatarMy);
  for (int k = 0; k < 10; ++k) engine->frame();
  EXPECT_TRUE(inScene("Menu"));
  EXPECT_NE(gm().profile.avatarMyUrl.find("/files/pictures/ann.png"), std::string::npos) << "its address is kept";
}

// Tries one address three times: with a capital letter it is refused, in lower case it is
// accepted, and after a user switch it is already taken.
TEST_F(SignInTest, RegistrationChecksItsInputAndAnEmailAccountStartsWithoutCoins) {
  startApp();
  tap("EmailLoginButton");
  ASSERT_TRUE(shown("IDLoginDialog"));
  tap("ShowRegisterButton");
  ASSERT_TRUE(shown("IDRegisterDialog"));
  EXPECT_FALSE(shown("IDLoginDialog"));
  type("RegisterEmail", "Ann@b.co");
  type("RegisterPassword", "secret1");
  type("RegisterNickname", "Annie");
  tap("RegisterButton");
  // Read without waiting: the refusal has to be there within the two frames that tap runs.
  EXPECT_EQ(textOf("RegisterInvalidInput"), "Invalid input specified");
  EXPECT_TRUE(shown("IDRegisterDialog")) << "the dialog stays open with its fields";

  // Only the address is typed again. The password and nickname must have survived the refusal, or
  // this second attempt could not register Annie.
  type("RegisterEmail", "ann@b.co");
  tap("RegisterButton");
  EXPECT_FALSE(shown("RegisterInvalidInput")) << "hidden while the request is out";
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(gm().profile.nameMy, "Annie");
  EXPECT_EQ(gm().profile.coinsCount, 0);
  EXPECT_EQ(textOf("CoinsText"), "0");
  EXPECT_EQ(prefs->getString(Keys::email_account), "ann@b.co");
  EXPECT_EQ(prefs->getString(Keys::LoggedType), "EmailAccount");
  EXPECT_EQ(creds->get(Keys::password), "secret1");
  EXPECT_EQ(readBytes(prefs->file()).find("secret1"), std::string::npos) << "never in the plain store";
  auto rec = record(pf()->signedInId);
  EXPECT_EQ(rec["PlayerName"], "Annie");
  EXPECT_EQ(rec["LoggedType"], "EmailAccount");
  // Unlike a guest or a social account, an e-mail account gets no starting entries at all; count
  // tells a missing key from an empty one.
  for (const char* key : {"Coins", "Cues", "Chats", "UsedCue"}) EXPECT_EQ(rec.count(key), 0u) << key;

  // The same address from another device.
  tap("Switch UserButton");
  ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("LoginCanvas"); }));
  tap("EmailLoginButton");
  tap("ShowRegisterButton");
  type("RegisterEmail", "ann@b.co");
  type("RegisterPassword", "secret2");
  type("RegisterNickname", "Other");
  tap("RegisterButton");
  ASSERT_TRUE(runUntil([&] { return shown("RegisterInvalidInput"); }));
  EXPECT_EQ(textOf("RegisterInvalidInput"), "Email already registered");
  EXPECT_TRUE(shown("IDRegisterDialog"));
  EXPECT_FALSE(prefs->hasKey(Keys::email_account));
}

// Both pairs belong to valid accounts, so the sign-in succeeds whichever one is used and only the
// account id at the end tells which it was.
TEST_F(SignInTest, StoredEmailCredentialsWinOverWhatTheDialogHolds) {
  const std::string stored = registerAccount("stored@b.co", "storedpw");
  registerAccount("typed@b.co", "typedpw1");
  prefs->setString(Keys::email_account, "stored@b.co");
  // startApp reads the stores again from the folder, so an unsaved preference would be lost before
  // the game saw it.
  ASSERT_TRUE(prefs->save().ok());
  ASSERT_TRUE(creds->set(Keys::password, "storedpw").ok());
  startApp();
  ASSERT_TRUE(shown("LoginCanvas")) << "no sign-in kind stored yet";
  tap("EmailLoginButton");
  type("LoginEmail", "typed@b.co");
  type("LoginPassword", "typedpw1");
  tap("EmailSignInButton");
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(pf()->signedInId, stored);
  EXPECT_EQ(prefs->getString(Keys::LoggedType), "EmailAccount");
}

// The account has newpassword while the device holds oldpassword, as after a password change
// elsewhere. The stored kind makes the start sign in by itself, so the refusal comes without a
// tap.
TEST_F(SignInTest, ARefusedStoredPairIsDroppedAndLeadsBackToTheEmailSignIn) {
  const std::string account = registerAccount("ann@b.co", "newpassword");
  prefs->setString(Keys::email_account, "ann@b.co");
  prefs->setString(Keys::LoggedType, "EmailAccount");
  ASSERT_TRUE(prefs->save().ok());
  ASSERT_TRUE(creds->set(Keys::password, "oldpassword").ok());
  startApp();
  EXPECT_TRUE(shown("SplashCanvas"));
  ASSERT_TRUE(runUntil([&] { return shown("LoginInvalidNotice"); }));
  EXPECT_TRUE(shown("IDLoginDialog"));
  EXPECT_FALSE(shown("SplashCanvas"));
  EXPECT_FALSE(shown("ConnectionLostCanvas")) << "wrong credentials are not a lost connection";
  EXPECT_FALSE(prefs->hasKey(Keys::email_account));
  EXPECT_FALSE(prefs->hasKey(Keys::LoggedType));
  EXPECT_FALSE(creds->has(Keys::password));
  // The address is kept in the field although the store has dropped it, so only the password needs
  // typing below.
  EXPECT_EQ(engine->find("LoginEmail")->getComponent<engine::InputField>()->text, "ann@b.co");

  type("LoginPassword", "newpassword");
  tap("EmailSignInButton");
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(pf()->signedInId, account);
  EXPECT_EQ(creds->get(Keys::password), "newpassword");

  // A typed pair that is refused only shows the notice.
  tap("Switch UserButton");
  ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("LoginCanvas"); }));
  tap("EmailLoginButton");
  type("LoginEmail", "ann@b.co");
  type("LoginPassword", "nottheone");
  tap("EmailSignInButton");
  ASSERT_TRUE(runUntil([&] { return shown("LoginInvalidNotice"); }));
  EXPECT_FALSE(shown("ConnectionLostCanvas"));
  tap("LoginBackButton");
  EXPECT_TRUE(shown("LoginCanvas"));
  EXPECT_FALSE(shown("IDLoginDialog"));
}

TEST_F(SignInTest, PasswordResetTellsWhetherTheAddressHasAnAccount) {
  registerAccount("ann@b.co", "secret1");
  startApp();
  tap("EmailLoginButton");
  tap("ForgotPasswordButton");
  ASSERT_TRUE(shown("ForgetPasswordDialog"));
  EXPECT_FALSE(shown("IDLoginDialog"));
  struct Case {
    const char* email;
    const char* text;
  } cases[] = {{"ann@b.co", "Email sent to your address. Check your inbox"},
               {"nobody@b.co", "Account with specified email doesn't exist"}};
  // Both cases use the same open dialog. Their texts differ, so the first answer still on display
  // can't end the second wait.
  for (const auto& c : cases) {
    type("ResetEmail", c.email);
    tap("ResetSendButton");
    ASSERT_TRUE(runUntil([&] { return textOf("ResetPasswordInformation") == c.text; })) << c.email;
  }
  tap("ResetBackButton");
  EXPECT_TRUE(shown("LoginCanvas"));
  EXPECT_FALSE(shown("ForgetPasswordDialog"));
}

TEST_F(SignInTest, SwitchingUserLeavesNoPreferencesAndTheNextGuestIsANewAccount) {
  startApp();
  tap("GuestButton");
  ASSERT_TRUE(reachMenu());
  // Copied now, because the switch removes the stored id and the next sign-in replaces the
  // account.
  const std::string first = pf()->signedInId, firstDevice = prefs->getString(Keys::unique_identifier);
  tap("Switch UserButton");
  ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("LoginCanvas"); }))
      << ::testing::PrintToString(logLines);
  for (auto key : {Keys::LoggedType, Keys::unique_identifier, Keys::GuestPlayerName, Keys::email_account})
    EXPECT_FALSE(prefs->hasKey(key)) << key;
  EXPECT_EQ(gm().profile.coinsCount, 0);
  // No startApp here: the same engine signs in the second guest, so anything the switch left in
  // memory would also show.
  tap("GuestButton");
  ASSERT_TRUE(reachMenu());
  EXPECT_NE(pf()->signedInId, first);
  EXPECT_NE(prefs->getString(Keys::unique_identifier), firstDevice);
  EXPECT_EQ(gm().profile.coinsCount, 100);
}

TEST_F(SignInTest, ALostRoomConnectionSignsInAgainWithTheStoredKind) {
  startApp();
  tap("GuestButton");
  ASSERT_TRUE(reachMenu());
  const std::string account = pf()->signedInId;
  engine->activeScene().create("DisconnectControl")->addComponent<RoomDisconnector>()->Disconnect();
  // Waits for the entry scene first, since reachMenu would return at once from the menu still on
  // display. The splash, not the login panel, shows that the stored kind was kept.
  ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("SplashCanvas"); }));
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(pf()->signedInId, account);
  // Still 100, not 200: signing in again must not pay the starting coins a second time.
  EXPECT_EQ(gm().profile.coinsCount, 100);
}

}  // namespace
}  // namespace rl::testing
