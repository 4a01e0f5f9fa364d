// The player record across restarts, the stake of an online table, what the log never holds,
// and the way out when the services stop answering.
#include "SignInFixture.h"
#include "match/MatchChannel.h"
#include "state/Deployment.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "support/TestCertificate.h"
#include "table/FrameState.h"
#include "table/TableControls.h"

namespace rl::testing {
namespace {

using Keys = PrefKeys;

class RecordTest : public SignInTest {};

TEST_F(RecordTest, CoinsCuesAndChatsSurviveARestartOfTheGameAndTheDaemon) {
  const std::string account = signInGuest();
  grantCoins(account, 250);
  pf()->refreshCoins();
  // No frame has run since the refresh was asked for, so the 100 from sign-in still stands. The
  // 350 appears once runUntil has let the answer in.
  EXPECT_EQ(gm().profile.coinsCount, 100) << "the balance is the daemon's answer, not a sum of ours";
  pf()->setUsedCue(3, 2, 2, 1);  // the catalogue's cue 3
  pf()->updateBoughtCues(3);
  pf()->updateBoughtChats(2);
  // Unlike the coins, the owned lists change in the profile at once, before the daemon has
  // answered.
  EXPECT_EQ(gm().profile.ownedCues, "'0';'3'");
  EXPECT_EQ(gm().profile.ownedChats, ";'2'");
  // Waits for the first chat write to finish before the next purchase, so that the shorter list
  // cannot land after the longer one.
  ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0; }));
  pf()->updateBoughtChats(4);
  ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0; }));
  auto rec = record(account);
  EXPECT_EQ(rec["Coins"], "350");
  EXPECT_EQ(rec["UsedCue"], "'3';'2';'2';'1'");
  EXPECT_EQ(rec["Cues"], "'0';'3'");
  EXPECT_EQ(rec["Chats"], ";'2';'4'");
  EXPECT_EQ(gm().profile.coinsCount, 350);
  EXPECT_EQ(textOf("CoinsText"), "350") << "the menu's label follows the answer";

  // The endpoints are set again before startApp, because the app then signs in by itself with the
  // stored guest id and no button is tapped.
  engine.reset();
  daemon->restart();
  pointAtDaemon();
  startApp();
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(pf()->signedInId, account);
  EXPECT_EQ(gm().profile.coinsCount, 350);
  EXPECT_EQ(textOf("CoinsText"), "350");
  EXPECT_EQ(gm().profile.cueIndex, 3);
  EXPECT_EQ(gm().profile.cuePower, 2);
  EXPECT_EQ(gm().profile.cueAim, 2);
  EXPECT_EQ(gm().profile.cueTime, 1);
  EXPECT_EQ(gm().profile.ownedCues, "'0';'3'");
  EXPECT_EQ(gm().profile.ownedChats, ";'2';'4'");
}

TEST_F(RecordTest, ACoinRequestStillOnTheWireAtExitLandsBeforeTheProcessEnds) {
  const std::string account = signInGuest();
  // Sign-in traffic has to be over first, so that the count below can only be the coin claim.
  ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0; }));
  pf()->claimCoins(services::CoinReward::Advert);
  // Without a request really on the wire, the rest of the test would prove nothing about finishing
  // it.
  ASSERT_GT(pf()->http().inFlight(), 0u);
  // What the app does once its loop has ended: nobody pumps the transport after this.
  finishServiceTraffic(*engine, std::chrono::seconds(10), std::chrono::seconds(10));
  EXPECT_EQ(pf()->http().inFlight(), 0u);
  EXPECT_EQ(record(account)["Coins"], std::to_string(100 + StaticStrings::rewardForVideoAd));
  // The record shows that the daemon granted the reward; the profile shows that its answer was
  // also handled on the game's side before the traffic was closed.
  EXPECT_EQ(gm().profile.coinsCount, 100 + StaticStrings::rewardForVideoAd);
}

