// The referee, shot by shot: each case is a small fixture of the frame so far, the pots and
// contacts of one shot in order, and what the judgement must decide.
#include <gtest/gtest.h>

#include <sstream>

#include "state/StaticStrings.h"
#include "table/EightBallRules.h"
#include "table/FrameState.h"

namespace rl {
namespace {

// Stands in for the game around the rules: calls append a short text to `log` in the order they
// arrive, so a test can compare the whole sequence at once. The two empty overrides leave no
// trace, so expected effects never mention them.
struct LogHost : RuleHost {
  // Borrowed, not owned; it must be set before the rules run, because showPottedBalls dereferences
  // it.
  GameSession* gm = nullptr;
  std::vector<std::string> log;
  void hideAllControllers() override { log.push_back("hide"); }
  void playTableSound(int i) override { log.push_back("sound " + std::to_string(i)); }
  void showResultBanner(bool win) override { log.push_back(win ? "banner win" : "banner lose"); }
  void showPottedBalls(bool ownSolid) override {
    // Online, showing the groups also stores the player's own one in the frame. Offline the flag
    // is left alone, so the group displayed may differ from ownSolids, as when player 2 pots
    // Ball2: ownSolids is true while stripes are displayed.
    if (!gm->match.offlineMode) frameOf(*gm).ownSolids = ownSolid;
    log.push_back(ownSolid ? "display solids" : "display stripes");
  }
  void respotCueBall(bool centre) override { log.push_back(centre ? "respot centre" : "respot head"); }
  void markOpponentBallsStopped() override {}
  // The argument is dropped, so the log cannot tell the two kinds of turn start apart.
  void startMyTurn(bool) override { log.push_back("my turn"); }
  void startOpponentTurn() override { log.push_back("opponent turn"); }
  void raiseBreakPlayed() override {}
  void raiseFrameWon() override { log.push_back("ev19"); }
  void raiseFrameLost() override { log.push_back("ev20"); }
  void raiseGroups(bool solids) override { log.push_back(solids ? "ev21 solids" : "ev21 stripes"); }
};

// Frame so far: "open" (groups unassigned, break played), "break" (nothing played yet),
// "solids N" / "stripes N" (own group with N of it down), plus "black" / "all" pocket-call rules.
struct Case {
  const char* name;
  // Words read by setUp; "offline" is accepted as well and may stand before the others.
  const char* frame;
  const char* shot;  // "hit A B" contact, "pot BALL POCKET" pocket entry; ';' separated
  // Compared exactly; empty means that no fault message may be left.
  const char* message;
  // Also true when the turn merely passes without a message, as after a break with four cushions
  // and no pot. Not compared once the frame is won or lost.
  bool fault;
  // Empty means that the host must receive no logged call at all.
  const char* effects;  // the host calls, '|' separated, in order
};

// Brings a session to the state a frame text describes. Tests reuse one session for many cases, so
// whatever a case depends on has to be put back here, or the previous case would leak into it.
void setUp(GameSession& gm, const std::string& frame) {
  resetAllData(gm);
  // From here on the defaults override whatever resetAllData left, and the words of the frame text
  // then override the defaults.
  gm.match.offlineMode = false;
  frameOf(gm).playersHaveTypes = false;
  frameOf(gm).ownSolids = false;
  gm.match.iWon = gm.match.iLost = false;
  frameOf(gm).callPocketBlack = frameOf(gm).callPocketAll = false;
  // Pot2 is therefore the called pocket in every case: with "solids 7 black", the 8 wins in Pot2
  // and loses in Pot5. It matters only when "black" or "all" turns calling on.
  frameOf(gm).calledPocketID = 2;
  // Any text without "break" describes a frame whose break has already been played.
  frameOf(gm).ballsStruck = frame.find("break") == std::string::npos;
  std::istringstream in(frame);
  std::string word;
  while (in >> word) {
    if (word == "solids" || word == "stripes") {
      int n;
      in >> n;
      // The number was consumed with its word, so "solids 7 black" gives ownSolids true,
      // solidsPotted 7 and then callPocketBlack. The other group's count is not touched.
      frameOf(gm).playersHaveTypes = true;
      frameOf(gm).ownSolids = word == "solids";
      (frameOf(gm).ownSolids ? frameOf(gm).solidsPotted : frameOf(gm).stripesPotted) = n;
    }
    if (word == "black") frameOf(gm).callPocketBlack = true;
    if (word == "all") frameOf(gm).callPocketAll = true;
    if (word == "offline") gm.match.offlineMode = true;
  }
}

// Feeds one shot's events to the rules in written order without judging them; the caller runs
// checkShot afterwards. Order matters: a wrong first contact before the cue ball drops ends with
// the cue ball message, the reverse order with the contact message.
void play(GameSession& gm, const std::string& shot) {
  std::istringstream in(shot);
  std::string part;
  while (std::getline(in, part, ';')) {
    std::istringstream p(part);
    std::string kind, a, b;
    p >> kind >> a >> b;
    // The final true, here and for the pot below, records the shot as the shooter's device does,
    // including first contact and valid pots; the watcher's tests pass false.
    if (kind == "hit") rules::applyContact(gm, a, b, true);
    if (kind == "pot") rules::applyPocketEntry(gm, a, b, false, true);
  }
}

// Puts the separator before each entry but the first, so {"sound 2", "opponent turn"} becomes
// "sound 2|opponent turn" and an empty log becomes "".
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (auto& s : v) out += (out.empty() ? "" : "|") + s;
  return out;
}

// A cushion-reaching shot after contact, so only the rule under test decides.
const Case kCases[] = {
    {"break, three cushions, nothing potted", "break",
     "hit WhiteBall Ball1;hit Ball1 bumper;hit Ball2 bumper;hit Ball3 bumper", "Invalid Strike", true,
     "respot head|sound 2|opponent turn"},
    {"break, four cushions, nothing potted", "break",
     "hit WhiteBall Ball1;hit Ball1 bumper;hit Ball2 bumper;hit Ball3 bumper;hit Ball4 bumper", "", true,
     "opponent turn"},
    {"break, a pot keeps the table open and the turn", "break", "hit WhiteBall Ball1;pot Ball9 Pot1", "", false,
     "display stripes|ev21 solids|my turn"},
    {"open table, the 8 down loses", "open", "hit WhiteBall Ball8;pot Ball8 Pot3", "", false,
     "hide|sound 3|banner lose|ev20"},
    {"open table, only solids assigns solids", "open", "hit WhiteBall Ball2;pot Ball2 Pot1;pot Ball4 Pot6", "", false,
     "display solids|ev21 stripes|my turn"},
    {"open table, one of each assigns nothing and continues", "open",
     "hit WhiteBall Ball2;pot Ball2 Pot1;pot Ball12 Pot6", "", false, "my turn"},
    {"solids, first contact with the 8", "solids 3", "hit WhiteBall Ball8;hit Ball8 bumper",
     "You failed to hit solid ball", true, "sound 2|opponent turn"},
    {"stripes, first contact with the 8", "stripes 3", "hit WhiteBall Ball8;hit Ball8 bumper",
     "You failed to hit striped ball", true, "sound 2|opponent turn"},
    {"group down, first contact with a group ball", "solids 7", "hit WhiteBall Ball3;hit Ball3 bumper",
     "You failed to hit 8 ball", true, "sound 2|opponent turn"},
    {"group down, the 8 with the cue ball loses", "solids 7", "hit WhiteBall Ball8;pot Ball8 Pot4;pot WhiteBall Pot5",
     "You poted cue ball", true, "hide|sound 3|banner lose|ev20"},
    {"group down, the 8 legally wins", "stripes 7", "hit WhiteBall Ball8;pot Ball8 Pot4", "", false,
     "hide|sound 3|banner win|ev19"},
    {"called black into the called pocket wins", "solids 7 black", "hit WhiteBall Ball8;pot Ball8 Pot2", "", false,
     "hide|sound 3|banner win|ev19"},
    {"called black into another pocket loses", "solids 7 black", "hit WhiteBall Ball8;pot Ball8 Pot5", "", false,
     "hide|sound 3|banner lose|ev20"},
    {"the 8 before the group is down loses", "solids 5", "hit WhiteBall Ball3;pot Ball8 Pot2", "", false,
     "hide|sound 3|banner lose|ev20"},
    {"call all: own ball into an uncalled pocket does not keep the turn", "stripes 2 all",
     "hit WhiteBall Ball10;pot Ball10 Pot6", "", true, "opponent turn"},
    {"call all: own ball into the called pocket keeps it", "stripes 2 all", "hit WhiteBall Ball10;pot Ball10 Pot2", "",
     false, "my turn"},
    {"cue ball potted alone", "solids 2", "hit WhiteBall Ball3;hit Ball3 bumper;pot WhiteBall Pot1",
     "You poted cue ball", true, "respot centre|sound 2|opponent turn"},
    {"no cushion after the first contact", "solids 2", "hit WhiteBall Ball3",
     "No balls hit the ray after first contact", true, "sound 2|opponent turn"},
    {"no contact at all", "solids 2", "hit WhiteBall bumper", "Cue ball didn't strike another ball", true,
     "sound 2|opponent turn"},
    {"wrong first contact then the cue ball drops: the later message wins", "solids 2",
     "hit WhiteBall Ball11;hit Ball11 bumper;pot WhiteBall Pot3", "You poted cue ball", true,
     "respot centre|sound 2|opponent turn"},
    {"a cue-ball drop then a wrong ball: the contact overwrites", "solids 2",
     "pot WhiteBall Pot3;hit WhiteBall Ball11;hit Ball11 bumper", "You failed to hit solid ball", true,
     "sound 2|opponent turn"},
    {"an unreadable ball tag is not counted", "open", "hit WhiteBall Ball2;pot BallX Pot1;hit Ball2 bumper", "", true,
     "opponent turn"},
    {"offline: a clean miss passes the turn without a message", "offline solids 1",
     "hit WhiteBall Ball2;hit Ball2 bumper", "", true, ""},
};

TEST(EightBallRules, JudgesEachShotAsTheRulesSay) {
  GameSession gm;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setUp(gm, c.frame);
    // A new host for each case starts with an empty log, while the session is shared and relies on
    // setUp.
    LogHost host;
    host.gm = &gm;
    play(gm, c.shot);
    rules::checkShot(gm, host);
    EXPECT_EQ(frameOf(gm).faultMessage, c.message);
    // A finished frame has no next turn for the fault flag to decide, so its value in the table is
    // not checked there.
    if (!gm.match.iWon && !gm.match.iLost) {
      EXPECT_EQ(frameOf(gm).wasFault, c.fault);
    }
    // Comparing the joined text catches a missing, an extra and a reordered call alike.
    EXPECT_EQ(joined(host.log), c.effects);
    // The end-of-frame screen pays on these flags: they must say what the banner says.
    const std::string effects = c.effects;
    if (effects.find("banner") != std::string::npos) {
      const bool won = effects.find("banner win") != std::string::npos;
      EXPECT_EQ(gm.match.iWon, won);
      EXPECT_EQ(gm.match.iLost, !won);
    }
  }
}

