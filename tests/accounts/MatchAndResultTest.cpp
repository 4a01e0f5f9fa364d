// The menu's table buttons against the balance, and the end of an online frame: who is paid,
// who may ask for a rematch, and the opponent's requests and departure.
#include <iostream>
#include <limits>

#include "SignInFixture.h"
#include "accounts/ControlAvatars.h"
#include "state/CoinText.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "support/ZeroPng.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/TableControls.h"
#include "table/WinnerControllerScript.h"

namespace rl::testing {
namespace {

class MatchAndResultTest : public SignInTest {
 protected:
  WinnerControllerScript* openWinnerScene() {
    engine->loadScene("WinnerScene");
    engine->frame();
    engine->frame();
    engine::GameObject* o = engine->find("WinnerController");
    return o ? o->getComponent<WinnerControllerScript>() : nullptr;
  }
  std::string bubbleText(const std::string& name) {
    engine::GameObject* b = engine->find(name);
    auto* t = b ? b->getComponentInChildren<engine::Text>() : nullptr;
    return t ? t->text : "";
  }
};

TEST_F(MatchAndResultTest, ATableButtonRefusesAPlayerWhoCannotPayAndOpensTheSearchOtherwise) {
  signInGuest();  // a new guest has 100 coins
  tap("Play OnlineButton");
  EXPECT_FALSE(shown("MenuCanvas"));
  tap("Table3");  // 250
  EXPECT_TRUE(shown("MessageDialog"));
  EXPECT_EQ(engine->find("MessageDialog")->getComponentInChildren<engine::Text>()->text, "Not Enough Coins!");
  EXPECT_FALSE(shown("MatchPlayersCanvas"));
  tap("DialogOkButton");
  tap("Table2");  // exactly the balance
  EXPECT_TRUE(shown("MatchPlayersCanvas"));
  EXPECT_EQ(gm().match.tableNumber, 2);
  EXPECT_EQ(gm().match.payoutCoins, 100);
}

// The daemon pays the prize: no device writes it, and the screen shows the balance the daemon
// answers. The rematch is judged with the prize on its way.
TEST_F(MatchAndResultTest, NoDevicePaysThePrizeAndTheRematchIsJudgedWithThePrizeOnItsWay) {
  const std::string account = signInGuest();  // 100 coins, which nothing here moves
  struct Case {
    const char* name;
    bool won;
    int coins, stake;  // the balance shown as the screen opens
    bool rematchShown;
  };
  // The first case is the winner who staked every coin: the prize pays for the rematch.
  for (const Case& c :
       {Case{"winner who staked all", true, 0, 100, true}, Case{"loser who staked all", false, 0, 100, false},
        Case{"loser who can pay again", false, 150, 100, true}}) {
    SCOPED_TRACE(c.name);
    GameSession& g = gm();
    g.match.offlineMode = false;
    g.profile.coinsCount = c.coins;
    g.match.payoutCoins = c.stake;
    g.match.iWon = c.won;
    g.match.nameOpponent = "Rival";
    WinnerControllerScript* w = openWinnerScene();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shown("RematchButton"), c.rematchShown);
    EXPECT_EQ(engine->find("PrizeText")->getComponent<engine::Text>()->text, shortCoinText(2LL * c.stake));
    EXPECT_EQ(shown("MyWinner"), c.won);
    EXPECT_EQ(shown("OpponentWinner"), !c.won);
    ASSERT_TRUE(runUntil([&] { return !pf()->coinWritesPending(); }));
    EXPECT_EQ(g.profile.coinsCount, 100) << "the daemon's balance, read again";
    EXPECT_EQ(record(account)["Coins"], "100");
  }
}

TEST_F(MatchAndResultTest, TheOpponentsRematchAndDepartureOnTheResultScreen) {
  signInGuest();
  GameSession& g = gm();
  g.match.offlineMode = false;
  g.match.payoutCoins = 50;
  g.match.iWon = false;
  WinnerControllerScript* w = openWinnerScene();
  ASSERT_NE(w, nullptr);
  w->OnEvent(195, int32_t{1}, 2);
  EXPECT_EQ(bubbleText("OppoMessageBubble"), StaticStrings::IWantPlayAgain);
  EXPECT_TRUE(inScene("WinnerScene"));
  tap("RematchButton");  // the second request reloads the table
  engine->frame();
  EXPECT_TRUE(inScene("GameScene"));

  w = openWinnerScene();
  ASSERT_NE(w, nullptr);
  tap("RematchButton");
  EXPECT_EQ(bubbleText("MyMessageBubble"), StaticStrings::IWantPlayAgain);
  EXPECT_FALSE(shown("RematchButton"));
  w->OnEvent(195, int32_t{1}, 2);  // after our own request: both asked
  engine->frame();
  EXPECT_TRUE(inScene("GameScene"));

  g.profile.coinsCount = 500;  // two tables have taken their stakes
  w = openWinnerScene();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(shown("RematchButton"));
  w->OnEvent(194, int32_t{1}, 2);
  EXPECT_FALSE(shown("RematchButton"));
  EXPECT_EQ(bubbleText("OppoMessageBubble"), StaticStrings::cantPlayRightNow);
  resetAllData(g);
}

// The opponent-away bubble on the match-up screen, through the real room service: a second
// player, speaking the wire protocol itself, joins the room the game made and goes to the
// background and back; and the game's own pause reaches that player.
TEST_F(MatchAndResultTest, AnOpponentInTheBackgroundShowsTheWaitingBubbleWithItsCountdown) {
  using wire::RoomMessage;
  using wire::RoomOp;
  using wire::Value;
  signInGuest();
  tap("Play OnlineButton");
  tap("Table1");
  ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); })) << "the game waits in a room of its own";

  std::unique_ptr<test::RoomConn> opponent = opponentJoins();
  ASSERT_TRUE(opponent);
  test::RoomConn& other = *opponent;
  ASSERT_TRUE(runUntil([&] { return pf()->room().playerCount() == 2; }));

  auto raise = [&](std::uint8_t code) {
    RoomMessage e;
    e.op = RoomOp::RaiseEvent;
    e.code = code;
    e.value = Value(std::int32_t(1));
    other.send(e);
    other.pump(std::chrono::milliseconds(20));
  };
  raise(141);
  ASSERT_TRUE(runUntil([&] { return shown("MessageBubble"); }));
  EXPECT_EQ(bubbleText("MessageBubble"), StaticStrings::waitingForOpponent + " 45");
  // One less every second of the screen's time: the seconds until the daemon gives the player up.
  for (int k = 0; k < 60 + 5; ++k) engine->frame();
  EXPECT_EQ(bubbleText("MessageBubble"), StaticStrings::waitingForOpponent + " 44");
  for (int k = 0; k < 60; ++k) engine->frame();
  EXPECT_EQ(bubbleText("MessageBubble"), StaticStrings::waitingForOpponent + " 43");
  raise(142);
  ASSERT_TRUE(runUntil([&] { return !shown("MessageBubble"); }));
  for (int k = 0; k < 60 * 3; ++k) engine->frame();
  EXPECT_FALSE(shown("MessageBubble")) << "the countdown does not bring it back";

  // This device going to the background tells the other one at once.
  engine->input().push(engine::InputEvent::of(engine::InputEvent::Type::AppPause));
  engine->frame();
  auto paused = other.waitFor([](const std::vector<std::uint8_t>& v) {
    auto msg = wire::decodeRoom(v.data(), v.size());
    return msg && msg->op == RoomOp::Event && msg->code == 141;
  });
  EXPECT_TRUE(paused);
  engine->input().push(engine::InputEvent::of(engine::InputEvent::Type::AppResume));
  engine->frame();
  auto resumed = other.waitFor([](const std::vector<std::uint8_t>& v) {
    auto msg = wire::decodeRoom(v.data(), v.size());
    return msg && msg->op == RoomOp::Event && msg->code == 142;
  });
  EXPECT_TRUE(resumed);
  resetAllData(gm());
}

