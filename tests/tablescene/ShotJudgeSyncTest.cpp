// The shot judge against the table, shot by shot: whole offline bot frames, and after every shot
// the judge, given the table as it lay at the strike and the strike as the room's event carries
// it, must leave the balls where the table left them, bit for bit, and judge the shot as the
// table's rules did. A few frames here; `bench_bot --judge` plays hundreds.
#include <sstream>

#include "TableFixture.h"
#include "table/JudgeWatch.h"

namespace rl::testing {
namespace {

TEST_F(TableTest, TheJudgeGivenTheStrikeLeavesEveryShotAsTheTableDid) {
  // Racks whose frames pot the cue ball, foul on the first contact and assign groups on the break.
  constexpr uint32_t kFrames = 4;
  JudgeWatch watch;
  std::vector<std::string> differences;
  for (uint32_t seed = 1; seed <= kFrames; ++seed) {
    auto& t = scenes::tableSettings();
    t.bots = true;
    t.table.rackSeed = seed;
    scenes::startOfflineFrame(engine);
    frames(2);
    const size_t before = watch.differences.size();
    watch.attach(cc());
    ASSERT_TRUE(runUntil([&] { return cc().resultShown; }, 60 * 60 * 40)) << "rack " << seed;
    watch.finish();
    for (size_t i = before; i < watch.differences.size(); ++i)
      differences.push_back("rack " + std::to_string(seed) + " " + watch.differences[i]);
    engine.loadScene("Menu");
    frames(1);
    t.bots = false;
  }
  std::ostringstream report;
  for (size_t i = 0; i < differences.size() && i < 20; ++i) report << differences[i] << "\n";
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences in " << watch.compared << " shots:\n"
                                   << report.str();
  // The frames covered what the judge decides: pots, fouls, and every shot judged by the table.
  EXPECT_GT(watch.compared, 50);
  EXPECT_GT(watch.pots, 30);
  EXPECT_GT(watch.fouls, 15);
  EXPECT_EQ(watch.unjudged, 0);
}

}  // namespace
}  // namespace rl::testing