TEST(EightBallRules, CountsAndGroupsFollowThePotsOnEitherDevice) {
  GameSession gm;
  setUp(gm, "open");
  // The watcher records kinds and counts but not valid pots or the first contact.
  rules::applyContact(gm, "WhiteBall", "Ball3", false);
  // The same contact reported with true would have made Ball3 the first ball touched.
  EXPECT_FALSE(frameOf(gm).firstBallTouched);
  EXPECT_EQ(rules::applyPocketEntry(gm, "Ball3", "Pot1", false, false), rules::PocketEntry::ObjectBall);
  EXPECT_FALSE(frameOf(gm).validPot);
  EXPECT_EQ(frameOf(gm).solidsPotted, 1);
  // The same ball and pocket as above, with only the fourth argument changed to true: the entry is
  // refused and must not count the ball twice.
  EXPECT_EQ(rules::applyPocketEntry(gm, "Ball3", "Pot1", true, false), rules::PocketEntry::Ignored);
  EXPECT_EQ(rules::applyPocketEntry(gm, "Ball9", "Rail", false, false), rules::PocketEntry::Ignored);
  // Neither refused entry moved a count: Ball3 is counted once, and Ball9 at "Rail" not at all.
  EXPECT_EQ(frameOf(gm).solidsPotted, 1);
  EXPECT_EQ(frameOf(gm).stripesPotted, 0);
  EXPECT_EQ(frameOf(gm).ballTouchedBand, 1);  // the pocket entry counted like a cushion

  // Event 21 on the watcher gives it the group the shooter named.
  LogHost host;
  host.gm = &gm;
  // The last argument names the group to take. It is false here, so stripes are taken although the
  // only ball counted is a solid.
  rules::checkBallsTypes(gm, host, false, false, false);
  EXPECT_TRUE(frameOf(gm).playersHaveTypes);
  EXPECT_FALSE(frameOf(gm).ownSolids);
  // setUp already left ownSolids false, so this log entry is what shows that stripes were really
  // chosen.
  EXPECT_EQ(joined(host.log), "display stripes");
}