TEST_F(RecordTest, UnreadableCoinsAndUsedCueReadAsAbsentAndAreNotWrittenBack) {
  const std::string account = signInGuest();
  // Written past the daemon's checks, as a damaged store would hold it.
  daemon->daemon().store().updateUserData(account, {{"Coins", "12x"}, {"UsedCue", "'5';'a';'1';'1'"}}, "Public");
  ASSERT_EQ(record(account)["Coins"], "12x");
  startApp();
  // 6 is neither the default 0 nor the 5 that opens the damaged text, so finding it later shows
  // that no field was set, not even from the readable first number.
  session().profile.cueIndex = 6;  // as an earlier read left it
  ASSERT_TRUE(reachMenu());
  EXPECT_EQ(gm().profile.coinsCount, 0);
  EXPECT_EQ(gm().profile.cueIndex, 6) << "an unreadable cue leaves the fields as they were";
  // A write-back would travel over HTTP, so the record is compared only after every request has
  // ended.
  ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0; }));
  auto rec = record(account);
  EXPECT_EQ(rec["Coins"], "12x");
  EXPECT_EQ(rec["UsedCue"], "'5';'a';'1';'1'");
  EXPECT_TRUE(logMentions("Coins unreadable"));
}

// A record whose cue the catalogue does not have, or with ratings that cue does not give, signs
// in with the default cue, and the table's clock is the normal one.
TEST_F(RecordTest, AUsedCueTheCatalogueDoesNotGiveReadsAsTheDefaultCue) {
  const std::string account = signInGuest();
  // The third text names a cue that exists: cue 3 has the ratings 2, 2, 1, so 2, 1, 4 is refused
  // for its aim and time, not for its index.
  for (const char* used : {"'-1';'0';'0';'0'", "'7';'5';'5';'2147483647'", "'3';'2';'1';'4'", "'8';'0';'0';'0'"}) {
    SCOPED_TRACE(used);
    pf()->account().updateUserData({{"UsedCue", used}}, true, {}, {});
    // The update is asynchronous. Starting the app before it lands would read the cue of the round
    // before.
    ASSERT_TRUE(runUntil([&] { return record(account)["UsedCue"] == used; }));
    // Emptied in each round, so that the refusal found below comes from this sign-in and not from
    // an earlier one.
    logLines.clear();
    startApp();
    ASSERT_TRUE(reachMenu());
    EXPECT_EQ(gm().profile.cueIndex, 0);
    EXPECT_EQ(gm().profile.cuePower, 0);
    EXPECT_EQ(gm().profile.cueAim, 0);
    EXPECT_EQ(gm().profile.cueTime, 0);
    EXPECT_TRUE(logMentions("UsedCue in the record refused"));
    EXPECT_EQ(record(account)["UsedCue"], used) << "the record is left as it was";

    InProcessMatchChannel room;
    GameSession& g = gm();
    g.match.offlineMode = false;
    g.match.roomOwner = true;
    g.match.tableNumber = 1;
    g.match.payoutCoins = 0;
    scenes::tableSettings().table.channel = &room;
    engine->loadScene("GameScene");
    engine->frame();
    engine->frame();
    GameControllerScript* clock = sceneRef<GameControllerScript>().get();
    ASSERT_NE(clock, nullptr);
    // The clock equals the match's own time, so nothing of the refused cue was added to it, even
    // in the round that claims 2147483647.
    EXPECT_EQ(clock->playerTime, g.match.playerTime);
    // The settings hold a pointer to room, which dies at the end of this loop body, so they are
    // reset before that.
    scenes::tableSettings() = {};
    resetAllData(g);
  }
}

