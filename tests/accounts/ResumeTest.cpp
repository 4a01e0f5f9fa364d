// A room link lost mid-frame against a daemon that keeps the seat: the game takes its seat back
// by itself, or tells the player the frame is lost; and a kept opponent is waited for as long
// as the daemon keeps it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SignInFixture.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"
#include "table/TableControls.h"

namespace rl::testing {
namespace {

using namespace std::chrono_literals;
using wire::RoomMessage;
using wire::RoomOp;

constexpr int kGrace = 30;

struct SeenEvent {
  int code = 0, actor = 0;
  std::optional<std::int32_t> number;
};

class ResumeTest : public SignInTest {
 protected:
  void tweakDaemon(server::Settings& s) override { s.roomSeatGraceSeconds = kGrace; }

  // The game at the table of a staked frame against a wire opponent; null (with a failure) when
  // it does not get there.
  std::unique_ptr<test::RoomConn> atTable() {
    tap("Play OnlineButton");
    tap("Table1");
    if (!runUntil([&] { return pf()->room().inRoom(); })) return nullptr;
    auto other = opponentJoins();
    if (!other) return nullptr;
    RoomMessage ready;
    ready.op = RoomOp::RaiseEvent;
    ready.code = code(MatchEvent::Ready);
    ready.value = std::string("0-0");
    other->send(ready);
    const bool there = runUntil([&] {
      other->pump(1ms);
      return inScene("GameScene") && sceneRef<CueController>() && pf()->stakeHeld();
    });
    EXPECT_TRUE(there) << gameLog();
    return there ? std::move(other) : nullptr;
  }

  // Events the connection has received so far, in order (taken from its inbox).
  static std::vector<SeenEvent> eventsTo(test::RoomConn& c) {
    std::vector<SeenEvent> out;
    for (const auto& bytes : c.inbox()) {
      auto m = wire::decodeRoom(bytes.data(), bytes.size());
      if (!m || m->op != RoomOp::Event) continue;
      SeenEvent e{m->code, m->actor, {}};
      if (const auto* n = std::get_if<std::int32_t>(&m->value)) e.number = *n;
      out.push_back(e);
    }
    return out;
  }
  static bool received(test::RoomConn& c, RoomOp op) {
    for (const auto& bytes : c.inbox()) {
      auto m = wire::decodeRoom(bytes.data(), bytes.size());
      if (m && m->op == op) return true;
    }
    return false;
  }

