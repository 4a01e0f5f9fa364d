#include "server/room/RefereedRelay.h"

#include "platform/services/wire/RoomProtocol.h"

#include <cmath>
#include <string>

namespace rl::server {

namespace {

namespace code = wire::room_event;

using rules::kClothZ;
using rules::onCloth;
constexpr std::size_t kBalls = rules::kBallCount;
// Honest devices agree with the referee to the bit; this only forgives a rounding.
constexpr float kPlaceTolerance = 1e-3f;

bool still(Vector3 v) { return std::abs(v.x) < 1e-4f && std::abs(v.y) < 1e-4f && std::abs(v.z) < 1e-4f; }
bool near(Vector3 a, Vector3 b) {
  return std::abs(a.x - b.x) < kPlaceTolerance && std::abs(a.y - b.y) < kPlaceTolerance &&
         std::abs(a.z - b.z) < kPlaceTolerance;
}

}  // namespace

void RefereedRelay::emit(Outs& out, int to, std::uint8_t c, int from, wire::Value content) {
  Out& o = out.emplace_back();
  o.to = to;
  o.code = c;
  o.from = from;
  o.content.swap(content);  // not a move: GCC 12 at -O2 takes a variant's move for a read of uninitialised memory
}

bool RefereedRelay::plays(std::uint8_t c) {
  switch (c) {
    case code::kStrike:
    case code::kShotSnapshot:
    case code::kFinalSnapshot:
    case code::kTurnPassed:
    case code::kTurnKept:
    case code::kFault:
    case code::kBallInHandBehindLine:
    case code::kCueBallPlaced:
    case code::kBallInHandDone:
    case code::kBallInHand:
    case code::kBreakPlayed:
    case code::kSenderWon:
    case code::kSenderLost:
    case code::kGroups:
    case code::kPocketCalled:
      return true;
    default:
      return false;
  }
}

std::vector<Vector3> RefereedRelay::snapshotOf(const rules::Judgement& j) {
  std::vector<Vector3> s;
  s.reserve(3 * kBalls);
  for (std::size_t n = 0; n < kBalls; ++n) {
    Vector3 p = j.positions[n];
    if (j.potted[n] && onCloth(p, {})) p.z = kClothZ - 1;  // the game reads a ball off the cloth as potted
    if (!j.potted[n]) p.z = kClothZ;
    s.push_back(p);
    s.push_back({});
    s.push_back({});
  }
  return s;
}

std::string RefereedRelay::disagreement(const std::vector<Vector3>& s, const rules::Judgement& j) {
  if (s.size() != 3 * kBalls) return "a snapshot of " + std::to_string(s.size()) + " values";
  for (std::size_t n = 0; n < kBalls; ++n) {
    const Vector3 p = s[3 * n], v = s[3 * n + 1], w = s[3 * n + 2];
    const std::string ball = "ball " + std::to_string(n);
    const bool inPlay = onCloth(p, v);
    // A potted ball may still be dropping into its pocket; one on the cloth is at rest.
    if (inPlay && (!still(v) || !still(w))) return ball + " still moving";
    if (n == 0) {
      // In hand, the cue ball's place is its next shooter's to choose.
      if (j.cueBallInHand) continue;
      if (!inPlay) return ball + " off the cloth";
      if (!near(p, j.positions[0])) return ball + " elsewhere";
      continue;
    }
    if (inPlay == j.potted[n]) return ball + (inPlay ? " not potted" : " potted");
    if (inPlay && !near(p, j.positions[n])) return ball + " elsewhere";
  }
  return {};
}

void RefereedRelay::event(int seat, std::uint8_t c, wire::Value content, Outs& out) {
  if (judging_ > 0 || !held_.empty()) {
    Held& h = held_.emplace_back();
    h.seat = seat;
    h.code = c;
    h.content.swap(content);
    return;
  }
  take(seat, c, std::move(content), out);
}

void RefereedRelay::judged(const rules::Judgement& j, int next, Outs& out) {
  if (judging_ > 0) --judging_;
  last_ = j;
  turn_ = next;
  word_ = Word::Final;
  flush(out);
  closeAway(out);
}

void RefereedRelay::won(const rules::Judgement& j, int winner, Outs& out) {
  if (judging_ > 0) --judging_;
  last_ = j;
  winner_ = winner;
  word_ = Word::Result;
  flush(out);
  closeAway(out);
}

void RefereedRelay::release(Outs& out) {
  for (auto& h : held_) relay(h.seat, h.code, std::move(h.content), out);
  held_.clear();
}

void RefereedRelay::away(int seat, Outs& out) {
  if (seat < 0 || seat > 1) return;
  away_[static_cast<std::size_t>(seat)] = true;
  closeAway(out);
}

void RefereedRelay::closeAway(Outs& out) {
  if (striker_ >= 0 && away_[static_cast<std::size_t>(striker_)]) closeOwed(out);
}

bool RefereedRelay::owesWord() const {
  return striker_ >= 0 && (word_ == Word::Final || word_ == Word::HandOver || word_ == Word::Result);
}

void RefereedRelay::closeOwed(Outs& out) {
  // What the striker sent is taken first, in its order.
  if (!owesWord() || judging_ > 0 || !held_.empty()) return;
  if (word_ == Word::Final || word_ == Word::HandOver) return handOver(std::nullopt, out);
  result(winner_ == striker_ ? code::kSenderWon : code::kSenderLost, out);
}

void RefereedRelay::flush(Outs& out) {
  while (judging_ == 0 && !held_.empty()) {
    Held h = std::move(held_.front());
    held_.pop_front();
    take(h.seat, h.code, std::move(h.content), out);
  }
}

void RefereedRelay::take(int seat, std::uint8_t c, wire::Value content, Outs& out) {
  const bool over = word_ == Word::FrameOver || word_ == Word::Result;
  // May place and strike: its turn, and the shot before handed over to it (a shooter that
  // keeps the turn may close its own).
  const bool shooter = seat == turn_ && !over && (striker_ < 0 || striker_ == seat);
  const bool striker = seat == striker_;  // may say how its shot ended
  switch (c) {
    case code::kStrike:
      if (!shooter) return;
      // A shooter that plays on without closing its last shot: the other side gets the close first.
      if (striker_ >= 0 && (word_ == Word::Final || word_ == Word::HandOver)) handOver(std::nullopt, out);
      emit(out, kReferee, c, seat, content);
      relay(seat, c, std::move(content), out);
      striker_ = seat;
      word_ = Word::None;
      ++judging_;
      ++strikes_;
      return;
    case code::kCueBallPlaced:
    case code::kPocketCalled:
      if (!shooter || judging_ > 0) return;
      emit(out, kReferee, c, seat, content);
      relay(seat, c, std::move(content), out);
      return;
    case code::kBallInHandBehindLine:
    case code::kBallInHandDone:
    case code::kBallInHand:
      if (shooter) relay(seat, c, std::move(content), out);
      return;
    case code::kShotSnapshot:
    case code::kBreakPlayed:
      if (striker && word_ != Word::FrameOver) relay(seat, c, std::move(content), out);
      return;
    case code::kGroups:
    case code::kFault:
      return;  // told from the judgement, with the snapshot and the hand-over
    case code::kFinalSnapshot:
      if (!striker) return;
      if (word_ == Word::Result) return result(c, out);
      if (word_ != Word::Final) return;
      tellGroups(out);
      if (const auto* s = std::get_if<std::vector<Vector3>>(&content)) {
        corrected_ = disagreement(*s, last_);
      } else {
        corrected_ = "no snapshot";
      }
      if (corrected_.empty())
        relay(seat, c, std::move(content), out);
      else
        correct(out);
      word_ = Word::HandOver;
      return;
    case code::kTurnPassed:
    case code::kTurnKept:
      if (striker && (word_ == Word::Final || word_ == Word::HandOver)) {
        const auto* at = std::get_if<Vector3>(&content);
        return handOver(at ? std::optional<Vector3>(*at) : std::nullopt, out, c == code::kTurnKept);
      }
      // The shooter's time ran out before it struck.
      if (c == code::kTurnPassed && shooter && striker_ < 0 && word_ == Word::None) {
        emit(out, kReferee, c, seat, content);
        relay(seat, c, std::move(content), out);
        turn_ = 1 - turn_;
      }
      return;
    case code::kSenderWon:
    case code::kSenderLost:
      if (!striker) return;
      if (word_ == Word::Result) return result(c, out);
      // An end the referee did not judge: the frame goes on as it did judge.
      if (word_ == Word::Final || word_ == Word::HandOver) handOver(std::nullopt, out);
      return;
    default:
      relay(seat, c, std::move(content), out);
      return;
  }
}

void RefereedRelay::tellGroups(Outs& out) {
  if (!last_.groupsAssigned || groupsTold_) return;
  groupsTold_ = true;
  // For the receiver: the striker's group is the judgement's.
  relay(striker_, code::kGroups, wire::Value(!last_.shooterOwnsSolids), out);
}

void RefereedRelay::correct(Outs& out) {
  const auto s = snapshotOf(last_);
  relay(striker_, code::kFinalSnapshot, wire::Value(s), out);
  emit(out, striker_, code::kFinalSnapshot, kDaemon, wire::Value(s));
}

void RefereedRelay::handOver(std::optional<Vector3> cue, Outs& out, std::optional<bool> strikerKept) {
  if (word_ == Word::Final) {
    corrected_ = "no final snapshot";
    tellGroups(out);
    correct(out);
  }
  if (!last_.turnKept && !last_.fault.empty()) relay(striker_, code::kFault, wire::Value(last_.fault), out);
  const Vector3 at = cue ? *cue : Vector3{last_.positions[0].x, last_.positions[0].y, kClothZ};
  relay(striker_, last_.turnKept ? code::kTurnKept : code::kTurnPassed, wire::Value(at), out);
  // A shooter that passed a turn the referee gave it back (its own clock ran out on a shot still
  // rolling) hears from the other side that it plays on.
  if (strikerKept && !*strikerKept && last_.turnKept)
    emit(out, striker_, code::kTurnPassed, 1 - striker_, wire::Value(at));
  striker_ = -1;
  word_ = Word::None;
}

void RefereedRelay::result(std::uint8_t claimed, Outs& out) {
  const std::uint8_t judged = winner_ == striker_ ? code::kSenderWon : code::kSenderLost;
  relay(striker_, judged, wire::Value(), out);
  // A shooter that saw it otherwise hears the result from the other side.
  if (claimed != judged) {
    const std::uint8_t toStriker = winner_ == striker_ ? code::kSenderLost : code::kSenderWon;
    emit(out, striker_, toStriker, 1 - striker_, wire::Value());
  }
  word_ = Word::FrameOver;
}

}  // namespace rl::server