// A modified client that leaves once the daemon has taken the stakes, hoping to keep its own:
// the honest game is paid the whole escrow and shows it, and no coin is made on the way.
TEST_F(MatchAndResultTest, AnOpponentWhoLeavesAfterTheStakeLosesItToThisPlayer) {
  using wire::RoomMessage;
  using wire::RoomOp;
  const std::string account = signInGuest();  // 100
  tap("Play OnlineButton");
  tap("Table1");  // 50
  ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); }));
  std::unique_ptr<test::RoomConn> other = opponentJoins();
  ASSERT_TRUE(other);
  const std::string otherId = daemon->guest("the-other-device").first;
  ASSERT_TRUE(runUntil([&] { return pf()->imReady; })) << "this side said Ready";
  RoomMessage ready;
  ready.op = RoomOp::RaiseEvent;
  ready.code = code(MatchEvent::Ready);
  ready.value = std::string("0-0");
  other->send(ready);
  ASSERT_TRUE(runUntil([&] {
    other->pump(std::chrono::milliseconds(1));
    return pf()->stakeHeld() && !pf()->coinWritesPending();
  }));
  EXPECT_EQ(gm().profile.coinsCount, 50) << "the stake is gone from the balance shown";
  server::Store& store = daemon->daemon().store();
  EXPECT_EQ(store.coinsInEscrow(), 100);
  other->disconnect();
  ASSERT_TRUE(runUntil([&] { return pf()->stakesSettled() == 1 && !pf()->coinWritesPending(); }));
  EXPECT_EQ(gm().profile.coinsCount, 150);
  EXPECT_EQ(record(account)["Coins"], "150");
  EXPECT_EQ(store.coinBalance(otherId), 50);
  EXPECT_EQ(store.coinBalance(account) + store.coinBalance(otherId) + store.coinsInEscrow(), 200);
  resetAllData(gm());
}

