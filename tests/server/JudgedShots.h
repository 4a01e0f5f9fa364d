#pragma once
// Shots for tests that play a refereed frame over the wire: found by trying strikes on the shot
// judge until it rules the shot wanted, so the test knows what the daemon's referee will rule.

#include <cmath>
#include <optional>
#include <vector>

#include "rules/ShotJudge.h"

namespace rl::test {

using rules::kClothZ;

// Where a cue ball in hand may go: on the bed and clear of every ball in play.
inline bool clearSpot(const rules::TableState& t, Vector3 p) {
  if (!(p.x > -5.0f && p.x < 5.05f && p.y > -3.0f && p.y < 1.7f)) return false;
  for (std::size_t n = 1; n < rules::kBallCount; ++n)
    if (!t.potted[n] && Vector3::distance(t.positions[n], p) < 2 * rules::kBallRadius + 0.05f) return false;
  return true;
}

// The cue ball's placement when in hand, the strike, and how the judge rules it.
struct Shot {
  std::optional<Vector3> place;
  rules::StrikeInput strike;
  rules::Judgement judged;
};

// Nothing hit: a soft foul that hands the other player the cue ball, from hand or from where the
// cue ball lies.
inline std::optional<Shot> miss(const rules::TableState& t, bool inHand) {
  std::vector<Vector3> from = {t.positions[0]};
  if (inHand)
    from = {{-1.5f, 1.4f, kClothZ},
            {-1.5f, -2.8f, kClothZ},
            {0.0f, 1.5f, kClothZ},
            {-0.8f, -0.69f, kClothZ},
            {3.0f, 1.4f, kClothZ}};
  for (const Vector3& cue : from) {
    if (inHand && !clearSpot(t, cue)) continue;
    for (int k = 0; k < 16; ++k) {
      const float a = static_cast<float>(k) * 3.14159265f / 8;
      rules::TableState s = t;
      if (inHand) s.cueBallPlaced = cue;
      s.positions[0] = cue;
      const rules::StrikeInput strike{Vector3{std::cos(a), std::sin(a), 0} * 0.3f, cue};
      const rules::Judgement j = rules::judgeShot(s, strike);
      if (j.cameToRest && j.pottedThisShot.empty() && j.foul && !j.turnKept && j.cueBallInHand &&
          j.result == rules::FrameResult::None)
        return Shot{inHand ? std::optional<Vector3>(cue) : std::nullopt, strike, j};
    }
  }
  return std::nullopt;
}

}  // namespace rl::test