// The daemon takes the stakes (the room service's escrow); the table itself moves no coin.
TEST_F(RecordTest, NeitherAnOnlineNorAnOfflineTableWritesCoins) {
  const std::string account = signInGuest();
  InProcessMatchChannel room;
  GameSession& g = gm();
  g.match.offlineMode = false;
  g.match.roomOwner = true;
  g.match.tableNumber = 1;
  // A payout other than 0 makes the check meaningful: a table that charged or paid by itself would
  // move the balance away from 100.
  g.match.payoutCoins = 40;
  scenes::tableSettings().table.channel = &room;
  engine->loadScene("GameScene");
  engine->frame();
  engine->frame();
  ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0; }));
  EXPECT_EQ(g.profile.coinsCount, 100);
  EXPECT_EQ(record(account)["Coins"], "100");

  // Drops the pointer to the online channel before the offline frame starts, so that the second
  // half does not play over it.
  scenes::tableSettings() = {};
  scenes::startOfflineFrame(*engine);
  engine->frame();
  engine->frame();
  pf()->claimCoins(services::CoinReward::Advert);
  // Checked straight after the call with no frame between, so the claim was never sent, rather
  // than sent and already answered.
  EXPECT_EQ(pf()->http().inFlight(), 0u) << "offline, no coin moves";
  EXPECT_EQ(g.profile.coinsCount, 100);
  resetAllData(g);
}

TEST_F(RecordTest, AWholeSignInOfEachKindLogsNoCustomIdPasswordOrToken) {
  // Tokens are collected after each sign-in because the next one replaces authToken. The log is
  // searched once at the end, so a secret that slips out during a later sign-in is found too.
  std::vector<std::string> secrets;
  signInGuest();
  secrets.push_back(prefs->getString(Keys::unique_identifier));
  secrets.push_back(pf()->authToken);
  tap("Switch UserButton");
  ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("LoginCanvas"); }));

  tap("EmailLoginButton");
  tap("ShowRegisterButton");
  type("RegisterEmail", "ann@b.co");
  type("RegisterPassword", "p4ssw0rd-secret");
  type("RegisterNickname", "Ann");
  tap("RegisterButton");
  ASSERT_TRUE(reachMenu());
  secrets.push_back("p4ssw0rd-secret");
  secrets.push_back(pf()->authToken);
  startApp();  // the stored pair signs in again
  ASSERT_TRUE(reachMenu());
  secrets.push_back(pf()->authToken);
  tap("Switch UserButton");
  ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("LoginCanvas"); }));

  tap("SocialLoginButton");
  type("SocialUserName", "1001");
  type("SocialPassword", "annpass");
  tap("SocialLogInButton");
  ASSERT_TRUE(reachMenu());
  secrets.push_back("annpass");
  secrets.push_back(fb()->social().currentAccessToken().tokenString);
  secrets.push_back(pf()->authToken);

  // A log that stayed empty would pass the search below without proving anything.
  ASSERT_GT(logLines.size(), 20u);
  for (const auto& secret : secrets) {
    // An empty string is found in any line, so a token that was never filled in must stop the test
    // here. The message below gives only the length, which keeps the secret out of the test's own
    // output.
    ASSERT_GE(secret.size(), 6u);
    EXPECT_FALSE(logMentions(secret)) << "a secret of " << secret.size() << " characters reached the log";
  }
}

TEST_F(RecordTest, TheDaemonStoppingInTheMiddleOfASignInShowsConnectionLostAndKeepsWhatIsStored) {
  const std::string account = signInGuest();
  const std::string customId = prefs->getString(Keys::unique_identifier),
                    name = prefs->getString(Keys::GuestPlayerName);
  startApp();
  // The account id is known but the menu is not reached yet, which is the middle of the sign-in.
  // The pf() check covers the first frames, before the session object exists.
  ASSERT_TRUE(runUntil([&] { return pf() && !pf()->signedInId.empty(); }));
  // Stopped from another thread, while the game keeps running its frames.
  std::thread stopper([this] { daemon.reset(); });
  // The result is kept and asserted after the join: a failing ASSERT returns at once, and
  // destroying a thread that is still joinable ends the process.
  const bool lost = runUntil([&] { return shown("ConnectionLostCanvas"); }, std::chrono::seconds(60));
  stopper.join();
  ASSERT_TRUE(lost);
  EXPECT_FALSE(inScene("Menu"));
  EXPECT_EQ(prefs->getString(Keys::unique_identifier), customId);
  EXPECT_EQ(prefs->getString(Keys::GuestPlayerName), name);
  EXPECT_EQ(prefs->getString(Keys::LoggedType), "Guest");

  // Retry signs in again from the entry scene; with the daemon still gone it ends in the dialog.
  tap("RetryButton");
  // The splash is awaited first, so that the next wait sees a new dialog and not the one Retry was
  // tapped on.
  ASSERT_TRUE(runUntil([&] { return inScene("LoginSplash") && shown("SplashCanvas"); }));
  ASSERT_TRUE(runUntil([&] { return shown("ConnectionLostCanvas"); }, std::chrono::seconds(60)));
  EXPECT_EQ(prefs->getString(Keys::unique_identifier), customId);
  tap("QuitButton");
  EXPECT_TRUE(quitAsked);
}