TEST(EightBallRules, TheWatcherTakesTheGroupsTheShooterNamesEvenBeforeItsReplayCountsThePot) {
  GameSession gm;
  setUp(gm, "open");
  // The replay's drop waits for the shooter's next snapshot, which comes after event 21: nothing
  // of the shot is counted here yet, and the groups must still be taken.
  LogHost host;
  host.gm = &gm;
  rules::checkBallsTypes(gm, host, false, false, true);
  EXPECT_TRUE(frameOf(gm).playersHaveTypes);
  EXPECT_TRUE(frameOf(gm).ownSolids);
  EXPECT_EQ(joined(host.log), "display solids");
  // Groups never change once taken.
  rules::checkBallsTypes(gm, host, false, false, false);
  EXPECT_TRUE(frameOf(gm).ownSolids);
  // The log still holds a single entry, so the second call did not even refresh the display.
  EXPECT_EQ(joined(host.log), "display solids");
}

// Offline, the potted ball's group goes to whoever is at the table and the other player gets the
// other one. With player 2 at the table, Ball2 makes player 1 stripes and Ball12 makes player 1
// solids.
TEST(EightBallRules, OfflineGroupsGoToThePlayerAtTheTable) {
  GameSession gm;
  struct C {
    int turn;
    const char* ball;
    bool p1Solid;
    // Follows the group of the potted ball, whichever player potted it.
    bool ownSolids;
    // Matches player 1's group in all four cases, not the group of the player at the table.
    const char* display;
  };
  for (C c : {C{1, "Ball2", true, true, "display solids"}, C{2, "Ball2", false, true, "display stripes"},
              C{1, "Ball12", false, false, "display stripes"}, C{2, "Ball12", true, false, "display solids"}}) {
    SCOPED_TRACE(std::to_string(c.turn) + c.ball);
    setUp(gm, "offline open");
    // Set after setUp, which resets the session.
    frameOf(gm).offlinePlayerTurn = c.turn;
    LogHost host;
    host.gm = &gm;
    play(gm, std::string("hit WhiteBall ") + c.ball + ";pot " + c.ball + " Pot1");
    rules::checkShot(gm, host);
    EXPECT_EQ(frameOf(gm).offlinePlayer1OwnSolid, c.p1Solid);
    EXPECT_EQ(frameOf(gm).ownSolids, c.ownSolids);
    // The display is the only call expected: offline, neither turn call reaches the host even
    // though the pot was legal.
    EXPECT_EQ(joined(host.log), c.display);
    EXPECT_FALSE(frameOf(gm).wasFault);
  }
}