// The stakes count over into the pot, fading as they go; the next match-up in the same menu shows
// them (and their coins) whole again.
TEST_F(MatchAndResultTest, TheStakesCountIntoThePotAndComeBackWholeForTheNextMatchUp) {
  signInGuest();
  tap("Play OnlineButton");
  tap("Table1");  // 50
  ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); }));
  std::unique_ptr<test::RoomConn> opponent = opponentJoins();
  ASSERT_TRUE(opponent);
  ControlAvatars* screen = sceneRef<ControlAvatars>().get();
  ASSERT_NE(screen, nullptr);
  auto alphas = [&] {
    return std::vector<float>{screen->myPayoutCoins->color.a, screen->oppontentPayoutCoins->color.a,
                              screen->myCoinImage->color.a, screen->oppontentCoinImage->color.a};
  };
  ASSERT_TRUE(runUntil([&] { return pf()->imReady; })) << "the count ends with this side ready";
  EXPECT_EQ(screen->centerPayoutCoins->text, "100");
  EXPECT_EQ(screen->myPayoutCoins->text, "0");
  for (float a : alphas()) EXPECT_NEAR(a, 0.0f, 1e-4f);

  // Another search on the same screen, its opponent found at once.
  screen->MatchPlayer();
  screen->foundPlayer = true;
  ASSERT_TRUE(runUntil([&] { return shown("Stakes"); }));
  EXPECT_EQ(screen->myPayoutCoins->text, "50");
  for (float a : alphas()) EXPECT_EQ(a, 1.0f);
  resetAllData(gm());
}

