// The break as the game racks and strikes it, over many seeds: how many balls drop, where, and
// how often the cue ball follows them, for the weakest and the strongest cue of the shop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "platform/physics/Table.h"
#include "platform/physics/World.h"
#include "rules/RackLayout.h"

namespace rl {
namespace {

using physics::Contact;
using physics::EventKind;
using physics::TableGeometry;
using physics::Vec3;

constexpr double kPi = 3.14159265358979323846;
// A sanitizer build runs the same breaks far slower: fewer of them there, judged with bounds
// widened by about two of that small sample's standard errors.
#ifdef NDEBUG
constexpr int kBreaks = 1000;
constexpr double kSlack = 0;
#else
constexpr int kBreaks = 100;
constexpr double kSlack = 1;
#endif

// The rack the owner's scene makes for a seed.
std::array<Vector3, 15> sceneRack(unsigned seed, const TableGeometry& g) {
  std::mt19937 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(rng); };
  return rack::rackPositions(g.footSpot.toFloat(), 0.19f, uniform);
}

// The table controller's full pull with cue power `cuePower`, as a break.
double breakImpulse(int cuePower) {
  return 50.0f * (0.03f + 0.001f * static_cast<float>(cuePower + 1)) * rack::kBreakStrength;
}

struct Figures {
  double potted = 0, twoOrMore = 0, scratches = 0, cushionBalls = 0;
  std::array<int, 16> byBall{};
  std::array<int, 7> byPocket{};
  int pots = 0;
  double worstBallShare() const { return pots ? *std::max_element(byBall.begin(), byBall.end()) / double(pots) : 0; }
  double worstPocketShare() const {
    return pots ? *std::max_element(byPocket.begin(), byPocket.end()) / double(pots) : 0;
  }
};

// Breaks from the break spots at the apex, one side and then the other, the player's own small
// error on each: the aim turned by up to half a degree and the tip up to a twentieth of the
// radius off the centre.
Figures breaks(int cuePower, unsigned firstSeed) {
  const TableGeometry geometry;
  std::mt19937_64 player(firstSeed);
  std::uniform_real_distribution<double> unit(-1, 1);
  Figures f;
  for (int i = 0; i < kBreaks; ++i) {
    physics::World world;
    physics::Table table = physics::buildStandardTable(world, geometry);
    const TableGeometry& g = table.geometry;
    std::array<Vec3, 15> rack{};
    const auto made = sceneRack(firstSeed + static_cast<unsigned>(i), g);
    for (size_t k = 0; k < 15; ++k) rack[k] = {made[k].x, made[k].y, made[k].z};
    const int side = i % 2 == 0 ? 1 : -1;
    const Vec3 from(rack::breakSpot(g.headSpot.toFloat(), side)), at(rack::breakAim(g.footSpot.toFloat(), side));
    auto ids = physics::addBalls(world, g, from, rack);
    const Vec3 d = (at - from).normalized();
    const double a = 0.5 * unit(player) * kPi / 180;
    const Vec3 dir{d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a), 0};
    const Vec3 tip =
        Vec3{-dir.y, dir.x, 0} * (0.05 * g.ballRadius * unit(player)) + Vec3{0, 0, 0.05 * g.ballRadius * unit(player)};
    world.applyImpulseAtPoint(ids[0], dir * breakImpulse(cuePower), world.position(ids[0]) + tip);
    std::set<std::uint32_t> cushioned;
    int potted = 0;
    for (int tick = 0; tick < 320 * 20; ++tick) {
      world.step();
      for (const Contact& c : world.notifications()) {
        if (c.kind == EventKind::CollisionBegin && c.b.tag == "bumper" && c.a.tag != "WhiteBall")
          cushioned.insert(c.a.id.index);
        if (c.kind != EventKind::TriggerEnter || !c.a.tag.starts_with("Pot")) continue;
        world.setEnabled(c.b.id.index, false);
        if (c.b.tag == "WhiteBall") {
          f.scratches += 1;
          continue;
        }
        ++potted, ++f.pots;
        ++f.byBall[static_cast<size_t>(std::stoi(std::string(c.b.tag.substr(4))))];
        ++f.byPocket[static_cast<size_t>(c.a.tag.back() - '0')];
      }
      bool rest = true;
      for (auto id : ids)
        rest = rest && (!world.enabled(id) || (world.velocity(id) == Vec3{} && world.angularVelocity(id) == Vec3{}));
      if (rest) break;
    }
    f.potted += potted;
    f.twoOrMore += potted >= 2;
    f.cushionBalls += static_cast<double>(cushioned.size());
  }
  f.potted /= kBreaks, f.twoOrMore /= kBreaks, f.scratches /= kBreaks, f.cushionBalls /= kBreaks;
  std::printf(
      "cue power %d: %.2f potted, %.1f%% two or more, %.1f%% scratches, %.2f balls to a cushion, "
      "worst ball %.0f%%, worst pocket %.0f%% of %d pots\n",
      cuePower, f.potted, 100 * f.twoOrMore, 100 * f.scratches, f.cushionBalls, 100 * f.worstBallShare(),
      100 * f.worstPocketShare(), f.pots);
  return f;
}

// A perfectly touching rack breaks alike whatever the seed and pots under a tenth of a ball a
// break, both back corner balls stopping at the end cushion short of the pockets. The jittered
// rack, struck as a break from either side, pots about a ball a break and two or more on a
// quarter of them, spread over the pockets and the balls; most balls reach a cushion, and the
// cue ball stays up on at least 92% of the breaks.
TEST(Break, SeededRacksVaryAndPot) {
  for (int cuePower : {0, 5}) {  // the shop's weakest and strongest cue
    SCOPED_TRACE(cuePower);
    const Figures f = breaks(cuePower, 1);
    EXPECT_GE(f.potted, 0.9 - 0.2 * kSlack);
    EXPECT_LE(f.potted, 1.5 + 0.2 * kSlack);
    EXPECT_GE(f.twoOrMore, 0.05);
    EXPECT_LE(f.scratches, 0.08 + 0.05 * kSlack);
    EXPECT_GE(f.cushionBalls, 8.0 - 0.5 * kSlack);
    EXPECT_LE(f.worstBallShare(), 0.3 + 0.1 * kSlack);
    EXPECT_LE(f.worstPocketShare(), 0.3 + 0.1 * kSlack);
  }
}

}  // namespace
}  // namespace rl