TEST_F(RecordTest, ASplashThatWaitsTooLongOffersARetryThatSignsIn) {
  signInGuest();
  startApp();
  engine->frame();  // the managers have started
  const std::string appId = pf()->roomAppId;
  // Only the running session gets the blank id. The retry is expected to bring back the configured
  // one, which the last check compares with the copy taken above.
  pf()->roomAppId = "  ";  // the token request is refused; nothing else tells the player
  ASSERT_TRUE(runUntil([&] { return shown("ConnectionLostCanvas"); }));
  EXPECT_TRUE(shown("SplashCanvas"));
  EXPECT_TRUE(logMentions("Sign-in has not finished in time"));
  tap("RetryButton");
  ASSERT_TRUE(reachMenu());
  EXPECT_FALSE(shown("ConnectionLostCanvas"));
  EXPECT_EQ(pf()->roomAppId, appId);
}

TEST_F(SignInTest, TheDeploymentFileTurnsOnHttpsWithItsOwnCertificateAuthority) {
  makeCertificate(tmp / "cert.pem", tmp / "key.pem");
  // The game goes before the daemon it talks to is replaced by one that serves TLS.
  engine.reset();
  daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp / "tls.db").string(), [&](server::Settings& s) {
    s.tlsCert = tmp / "cert.pem";
    s.tlsKey = tmp / "key.pem";
  });
  struct Case {
    const char* name;
    const char* caEntry;
    bool signsIn;
  } cases[] = {{"trusting the file's CA", R"(, "CAFile": "cert.pem")", true}, {"system store only", "", false}};
  // The two rounds differ only in the CAFile entry. The certificate was made by this test and is
  // not in the system store, so without the entry the sign-in has to fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = R"({"ServiceHost": "127.0.0.1", "UseTLS": true, "HttpPort": )" +
                             std::to_string(daemon->daemon().httpPort()) + R"(, "RoomPort": )" +
                             std::to_string(daemon->daemon().roomPort()) + R"(, "ChatPort": )" +
                             std::to_string(daemon->daemon().chatPort()) + c.caEntry + "}";
    // The last argument is the folder from which the relative "cert.pem" is resolved; the empty
    // callback drops the parser's messages.
    const DeploymentValues values = parseDeploymentSettings(
        file, [](std::string_view) {}, tmp.path());
    accounts::environment().endpoints = accounts::ServiceEndpoints::fromDeployment(values);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the address begins with https.
    EXPECT_EQ(accounts::environment().endpoints->httpBase.rfind("https://", 0), 0u);
    startApp();
    tap("GuestButton");
    if (c.signsIn) {
      ASSERT_TRUE(reachMenu());
      EXPECT_EQ(gm().profile.coinsCount, 100);
    } else {
      // A certificate that is not accepted looks to the player like a daemon out of reach: the
      // same dialog, and no menu.
      ASSERT_TRUE(runUntil([&] { return shown("ConnectionLostCanvas"); }));
      EXPECT_FALSE(inScene("Menu"));
    }
    // Removes the guest id stored by the first round; otherwise the second would sign in by itself
    // instead of waiting for the guest button.
    prefs->clear();
  }
}

}  // namespace
}  // namespace rl::testing