// The roulette spins and slows for as long in the screen's time whatever the frame rate.
TEST_F(MatchAndResultTest, TheRouletteTakesAsLongAtAnyFrameRate) {
  signInGuest();
  tap("Play OnlineButton");
  tap("Table1");
  ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); }));
  ControlAvatars* screen = sceneRef<ControlAvatars>().get();
  ASSERT_NE(screen, nullptr);
  std::vector<double> took;
  for (std::int64_t ns : {std::int64_t{33'333'333}, std::int64_t{8'333'333}}) {
    backend->setFrameDeltaNs(ns);
    screen->MatchPlayer();
    screen->foundPlayer = true;
    const double from = engine->time();
    for (int k = 0; k < 20000 && !screen->startedGame; ++k) engine->frame();
    ASSERT_TRUE(screen->startedGame) << ns;
    took.push_back(engine->time() - from);
  }
  EXPECT_NEAR(took[0], took[1], 0.1 * took[1]) << "30 and 120 frames a second";
  resetAllData(gm());
}

// The opponent's picture comes from an address in the opponent's own record: whatever is there,
// the match-up goes on, showing the picture or, for anything refused, the placeholder.
TEST_F(MatchAndResultTest, AnOpponentsPictureThatIsRefusedShowsThePlaceholderAndTheMatchUpGoesOn) {
  signInGuest();
  const auto pictures = daemon->daemon().settings().staticDir / "pictures";
  std::filesystem::create_directories(pictures);
  struct Case {
    const char* name;
    std::string bytes;
    bool shown;
  };
  const Case cases[] = {
      {"a small picture", kPicturePng, true},
      {"62 KB inflating to 8000x8000 pixels", zeroPng(8000, 8000), false},
      {"an error page", "<html>Not Found</html>", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "opponent" + std::to_string(n++) + ".png";
    std::ofstream(pictures / file, std::ios::binary) << c.bytes;
    startApp();
    ASSERT_TRUE(reachMenu());
    gm().profile.coinsCount = 1000;  // every case meets at a table
    tap("Play OnlineButton");
    tap("Table1");
    ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); }));
    std::unique_ptr<test::RoomConn> opponent =
        opponentJoins("http://127.0.0.1:" + std::to_string(daemon->daemon().httpPort()) + "/files/pictures/" + file);
    ASSERT_TRUE(opponent);
    ControlAvatars* screen = sceneRef<ControlAvatars>().get();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(runUntil([&] { return pf()->imReady; })) << "the match-up reaches its end";
    EXPECT_EQ(gm().match.nameOpponent, "Rival");
    ASSERT_TRUE(screen->OpponentAvatar.get());
    const engine::TexturePtr& tile = screen->OpponentAvatar->texture;
    if (c.shown) {
      ASSERT_TRUE(gm().match.avatarOpponent);
      EXPECT_EQ(gm().match.avatarOpponent->width(), 2);
      EXPECT_EQ(tile.get(), gm().match.avatarOpponent.get());
    } else {
      EXPECT_FALSE(gm().match.avatarOpponent);
      EXPECT_EQ(tile.get(), screen->noAvatarSprite.get()) << "the placeholder";
      EXPECT_TRUE(logMentions("Opponent image refused"));
    }
    resetAllData(gm());
  }
}

// A modified client's ready event, through the real room: a cue the catalogue lacks (which left
// the table unstarted) or a turn time no cue gives (an endless turn). The table starts, the
// opponent plays the default cue, and the opponent's turn has the normal clock.
TEST_F(MatchAndResultTest, AnOpponentsImpossibleCueInItsReadyEventIsPlayedAsTheDefaultCue) {
  signInGuest();
  for (const char* ready : {"-1-2147483647", "7-2147483647"}) {  // each start pays the 50-coin stake
    SCOPED_TRACE(ready);
    startApp();  // signs the same guest in again, with a fresh room connection
    ASSERT_TRUE(reachMenu());
    tap("Play OnlineButton");
    tap("Table1");
    ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); }));
    std::unique_ptr<test::RoomConn> opponent = opponentJoins();
    ASSERT_TRUE(opponent);
    wire::RoomMessage e;
    e.op = wire::RoomOp::RaiseEvent;
    e.code = 199;
    e.value = wire::Value(std::string(ready));
    opponent->send(e);
    ASSERT_TRUE(runUntil([&] { return inScene("GameScene") && sceneRef<CueController>(); })) << "the table starts";
    EXPECT_EQ(gm().match.opponentCueIndex, 0);
    EXPECT_EQ(gm().match.opponentCueTime, 0);
    EXPECT_TRUE(logMentions("Opponent's cue refused"));
    sceneRef<CueController>()->setOpponentTurn();
    engine->frame();
    GameControllerScript* clock = sceneRef<GameControllerScript>().get();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->playerTime, gm().match.playerTime);
    resetAllData(gm());
  }
}

