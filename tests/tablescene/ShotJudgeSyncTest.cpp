// The shot judge against the table, shot by shot: whole offline bot frames, and after every shot
// the judge, given the table as it lay at the strike and the strike as the room's event carries
// it, must leave the balls where the table left them, bit for bit, and judge the shot as the
// table's rules did.
#include <cstring>
#include <optional>
#include <sstream>

#include "TableFixture.h"
#include "platform/engine/Animation.h"
#include "rules/ShotJudge.h"
#include "table/BallBodies.h"

namespace rl::testing {
namespace {

bool sameBits(Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string str(Vector3 v) {
  std::ostringstream o;
  o.precision(9);
  o << v.x << "," << v.y << "," << v.z;
  return o.str();
}

// The table as the room carries it at a strike: the snapshot's positions, the pots, the groups.
rules::TableState tableAtStrike(const GameSession& g) {
  const FrameState& f = frameOf(g);
  rules::TableState t;
  const auto& balls = sceneObjects().balls;
  for (size_t i = 0; i < rules::kBallCount && i < balls.size(); ++i) {
    t.positions[i] = balls[i]->getComponent<rigidbody::Rigidbody>()->position();
    t.potted[i] = i > 0 && balls[i]->getComponent<LockZPosition>()->potted;
  }
  t.groupsAssigned = f.playersHaveTypes;
  t.shooterOwnsSolids = f.ownSolids;
  t.breakShot = !f.ballsStruck;
  t.calledPocket = f.calledPocketID;
  t.callPocketBlack = f.callPocketBlack;
  t.callPocketAll = f.callPocketAll;
  t.offline = g.match.offlineMode;
  return t;
}

struct Judged {
  rules::Judgement judgement;
  int shooter = 1;
  int judgedBefore = 0;
  int shot = 0;
};

TEST_F(TableTest, TheJudgeGivenTheStrikeLeavesEveryShotAsTheTableDid) {
  constexpr uint32_t kFrames = 50;
  std::vector<std::string> differences;
  int shots = 0, compared = 0, timedOut = 0, pots = 0, fouls = 0;
  for (uint32_t seed = 1; seed <= kFrames; ++seed) {
    auto& t = scenes::tableSettings();
    t.bots = true;
    t.table.rackSeed = seed;
    scenes::startOfflineFrame(engine);
    frames(2);
    GameSession& g = gm();
    std::optional<Judged> pending;
    int shot = 0;
    auto differ = [&](const Judged& p, const std::string& what) {
      differences.push_back("rack " + std::to_string(seed) + " shot " + std::to_string(p.shot) + ": " + what);
    };
    // The judgement of the last shot against the table as it is now, before anything of the next.
    auto compare = [&](const Judged& p, bool frameOver) {
      const rules::Judgement& j = p.judgement;
      if (cc().shotsJudged != p.judgedBefore + 1) {
        ++timedOut;  // the table ran out of time on it and passed the turn unjudged
        return;
      }
      ++compared;
      pots += static_cast<int>(j.pottedThisShot.size());
      fouls += j.foul ? 1 : 0;
      const FrameState& f = frameOf(g);
      const auto& balls = sceneObjects().balls;
      for (size_t n = 1; n < rules::kBallCount; ++n)
        if (balls[n]->getComponent<LockZPosition>()->potted != j.potted[n])
          differ(p, "ball " + std::to_string(n) +
                        (j.potted[n] ? " potted by the judge only" : " potted on the table only"));
      for (size_t n = 0; n < rules::kBallCount; ++n) {
        if (j.potted[n] || (n == 0 && (j.cueBallInHand || frameOver))) continue;  // in hand: the bot moves it
        const Vector3 at = balls[n]->getComponent<rigidbody::Rigidbody>()->position();
        if (!sameBits(at, j.positions[n]))
          differ(p, "ball " + std::to_string(n) + " at " + str(at) + ", judged " + str(j.positions[n]));
      }
      if (cc().lastJudgedFault != j.fault) differ(p, "fault '" + cc().lastJudgedFault + "', judged '" + j.fault + "'");
      if (f.playersHaveTypes != j.groupsAssigned) differ(p, "groups assigned differ");
      const bool shooterSolids = p.shooter == 1 ? f.offlinePlayer1OwnSolid : !f.offlinePlayer1OwnSolid;
      if (j.groupsAssigned && shooterSolids != j.shooterOwnsSolids) differ(p, "the shooter's group differs");
      if (frameOver) {
        const auto result = cc().shooterWon ? rules::FrameResult::ShooterWon : rules::FrameResult::ShooterLost;
        if (j.result != result) differ(p, "the result differs");
      } else {
        if (j.result != rules::FrameResult::None) differ(p, "judged a result the table did not");
        if ((f.offlinePlayerTurn == p.shooter) != j.turnKept) differ(p, "the turn differs");
      }
    };
    cc().struck = [&](const match::Strike& s) {
      if (pending) compare(*pending, false);
      ++shot;
      ++shots;
      pending = Judged{rules::judgeShot(tableAtStrike(g), {s.impulse, s.at}), frameOf(g).offlinePlayerTurn,
                       cc().shotsJudged, shot};
    };
    ASSERT_TRUE(runUntil([&] { return cc().resultShown; }, 60 * 60 * 40)) << "rack " << seed;
    ASSERT_TRUE(pending.has_value());
    compare(*pending, true);
    engine.loadScene("Menu");
    frames(1);
    t.bots = false;
  }
  std::ostringstream report;
  for (size_t i = 0; i < differences.size() && i < 20; ++i) report << differences[i] << "\n";
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences in " << compared << " shots:\n"
                                   << report.str();
  // The frames must have covered what the judge decides: pots, fouls and every shot judged.
  EXPECT_GT(pots, 100);
  EXPECT_GT(fouls, 20);
  EXPECT_EQ(timedOut, 0);
  std::printf("judge sync: %u frames, %d shots, %d compared, %d pots, %d fouls, %zu differences\n", kFrames, shots,
              compared, pots, fouls, differences.size());
}

}  // namespace
}  // namespace rl::testing
