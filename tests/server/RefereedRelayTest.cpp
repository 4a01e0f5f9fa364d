// What of a refereed frame's play reaches whom: honest play passes as sent, lies are dropped or
// put right by the referee's judgement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server/room/RefereedRelay.h"

namespace rl::server {
namespace {

using Relay = RefereedRelay;

constexpr std::uint8_t kStrike = 0, kShotSnapshot = 5, kFinal = 6, kPassed = 9, kKept = 12, kFault = 13,
                       kBehindLine = 14, kPlaced = 15, kPutDown = 16, kInHand = 17, kBreak = 18, kWon = 19, kLost = 20,
                       kGroups = 21, kPocket = 22;

// A judgement as the referee makes one: every ball on the cloth in a row, `potted` ones down.
rules::Judgement judgement(bool kept, std::string fault = {}, std::vector<int> potted = {}) {
  rules::Judgement j;
  for (std::size_t n = 0; n < rules::kBallCount; ++n) j.positions[n] = {-4.0f + 0.5f * n, -0.5f, -0.24f};
  for (int n : potted) {
    j.potted[static_cast<std::size_t>(n)] = true;
    j.positions[static_cast<std::size_t>(n)].z = -0.9f;
  }
  j.turnKept = kept;
  j.foul = !fault.empty();
  j.fault = std::move(fault);
  j.cueBallInHand = j.foul;
  return j;
}

wire::Value strike() { return std::vector<Vector3>{{40, 0, 0}, {0, 0, 0}}; }
wire::Value place() { return Vector3{-3, -0.5f, -0.24f}; }

// "to:code:from" per output, R for the referee, D for the daemon.
std::string describe(const Relay::Outs& outs) {
  std::string s;
  for (const auto& o : outs) {
    if (!s.empty()) s += ' ';
    s += (o.to == Relay::kReferee ? std::string("R") : std::to_string(o.to)) + ":" + std::to_string(o.code) + ":" +
         (o.from == Relay::kDaemon ? std::string("D") : std::to_string(o.from));
  }
  return s;
}

struct RefereedPlay : ::testing::Test {
  Relay relay;
  Relay::Outs last;
  std::string send(int seat, std::uint8_t code, wire::Value content = std::int32_t{1}) {
    last.clear();
    relay.event(seat, code, std::move(content), last);
    return describe(last);
  }
  std::string judge(const rules::Judgement& j, int next) {
    last.clear();
    relay.judged(j, next, last);
    return describe(last);
  }
  std::string win(const rules::Judgement& j, int winner) {
    last.clear();
    relay.won(j, winner, last);
    return describe(last);
  }
  // Seat 0 breaks and the referee has judged it.
  void struckAndJudged(const rules::Judgement& j, int next) {
    ASSERT_EQ(send(0, kStrike, strike()), "R:0:0 1:0:0");
    judge(j, next);
  }
};

TEST_F(RefereedPlay, AnHonestShotPassesAsSentOnceJudged) {
  EXPECT_EQ(send(0, kPlaced, place()), "R:15:0 1:15:0");
  EXPECT_EQ(send(0, kStrike, strike()), "R:0:0 1:0:0");
  // The stream waits for the judgement, then goes on in order.
  EXPECT_EQ(send(0, kShotSnapshot, std::vector<Vector3>(48)), "");
  EXPECT_EQ(send(0, kShotSnapshot, std::vector<Vector3>(48)), "");
  const auto j = judgement(true);
  EXPECT_EQ(judge(j, 0), "1:5:0 1:5:0");
  EXPECT_EQ(send(0, kBreak), "1:18:0");
  EXPECT_EQ(send(0, kFinal, Relay::snapshotOf(j)), "1:6:0");
  EXPECT_EQ(send(0, kKept, place()), "1:12:0");
  EXPECT_EQ(std::get<Vector3>(last[0].content), std::get<Vector3>(place()));
  EXPECT_EQ(relay.takeCorrection(), "");
  EXPECT_EQ(send(0, kStrike, strike()), "R:0:0 1:0:0") << "the turn was kept";
}

TEST_F(RefereedPlay, WhatIsNotTheSendersToSayIsDropped) {
  // Before the break, the other player may do nothing of the shooter's, nor claim the frame.
  for (std::uint8_t c : {kStrike, kPlaced, kPocket, kBehindLine, kPutDown, kInHand, kShotSnapshot, kFinal, kPassed,
                         kKept, kFault, kBreak, kWon, kLost, kGroups})
    EXPECT_EQ(send(1, c), "") << "code " << int(c);
  // Nor may the shooter say how a shot it has not played ended.
  for (std::uint8_t c : {kShotSnapshot, kFinal, kKept, kFault, kBreak, kWon, kLost, kGroups})
    EXPECT_EQ(send(0, c), "") << "code " << int(c);
}

TEST_F(RefereedPlay, AFinalSnapshotThatDisagreesIsTheReferees) {
  struct Case {
    const char* what;
    void (*lie)(std::vector<Vector3>&);
  };
  const Case cases[] = {
      {"a ball moved", [](std::vector<Vector3>& s) { s[3 * 3].x += 0.5f; }},
      {"a ball potted that was not", [](std::vector<Vector3>& s) { s[3 * 5].z = -1.5f; }},
      {"a potted ball back on the cloth", [](std::vector<Vector3>& s) { s[3 * 9].z = -0.24f; }},
      {"the cue ball elsewhere", [](std::vector<Vector3>& s) { s[0].y += 1; }},
      {"balls left moving",
       [](std::vector<Vector3>& s) {
         s[3 * 2 + 1] = {3, 0, 0};
       }},
      {"balls missing", [](std::vector<Vector3>& s) { s.resize(30); }},
  };
  for (const auto& c : cases) {
    relay = Relay();
    const auto j = judgement(true, {}, {9});
    struckAndJudged(j, 0);
    auto forged = Relay::snapshotOf(j);
    c.lie(forged);
    // The receiver gets the referee's, the shooter the daemon's correction.
    EXPECT_EQ(send(0, kFinal, forged), "1:6:0 0:6:D") << c.what;
    for (const auto& o : last) EXPECT_EQ(std::get<std::vector<Vector3>>(o.content), Relay::snapshotOf(j)) << c.what;
    EXPECT_NE(relay.takeCorrection(), "") << c.what;
    EXPECT_EQ(send(0, kFinal, forged), "") << "once per shot";
  }
  // Not content at all: the same.
  relay = Relay();
  struckAndJudged(judgement(true), 0);
  EXPECT_EQ(send(0, kFinal, std::int32_t{3}), "1:6:0 0:6:D");
}

TEST_F(RefereedPlay, TheHandOverAndItsFaultAreTheJudgements) {
  const auto foul = judgement(false, "Foul: the cue ball was potted");
  struckAndJudged(foul, 1);
  EXPECT_EQ(send(0, kFinal, Relay::snapshotOf(foul)), "1:6:0");
  EXPECT_EQ(send(0, kFault, std::string("Opponent fouled")), "") << "the fault text is the referee's";
  for (std::uint8_t c : {kStrike, kPlaced, kPocket, kInHand})
    EXPECT_EQ(send(1, c), "") << "the next shooter waits for the hand-over: code " << int(c);
  EXPECT_EQ(send(0, kKept, place()), "1:13:0 1:9:0") << "a foul passes the turn, whatever the shooter says";
  EXPECT_EQ(std::get<std::string>(last[0].content), foul.fault);
  EXPECT_EQ(send(0, kStrike, strike()), "") << "no longer its turn";
  EXPECT_EQ(send(1, kStrike, strike()), "R:0:1 0:0:1");

  // The other way: a shot that keeps the turn is not handed over.
  const auto kept = judgement(true);
  judge(kept, 1);
  EXPECT_EQ(send(1, kFinal, Relay::snapshotOf(kept)), "0:6:1");
  EXPECT_EQ(send(1, kPassed, place()), "0:12:1 1:9:0") << "and the shooter hears it plays on";
}

TEST_F(RefereedPlay, AnEndTheRefereeDidNotJudgeClosesTheShotAsJudged) {
  const auto j = judgement(false, {}, {3});
  struckAndJudged(j, 1);
  // "I won" instead of the final snapshot: the receiver gets the snapshot and the hand-over.
  EXPECT_EQ(send(0, kWon, std::monostate{}), "1:6:0 0:6:D 1:9:0");
  EXPECT_EQ(send(0, kLost, std::monostate{}), "");
  EXPECT_EQ(send(1, kStrike, strike()), "R:0:1 0:0:1");
}

TEST_F(RefereedPlay, TheResultIsTheReferees) {
  struct Case {
    int winner;
    std::uint8_t word;  // the shooter's last word
    const char* expected;
  };
  const Case cases[] = {
      {0, kWon, "1:19:0"},           // agreed: as sent
      {1, kLost, "1:20:0"},          // agreed: as sent
      {1, kWon, "1:20:0 0:19:1"},    // claims a win it lost: both told the loss
      {0, kLost, "1:19:0 0:20:1"},   // and the other way
      {1, kFinal, "1:20:0 0:19:1"},  // plays on after losing
      {0, kFinal, "1:19:0 0:20:1"},  // plays on after winning
  };
  for (const auto& c : cases) {
    relay = Relay();
    ASSERT_EQ(send(0, kStrike, strike()), "R:0:0 1:0:0");
    EXPECT_EQ(send(0, kShotSnapshot, std::vector<Vector3>(48)), "");
    EXPECT_EQ(win(judgement(false), c.winner), "1:5:0");
    EXPECT_TRUE(relay.decided());
    const wire::Value content =
        c.word == kFinal ? wire::Value(Relay::snapshotOf(judgement(false))) : wire::Value(std::monostate{});
    EXPECT_EQ(send(0, c.word, content), c.expected) << "winner " << c.winner << " word " << int(c.word);
    // Nothing plays after the result.
    for (std::uint8_t code : {kStrike, kWon, kLost, kFinal, kPassed})
      for (int seat : {0, 1}) EXPECT_EQ(send(seat, code), "") << "code " << int(code);
  }
}

TEST_F(RefereedPlay, ATurnThatRanOutPassesToTheOther) {
  EXPECT_EQ(send(1, kPassed, place()), "") << "not its turn to lose";
  EXPECT_EQ(send(0, kPassed, place()), "R:9:0 1:9:0");
  EXPECT_EQ(send(0, kStrike, strike()), "");
  EXPECT_EQ(send(1, kStrike, strike()), "R:0:1 0:0:1");
}

// A striker whose link went owes the other player the shot's end: it comes as the referee judged
// it, at once or as soon as the judgement is in, and the other plays on.
TEST_F(RefereedPlay, AnAwayStrikersShotEndsAsJudged) {
  enum class When { Judging, Judged, SnapshotSent, Won };
  struct Case {
    const char* name;
    When when;
    rules::Judgement j;
    int next;            // who strikes next, or for Won who won
    const char* atAway;  // what going away sends
    const char* after;   // what the judgement then sends
  };
  const Case cases[] = {
      {"while its shot is judged", When::Judging, judgement(false), 1, "", "1:5:0 1:6:0 0:6:D 1:9:0"},
      {"while a kept turn is judged", When::Judging, judgement(true), 0, "", "1:5:0 1:6:0 0:6:D 1:12:0"},
      {"judged, its snapshot owed", When::Judged, judgement(false), 1, "1:6:0 0:6:D 1:9:0", ""},
      {"judged a foul", When::Judged, judgement(false, "Foul"), 1, "1:6:0 0:6:D 1:13:0 1:9:0", ""},
      {"its snapshot sent, the hand-over owed", When::SnapshotSent, judgement(false), 1, "1:9:0", ""},
      {"its shot won the frame", When::Won, judgement(false), 0, "1:19:0", ""},
      {"its shot lost the frame", When::Won, judgement(false), 1, "1:20:0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    relay = Relay();
    ASSERT_EQ(send(0, kStrike, strike()), "R:0:0 1:0:0");
    std::string after;
    if (c.when == When::Judging) {
      EXPECT_EQ(send(0, kShotSnapshot, std::vector<Vector3>(48)), "");
      last.clear();
      relay.away(0, last);
      EXPECT_EQ(describe(last), c.atAway);
      after = judge(c.j, c.next);
    } else {
      if (c.when == When::Won)
        win(c.j, c.next);
      else
        judge(c.j, c.next);
      if (c.when == When::SnapshotSent) {
        EXPECT_EQ(send(0, kFinal, Relay::snapshotOf(c.j)), "1:6:0");
      }
      last.clear();
      relay.away(0, last);
      EXPECT_EQ(describe(last), c.atAway);
    }
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(send(0, kFinal, Relay::snapshotOf(c.j)), "") << "closed once";
    if (c.when != When::Won && !c.j.turnKept) {
      EXPECT_EQ(send(1, kStrike, strike()), "R:0:1 0:0:1");
    }
  }
}

// The other seat going away closes nothing of the striker's; one that is back owes its shot again.
TEST_F(RefereedPlay, AnAwaySeatThatDidNotStrikeOrIsBackClosesNothing) {
  last.clear();
  relay.away(1, last);
  EXPECT_EQ(describe(last), "");
  const auto j = judgement(false);
  struckAndJudged(j, 1);
  EXPECT_EQ(describe(last), "");
  EXPECT_EQ(send(0, kFinal, Relay::snapshotOf(j)), "1:6:0");
  EXPECT_EQ(send(0, kPassed, place()), "1:9:0");
  relay.back(1);
  relay.away(0, last);
  relay.back(0);
  EXPECT_EQ(send(1, kStrike, strike()), "R:0:1 0:0:1");
  EXPECT_EQ(judge(j, 0), "") << "the striker is back: its own word closes the shot";
  EXPECT_EQ(send(1, kFinal, Relay::snapshotOf(j)), "0:6:1");
}

TEST_F(RefereedPlay, AShotItsStrikerNeverClosesIsClosedAsJudgedWhenAsked) {
  EXPECT_FALSE(relay.owesWord());
  ASSERT_EQ(send(0, kStrike, strike()), "R:0:0 1:0:0");
  EXPECT_EQ(relay.strikes(), 1u);
  last.clear();
  relay.closeOwed(last);
  EXPECT_EQ(describe(last), "") << "nothing before the judgement";
  judge(judgement(false, "Foul"), 1);
  EXPECT_TRUE(relay.owesWord());
  last.clear();
  relay.closeOwed(last);
  EXPECT_EQ(describe(last), "1:6:0 0:6:D 1:13:0 1:9:0");
  EXPECT_FALSE(relay.owesWord());
  EXPECT_EQ(send(1, kStrike, strike()), "R:0:1 0:0:1");
  // A frame-ending shot never closed: the result as judged.
  win(judgement(false), 0);
  last.clear();
  relay.closeOwed(last);
  EXPECT_EQ(describe(last), "0:20:1");
  EXPECT_FALSE(relay.owesWord());
}

TEST(RefereedRelay, EventsPastWhatAShotHoldsStopTheHoldingAndGoOnAsSent) {
  Relay relay(3);
  Relay::Outs out;
  relay.event(0, kStrike, strike(), out);
  for (int i = 0; i < 3; ++i) relay.event(0, kShotSnapshot, std::vector<Vector3>(48), out);
  EXPECT_FALSE(relay.holding());
  out.clear();
  relay.release(out);
  EXPECT_EQ(describe(out), "1:5:0 1:5:0 1:5:0");
}

TEST(RefereedRelay, TheRefereesSnapshotReadsAsItsJudgementOnTheGamesTerms) {
  for (const auto& j : {judgement(true), judgement(false, "Foul", {0, 4, 12})}) {
    const auto s = Relay::snapshotOf(j);
    ASSERT_EQ(s.size(), 3u * rules::kBallCount);
    EXPECT_EQ(Relay::disagreement(s, j), "");
    for (std::size_t n = 1; n < rules::kBallCount; ++n)
      EXPECT_EQ(std::abs(s[3 * n].z + 0.24f) < 1e-4f, !j.potted[n]) << "ball " << n;
  }
  // A potted ball whose judged place is on the cloth still reads as potted.
  auto j = judgement(true, {}, {7});
  j.positions[7].z = -0.24f;
  EXPECT_LT(Relay::snapshotOf(j)[3 * 7].z, -0.5f);
}

}  // namespace
}  // namespace rl::server