// A rack from the room's owner with a ball that is not finite or not on the bed is refused; the
// table waits for a rack it can place.
TEST_F(MatchAndResultTest, AnOpponentsRackWithABallOffTheBedIsRefused) {
  signInGuest();
  tap("Play OnlineButton");
  tap("Table1");
  ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); }));
  std::unique_ptr<test::RoomConn> opponent = opponentJoins();
  ASSERT_TRUE(opponent);
  auto raise = [&](std::uint8_t code, wire::Value v) {
    wire::RoomMessage e;
    e.op = wire::RoomOp::RaiseEvent;
    e.code = code;
    e.value = std::move(v);
    opponent->send(e);
  };
  std::vector<Vector3> rack(15, Vector3{2.7f, -0.69f, -0.24f});
  for (Vector3 bad : {Vector3{std::numeric_limits<float>::quiet_NaN(), 0, -0.24f}, Vector3{0, 2.5f, -0.24f}}) {
    std::vector<Vector3> lying = rack;
    lying[7] = bad;
    raise(198, lying);
  }
  raise(141, std::int32_t{1});  // in order behind them: once it shows, both were read
  ASSERT_TRUE(runUntil([&] { return shown("MessageBubble"); }));
  EXPECT_FALSE(gm().match.receivedInitPositions);
  EXPECT_TRUE(gm().match.initPositions.empty());
  EXPECT_TRUE(logMentions("Opponent's event 198 refused: a position is not finite"));
  EXPECT_TRUE(logMentions("Opponent's event 198 refused: a position is off the bed"));
  raise(198, rack);
  ASSERT_TRUE(runUntil([&] { return gm().match.receivedInitPositions; }));
  EXPECT_EQ(gm().match.initPositions, rack);
  resetAllData(gm());
}