TEST(EightBallRules, RespotMovesTowardsMinusXUntilClear) {
  struct C {
    // Picks the starting x: 0 for the centre, -2.9 for the head.
    bool centre;
    std::vector<Vector3> balls;
    float x;
  };
  // In the third case x = -0.2 would be only 0.3 from the ball, while -0.3 is 0.4 away. In the
  // last, -3.3 clears the first ball but lies 0.1 from the second; -3.8 clears all three.
  const C cases[] = {
      {true, {}, 0.0f},
      {false, {{5, 0, 0}}, -2.9f},
      {true, {{0.1f, -0.69f, 0}}, -0.3f},  // 0.38 clear of x = 0.1
      // A ball met after moving sends the scan back to the first ball.
      {false, {{-2.9f, -0.69f, 0}, {-3.4f, -0.69f, 0}, {-3.0f, -0.5f, 0}}, -3.8f},
  };
  for (const C& c : cases) {
    Vector3 p = rules::respotPosition(c.centre, c.balls);
    EXPECT_NEAR(p.x, c.x, 1e-4);
    EXPECT_FLOAT_EQ(p.y, -0.69f);
    // Measured in the plane of the table, ignoring z: centres 0.38 apart, one ball diameter, just
    // touch.
    for (auto& b : c.balls) EXPECT_GE((b.xy() - p.xy()).magnitude(), 0.38f);
  }
}

}  // namespace
}  // namespace rl
