#pragma once
// The shot judge beside an offline table: at each strike the judge is given the table as it lies
// (what the room would carry: the balls' floats, the pots, the groups) and the strike; once the
// table has judged that shot, the two are compared: the balls in play bit for bit, the pots, the
// fault, the groups, the turn and the result. For tests and benches of their agreement.

#include <string>
#include <vector>

#include "rules/ShotJudge.h"

namespace rl {

class CueController;

class JudgeWatch {
 public:
  // Follows the table's strikes from now on; one watch per frame.
  void attach(CueController& table);
  // The frame is over (its result shown): the last shot is compared.
  void finish();

  int shots = 0, compared = 0, unjudged = 0, pots = 0, fouls = 0;
  std::vector<std::string> differences;  // "shot N: what"

 private:
  void compare(bool frameOver);
  CueController* table_ = nullptr;
  bool pending_ = false;
  rules::Judgement judged_;
  int shooter_ = 1, judgedBefore_ = 0;
};

}  // namespace rl
