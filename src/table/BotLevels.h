#pragma once
// The computer's three levels and the numbers that make them play like people of three
// strengths: how far the struck line strays from the chosen one, how the shot is chosen, and
// how the cue ball is placed when it is in hand.

#include <optional>
#include <string>
#include <string_view>

namespace rl {

enum class BotLevel { Easy, Medium, Hard };

enum class ShotChoice {
  MostOpen,  // the pot that looks easiest, hit firmly, nothing more
  BestPot,   // the likeliest pot at a weight that just carries it, still no thought of the next
  Position,  // candidate pots played ahead with spin and power, for where the cue ball stops;
             // a safety when nothing is on
};

enum class HandPlacement {
  BehindTheBall,  // straight behind the most open ball, a comfortable distance off
  Grid,           // the spot on a grid that leaves the straightest pot
  ForPosition,    // spots that leave a short pot with a little angle to play the next from
};

struct BotSkill {
  BotLevel level;
  const char* name;
  double aimErrorDegrees;  // standard deviation of the struck line about the chosen one
  double powerError;       // standard deviation of the speed, as a fraction of it
  double maxCutDegrees;    // thinner cuts than this are not seen
  ShotChoice choice;
  HandPlacement placement;
};

const BotSkill& skillOf(BotLevel level);
// "easy", "medium", "hard" (any case).
std::optional<BotLevel> parseBotLevel(std::string_view name);
std::string levelName(BotLevel level);

// The chance a pot goes in when the struck line strays with aimSigmaDegrees: the object ball
// must leave within the pocket's tolerance, and a line error at the cue ball grows over the
// cue ball's run (d1) and the object ball's run (d2), more so on a thin cut. tolerance: how far
// the object ball's centre may miss the pocket's aim point, units.
double potChance(double d1, double d2, double cutDegrees, double tolerance, double aimSigmaDegrees);

}  // namespace rl
