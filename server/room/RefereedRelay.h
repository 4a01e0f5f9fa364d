#pragma once
// What of a refereed frame's play reaches the other player. The players' devices each follow the
// other's word: a lying device could move the balls, keep a turn it lost, or claim the frame. Here
// only the player whose turn it is may aim, place and strike; only the player who struck may say
// how the shot ended; and what it says is held to the referee's judgement: a final snapshot that
// disagrees is replaced by the referee's (the shooter is told too), a hand-over or a result the
// referee did not judge is put right or dropped. Events after a strike wait until its judgement.
// Not thread-safe: the room host's loop alone calls it.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/wire/Value.h"
#include "rules/ShotJudge.h"

namespace rl::server {

class RefereedRelay {
 public:
  static constexpr int kReferee = -2;  // `to`: an event the referee takes
  static constexpr int kDaemon = -1;   // `from`: the daemon's own word
  struct Out {
    int to = kReferee;  // a seat (0: the room's owner), or kReferee
    std::uint8_t code = 0;
    int from = kDaemon;  // a seat, or kDaemon
    wire::Value content;
  };
  using Outs = std::vector<Out>;

  explicit RefereedRelay(std::size_t heldLimit = 4096) : heldLimit_(heldLimit) {}

  // The events that play the frame, which go through the relay; any other passes as it came.
  static bool plays(std::uint8_t code);

  // One event of `seat`: what goes where, in order. Nothing comes out while a strike is judged.
  void event(int seat, std::uint8_t code, wire::Value content, Outs& out);
  // The judgement of the last strike: `next` plays on, or `winner` won. The events held for it go on.
  void judged(const rules::Judgement& j, int next, Outs& out);
  void won(const rules::Judgement& j, int winner, Outs& out);

  bool judging() const { return judging_ > 0; }
  bool decided() const { return winner_ >= 0; }
  // False once more events waited for a judgement than a device sends in a shot.
  bool holding() const { return held_.size() < heldLimit_; }
  // The referee stopped following: what was held goes on as it was sent.
  void release(Outs& out);
  // `seat`'s link is gone for now: a shot's end it still owes the other is the judgement's, at once
  // or as soon as the judgement comes. back() ends that once the player has its seat again.
  void away(int seat, Outs& out);
  void back(int seat) { away_[static_cast<std::size_t>(seat)] = false; }
  // Strikes taken so far, and whether the last one's end is owed by its striker: a striker that
  // never says closes it for good once its time is up (closeOwed(), the judgement's end).
  std::uint64_t strikes() const { return strikes_; }
  bool owesWord() const;
  void closeOwed(Outs& out);

  // The referee's snapshot of the shot's end, in the game's layout: position, velocity and spin
  // per ball, a potted ball below the cloth.
  static std::vector<Vector3> snapshotOf(const rules::Judgement& j);
  // Empty when they agree; else the first difference, for the log.
  static std::string disagreement(const std::vector<Vector3>& snapshot, const rules::Judgement& j);
  // Why the last correction was made, once: empty when none since the last call.
  std::string takeCorrection() { return std::exchange(corrected_, {}); }

 private:
  enum class Word {
    None,       // no shot to account for
    Final,      // judged, its shooter's final snapshot to come
    HandOver,   // the snapshot came, the hand-over to come
    Result,     // the judgement ended the frame, its shooter's word to come
    FrameOver,  // nothing more of this frame
  };
  struct Held {
    int seat = 0;
    std::uint8_t code = 0;
    wire::Value content;
  };
  void take(int seat, std::uint8_t code, wire::Value content, Outs& out);
  void flush(Outs& out);
  static void emit(Outs& out, int to, std::uint8_t code, int from, wire::Value content);
  void relay(int seat, std::uint8_t code, wire::Value content, Outs& out) {
    emit(out, 1 - seat, code, seat, std::move(content));
  }
  // The striker's turn ends as judged: the snapshot if it is still owed, the fault, the hand-over.
  void handOver(std::optional<Vector3> cue, Outs& out, std::optional<bool> strikerKept = std::nullopt);
  // The judged result in place of the striker's word, which was `claimed`.
  void result(std::uint8_t claimed, Outs& out);
  void tellGroups(Outs& out);
  void closeAway(Outs& out);
  // The referee's snapshot to the receiver, and to the striker as the daemon's correction.
  void correct(Outs& out);

  std::size_t heldLimit_;
  int turn_ = 0;      // whose strike comes next: the owner breaks
  int striker_ = -1;  // who struck last, while its shot's end is to come
  int winner_ = -1;
  int judging_ = 0;
  std::uint64_t strikes_ = 0;
  Word word_ = Word::None;
  bool groupsTold_ = false;
  std::array<bool, 2> away_{};
  std::string corrected_;
  rules::Judgement last_;
  std::deque<Held> held_;
};

}  // namespace rl::server
