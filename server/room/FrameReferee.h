#pragma once
// The daemon's own view of one online frame: the owner's rack, then each strike of the player
// whose turn it is, judged by the game's shot judge on the table the earlier judgements left.
// Not thread-safe: one frame's calls are made in order on one worker thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/wire/RoomProtocol.h"
#include "platform/services/wire/Value.h"
#include "rules/ShotJudge.h"

namespace rl::server {

// The match events the referee reads: the rack, the strikes, the placements, the calls.
namespace referee_event = wire::room_event;

class FrameReferee {
 public:
  // Seat 0 is the room's owner, who racks and breaks; seat 1 the other player. Nothing when the
  // rack's content cannot be a rack on the table.
  static std::optional<FrameReferee> fromRack(const wire::Value& rack, int table);

  struct Call {
    enum Kind {
      Ignored,  // not the shooter's, or not a move the table takes now
      Played,   // judged, the frame goes on
      Won,      // the frame is over: `winner` won it
      Lost,     // the referee cannot follow the frame any more (`why`)
    } kind = Ignored;
    int winner = -1;
    int next = -1;  // Played: who strikes next
    std::string why;
    rules::Judgement judgement;  // Played and Won: the shot as the referee saw it
  };
  Call strike(int seat, const wire::Value& content, double maxSeconds);
  void placed(int seat, const wire::Value& content);
  void pocketCalled(int seat, const wire::Value& content);
  // The shooter's turn ran out before it struck.
  void turnPassed(int seat);

  int shooter() const { return shooter_; }
  bool cueBallInHand() const { return inHand_; }
  const rules::TableState& table() const { return table_; }

 private:
  rules::TableState table_;
  int shooter_ = 0;
  bool inHand_ = true;  // the break is played from hand
};

}  // namespace rl::server