  std::string bubble() {
    engine::GameObject* b = engine->find("MessageBubble");
    auto* t = b ? b->getComponentInChildren<engine::Text>() : nullptr;
    return t ? t->text : "";
  }
  // Any dialog over the scene: the connection-lost one or the scene's message dialog.
  bool dialogShown() {
    auto* lost = sessionRef<ConnectionLostController>(gm()).get();
    return (lost && lost->dialogShown()) || (sceneObjects().dialog && sceneObjects().dialog->activeSelf());
  }
};

TEST_F(ResumeTest, ALinkLostMidFrameIsTakenBackInTheSameSeatUnderOneNotice) {
  signInGuest();
  auto other = atTable();
  ASSERT_TRUE(other);
  const std::string room = pf()->room().roomName();
  const int actor = pf()->room().localActor();
  std::vector<SeenEvent> gameGot;
  const int listener = pf()->room().subscribe([&](std::uint8_t c, const services::RoomValue&, int sender) {
    gameGot.push_back({c, sender, {}});
  });

  pf()->room().cutLink();
  engine->frame();
  ASSERT_TRUE(pf()->resuming()) << gameLog();
  EXPECT_TRUE(inScene("GameScene"));
  EXPECT_EQ(bubble(), std::string(kReconnectingNotice) + " 60");
  bool secondNotice = false;
  ASSERT_TRUE(runUntil([&] {
    other->pump(1ms);
    secondNotice |= dialogShown() || !inScene("GameScene");
    return !pf()->resuming();
  })) << gameLog();
  EXPECT_FALSE(secondNotice) << "the notice is the only one, over the same table";
  EXPECT_TRUE(pf()->room().inRoom());
  EXPECT_EQ(pf()->room().roomName(), room);
  EXPECT_EQ(pf()->room().localActor(), actor);
  EXPECT_TRUE(inScene("GameScene"));
  // The table's bubble hides by shrinking to nothing; its own messages may follow (its clock runs
  // again), the notice does not.
  EXPECT_TRUE(runUntil([&] {
    other->pump(1ms);
    engine::GameObject* b = engine->find("MessageBubble");
    return !b || b->localScale.x == 0 || bubble().rfind(kReconnectingNotice, 0) != 0;
  })) << "the notice goes";
  EXPECT_TRUE(runUntil([&] {
    other->pump(1ms);
    return std::any_of(gameGot.begin(), gameGot.end(),
                       [](const SeenEvent& e) { return e.code == code(MatchEvent::FrameState) && e.actor == 0; });
  })) << "the daemon's frame state reaches the table's event path";

  ASSERT_TRUE(other->waitFor(
      [&](const std::vector<std::uint8_t>& v) {
        auto m = wire::decodeRoom(v.data(), v.size());
        return m && m->op == RoomOp::Event && m->code == code(MatchEvent::TableResumed);
      },
      3s));
  // The resumed event was taken out of the inbox; the pause stays there, before it.
  const auto seen = eventsTo(*other);
  auto paused = std::find_if(seen.begin(), seen.end(),
                             [](const SeenEvent& e) { return e.code == code(MatchEvent::TablePaused); });
  ASSERT_NE(paused, seen.end());
  EXPECT_EQ(paused->actor, actor);
  EXPECT_EQ(paused->number, kGrace) << "the daemon's pause counts its grace";
  EXPECT_FALSE(received(*other, RoomOp::PlayerLeft)) << "the same opponent all along";
  pf()->room().unsubscribe(listener);
  resetAllData(gm());
}

// Another connection of the same account (another device) takes the seat over: the game's link
// is let go for it, and the game does not try to take the seat back from it.
TEST_F(ResumeTest, ASeatTakenOverByAnotherConnectionOfTheAccountIsNotTakenBack) {
  const std::string account = signInGuest();
  auto other = atTable();
  ASSERT_TRUE(other);
  const std::string room = pf()->room().roomName();
  auto [id, ticket] = daemon->guest(prefs->getString(PrefKeys::unique_identifier));
  ASSERT_EQ(id, account);
  test::RoomConn device(daemon->daemon().roomPort());
  ASSERT_EQ(device.auth(id, daemon->roomToken(ticket)), id);
  RoomMessage join;
  join.op = RoomOp::JoinRoom;
  join.name = room;
  device.send(join);
  ASSERT_TRUE(device.waitOp(RoomOp::JoinedRoom));
  bool resumed = false;
  ASSERT_TRUE(runUntil([&] {
    device.pump(1ms);
    if (AccountSession* p = pf()) resumed |= p->resuming();
    return inScene("LoginSplash");
  })) << gameLog();
  EXPECT_FALSE(resumed);
  EXPECT_TRUE(logMentions(std::string("Disconnected from the room service: ") + wire::kReplacedCause)) << gameLog();
  device.pump(300ms);
  EXPECT_FALSE(received(device, RoomOp::PlayerLeft)) << "the seat stays the new connection's";
  resetAllData(gm());
}

// The frame is over for a player who cannot have the seat back: the room went with the
// opponent, or the limit passed with the daemon out of reach.
TEST_F(ResumeTest, ASeatThatCannotBeTakenBackLosesTheFrameWithOneNoticeAndTheMenu) {
  const std::string account = signInGuest();
  struct Case {
    const char* name;
    bool roomGone;
    const char* why;  // as the game logs it
  };
  for (const Case& c : {Case{"the opponent left, and the room with it", true, "GameDoesNotExist"},
                        Case{"past the limit", false, "not back in time"}}) {
    SCOPED_TRACE(c.name);
    grantCoins(account, 50);
    grantCoins(daemon->guest("the-other-device").first, 50);
    startApp();
    ASSERT_TRUE(reachMenu());
    auto other = atTable();
    ASSERT_TRUE(other);
    int silent = -1;  // a room port that answers nothing
    if (!c.roomGone) {
      pf()->resumeLimitSeconds = 2;
      silent = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      socklen_t n = sizeof a;
      ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &n), 0);
      accounts::environment().endpoints->roomPort = ntohs(a.sin_port);
    }
    pf()->room().cutLink();
    if (c.roomGone) {
      // Before the game's first try: the daemon has seen the drop, the opponent leaves.
      ASSERT_TRUE(other->waitFor([](const std::vector<std::uint8_t>& v) {
        auto m = wire::decodeRoom(v.data(), v.size());
        return m && m->op == RoomOp::Event && m->code == code(MatchEvent::TablePaused);
      }));
      RoomMessage leave;
      leave.op = RoomOp::LeaveRoom;
      other->send(leave);
      ASSERT_TRUE(other->waitOp(RoomOp::LeftRoom));
    }
    int dialogsOverTable = 0;
    ASSERT_TRUE(runUntil([&] {
      if (inScene("GameScene") && dialogShown()) ++dialogsOverTable;
      return inScene("Menu") && dialogShown();
    })) << gameLog();
    EXPECT_EQ(dialogsOverTable, 0);
    ASSERT_TRUE(sceneObjects().dialogText);
    EXPECT_EQ(sceneObjects().dialogText->text, kFrameLostNotice);
    EXPECT_FALSE(pf()->resuming());
    EXPECT_TRUE(logMentions(std::string("The frame was lost: ") + c.why)) << gameLog();
    auto* lost = sessionRef<ConnectionLostController>(gm()).get();
    EXPECT_FALSE(lost && lost->dialogShown()) << "not the connection-lost dialog on top";
    if (silent >= 0) {
      ::close(silent);
      pointAtDaemon();
    }
    resetAllData(gm());
  }
}

// The opponent's link drops: the daemon keeps its seat, and the table counts down the daemon's
// grace rather than its own time-out.
TEST_F(ResumeTest, AnOpponentWhoseSeatIsKeptIsWaitedForTheDaemonsGrace) {
  signInGuest();
  auto other = atTable();
  ASSERT_TRUE(other);
  other->disconnect();
  const std::string counting = StaticStrings::waitingForOpponent + " ";
  ASSERT_TRUE(runUntil([&] { return bubble().rfind(counting, 0) == 0; })) << gameLog();
  EXPECT_EQ(bubble(), counting + std::to_string(kGrace));
  for (int k = 0; k < 60 + 5; ++k) engine->frame();
  EXPECT_EQ(bubble(), counting + std::to_string(kGrace - 1));
  EXPECT_FALSE(pf()->resuming()) << "this player's own link is fine";
  resetAllData(gm());
}

}  // namespace
}  // namespace rl::testing