// The match protocol's version, through the real room service. The game's own room says it; a
// room whose creator says another, at once or just after the game came in (a room made by name
// gets its version that way), is left and the player told; an older game's room, which says
// none, is played in.
TEST_F(MatchAndResultTest, AJoinerLeavesARoomOfAnotherProtocolVersionAndTellsThePlayer) {
  using wire::RoomMessage;
  using wire::RoomOp;
  using wire::Value;
  signInGuest();
  tap("Play OnlineButton");
  tap("Table1");
  ASSERT_TRUE(runUntil([&] { return pf()->room().inRoom(); }));
  auto ver = pf()->room().roomProperties().find(kMatchProtocolKey);
  ASSERT_NE(ver, pf()->room().roomProperties().end()) << "the creator's room says its version";
  EXPECT_EQ(ver->second, Value(kMatchProtocolVersion));
  pf()->leaveRoom();

  struct Case {
    const char* name;
    int table;
    wire::Properties atCreate, afterJoin;
    bool refused;
  };
  const Value other(kMatchProtocolVersion + 1);
  const Case cases[] = {
      {"an older game's room, with no version", 2, {}, {}, false},
      {"another version's room", 3, {{kMatchProtocolKey, other}}, {}, true},
      {"another version said after the join", 4, {}, {{kMatchProtocolKey, other}}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startApp();
    ASSERT_TRUE(reachMenu());
    gm().profile.coinsCount = 1000;  // every table's stake
    auto [id, ticket] = daemon->guest("creator-" + std::to_string(n++));
    ASSERT_EQ(
        daemon->post("/account/data/update", {{"data", {{"LoggedType", "Guest"}, {"PlayerName", "Rival"}}}}, ticket)
            .status,
        200);
    test::RoomConn creator(daemon->daemon().roomPort());
    ASSERT_EQ(creator.auth(id, daemon->roomToken(ticket)), id);
    RoomMessage m;
    m.op = RoomOp::CreateRoom;
    m.visible = true;
    m.maxPlayers = 2;
    m.properties = c.atCreate;
    m.properties["tbl"] = Value(std::int32_t(c.table));
    m.properties["isAvailable"] = Value(true);
    m.lobbyKeys = {"tbl", "isAvailable", kMatchProtocolKey};
    creator.send(m);
    ASSERT_TRUE(creator.waitOp(RoomOp::JoinedRoom));

    // The creator's link is kept serviced while the game runs, or the daemon drops it on a slow machine.
    auto serviced = [&](auto pred) {
      return [&creator, pred] {
        creator.pump(std::chrono::milliseconds(1));
        return pred();
      };
    };
    tap("Play OnlineButton");
    tap("Table" + std::to_string(c.table));
    // A room that says another version when it is entered may be left within the same frame.
    const bool leftAtOnce = c.refused && c.afterJoin.empty();
    const bool joined =
        runUntil(serviced([&] { return pf()->room().inRoom() || (leftAtOnce && shown("MessageDialog")); }));
    if (!joined)
      for (const std::string& line : logLines) std::cerr << "game: " << line << "\n";
    ASSERT_TRUE(joined) << "the game joins the waiting room";
    ASSERT_TRUE(creator.waitOp(RoomOp::PlayerEntered));
    if (!c.afterJoin.empty()) {
      RoomMessage set;
      set.op = RoomOp::SetProperties;
      set.properties = c.afterJoin;
      creator.send(set);
      creator.pump(std::chrono::milliseconds(20));
    }
    if (c.refused) {
      ASSERT_TRUE(runUntil(serviced([&] { return !pf()->room().inRoom(); }))) << "the game leaves";
      EXPECT_TRUE(creator.waitOp(RoomOp::PlayerLeft));
      ASSERT_TRUE(shown("MessageDialog"));
      EXPECT_EQ(engine->find("MessageDialog")->getComponentInChildren<engine::Text>()->text,
                StaticStrings::otherGameVersion);
      EXPECT_FALSE(shown("MatchPlayersCanvas"));
    } else {
      ASSERT_TRUE(runUntil(serviced([&] { return pf()->imReady; }))) << "the match-up reaches its end";
      EXPECT_TRUE(pf()->room().inRoom());
      EXPECT_FALSE(shown("MessageDialog"));
    }
    resetAllData(gm());
  }
}

// The phrase dialog closes on a phrase, on its close control or on a tap beside it; not on its window.
TEST_F(MatchAndResultTest, ThePhraseDialogClosesOnAPhraseItsCloseControlOrATapOutsideItsWindow) {
  signInGuest();
  WinnerControllerScript* w = openWinnerScene();
  ASSERT_NE(w, nullptr);
  auto tapCorner = [&] {
    engine->input().push(engine::InputEvent::down(0, {5, 5}));
    engine->input().push(engine::InputEvent::up(0, {5, 5}));
    engine->frame();
    engine->frame();
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    bool closes;
  };
  for (const Case& c :
       {Case{"a tap on the window itself", [&] { tap("ChatTitle"); }, false},
        Case{"the close control", [&] { tap("ChatClose"); }, true}, Case{"a tap outside the window", tapCorner, true},
        Case{"a phrase, which is sent", [&] { tap("Phrase0"); }, true}}) {
    SCOPED_TRACE(c.name);
    tap("ChatButton");
    ASSERT_TRUE(shown("ChatMessagesObject"));
    c.act();
    EXPECT_EQ(shown("ChatMessagesObject"), !c.closes);
    EXPECT_EQ(w->messageDialogVisible, !c.closes);
    EXPECT_FALSE(shown("MyMessageBubble"));
    w->hideMessageDialog();
  }
}

}  // namespace
}  // namespace rl::testing
