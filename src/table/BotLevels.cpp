/*
 * Holds the tuning row for each computer level, turns a typed name into a level, and estimates how
 * likely a pot is from the aiming error.
 */
#include "table/BotLevels.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace rl {

namespace {
constexpr double kPiD = 3.14159265358979323846;
constexpr double kBallDiameter = 0.38;

// Rows must stay in the order of the BotLevel enum, because skillOf uses the level as the index.
const BotSkill kSkills[] = {
    {BotLevel::Easy, "Easy", 1.8, 0.15, 55, ShotChoice::MostOpen, HandPlacement::BehindTheBall},
    {BotLevel::Medium, "Medium", 0.55, 0.07, 70, ShotChoice::BestPot, HandPlacement::Grid},
    {BotLevel::Hard, "Hard", 0.18, 0.03, 78, ShotChoice::Position, HandPlacement::ForPosition},
};
}  // namespace

const BotSkill& skillOf(BotLevel level) { return kSkills[static_cast<int>(level)]; }

std::optional<BotLevel> parseBotLevel(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "easy") return BotLevel::Easy;
  if (lower == "medium") return BotLevel::Medium;
  if (lower == "hard") return BotLevel::Hard;
  return std::nullopt;
}

std::string levelName(BotLevel level) { return skillOf(level).name; }

double potChance(double d1, double d2, double cutDegrees, double tolerance, double aimSigmaDegrees) {
  // Clamping at 89 degrees keeps the cosine above zero for the thinnest cuts.
  const double cosCut = std::cos(std::clamp(cutDegrees, 0.0, 89.0) * kPiD / 180);
  // A sideways miss s of the cue ball's line turns the line of centres by s / (D cos cut).
  const double allowed = tolerance * kBallDiameter * cosCut / (std::max(d1, 0.05) * std::max(d2, 0.05));
  const double sigma = std::max(aimSigmaDegrees, 1e-3) * kPiD / 180;
  // The chance that a normally distributed error stays within allowed on either side; allowed
  // equal to sigma gives about 0.68.
  return std::erf(allowed / (sigma * std::sqrt(2.0)));
}

}  // namespace rl
