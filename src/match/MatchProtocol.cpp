#include "match/MatchProtocol.h"

#include "platform/services/wire/RoomProtocol.h"

#include <cmath>

// The daemon reads and sends these by number.
static_assert(rl::code(rl::MatchEvent::SenderWon) == rl::wire::room_event::kSenderWon);
static_assert(rl::code(rl::MatchEvent::SenderLost) == rl::wire::room_event::kSenderLost);
static_assert(rl::code(rl::MatchEvent::Rematch) == rl::wire::room_event::kRematch);
static_assert(rl::code(rl::MatchEvent::StakeTaken) == rl::wire::room_event::kStakeTaken);
static_assert(rl::code(rl::MatchEvent::StakeSettled) == rl::wire::room_event::kStakeSettled);
static_assert(rl::code(rl::MatchEvent::Ready) == rl::wire::room_event::kReady);
static_assert(rl::code(rl::MatchEvent::TablePaused) == rl::wire::room_event::kTablePaused);
static_assert(rl::code(rl::MatchEvent::TableResumed) == rl::wire::room_event::kTableResumed);
static_assert(rl::code(rl::MatchEvent::FrameState) == rl::wire::room_event::kFrameState);

namespace rl {

namespace {

// In MatchValue's order.
constexpr const char* kKinds[] = {"nothing",    "an integer",         "a bool", "a text", "a vector",
                                  "a rotation", "an array of vectors"};

std::string kindOf(const MatchValue& v) { return kKinds[v.index()]; }

template <class P>
match::Decoded<P> wrongKind(const char* expected, const MatchValue& v) {
  return {std::nullopt, std::string("expected ") + expected + ", got " + kindOf(v)};
}
template <class P>
match::Decoded<P> refused(std::string why) {
  return {std::nullopt, std::move(why)};
}
template <class P>
match::Decoded<P> ok(P p) {
  return {std::move(p), {}};
}

}  // namespace

const char* eventName(std::uint8_t c) {
  switch (static_cast<MatchEvent>(c)) {
    case MatchEvent::Strike:
      return "Strike";
    case MatchEvent::ShotSnapshot:
      return "ShotSnapshot";
    case MatchEvent::FinalSnapshot:
      return "FinalSnapshot";
    case MatchEvent::Aim:
      return "Aim";
    case MatchEvent::CuePlace:
      return "CuePlace";
    case MatchEvent::TurnPassed:
      return "TurnPassed";
    case MatchEvent::RestReported:
      return "RestReported";
    case MatchEvent::SpinMark:
      return "SpinMark";
    case MatchEvent::TurnKept:
      return "TurnKept";
    case MatchEvent::Fault:
      return "Fault";
    case MatchEvent::BallInHandBehindLine:
      return "BallInHandBehindLine";
    case MatchEvent::CueBallPlaced:
      return "CueBallPlaced";
    case MatchEvent::BallInHandDone:
      return "BallInHandDone";
    case MatchEvent::BallInHand:
      return "BallInHand";
    case MatchEvent::BreakPlayed:
      return "BreakPlayed";
    case MatchEvent::SenderWon:
      return "SenderWon";
    case MatchEvent::SenderLost:
      return "SenderLost";
    case MatchEvent::Groups:
      return "Groups";
    case MatchEvent::PocketCalled:
      return "PocketCalled";
    case MatchEvent::MatchUpPaused:
      return "MatchUpPaused";
    case MatchEvent::MatchUpResumed:
      return "MatchUpResumed";
    case MatchEvent::TablePaused:
      return "TablePaused";
    case MatchEvent::TableResumed:
      return "TableResumed";
    case MatchEvent::FriendRequest:
      return "FriendRequest";
    case MatchEvent::Phrase:
      return "Phrase";
    case MatchEvent::LeftResult:
      return "LeftResult";
    case MatchEvent::Rematch:
      return "Rematch";
    case MatchEvent::StakeTaken:
      return "StakeTaken";
    case MatchEvent::StakeSettled:
      return "StakeSettled";
    case MatchEvent::Rack:
      return "Rack";
    case MatchEvent::Ready:
      return "Ready";
    case MatchEvent::FrameState:
      return "FrameState";
  }
  return nullptr;
}

namespace match {

MatchValue encode(const Strike& p) { return std::vector<Vector3>{p.impulse, p.at}; }
template <>
Decoded<Strike> decode<Strike>(const MatchValue& v) {
  const auto* a = std::get_if<std::vector<Vector3>>(&v);
  if (!a) return wrongKind<Strike>("an array of vectors", v);
  if (a->size() != 2) return refused<Strike>("a strike is 2 vectors, not " + std::to_string(a->size()));
  return ok(Strike{(*a)[0], (*a)[1]});
}

MatchValue encode(const BallStates& p) { return p.values; }
template <>
Decoded<BallStates> decode<BallStates>(const MatchValue& v) {
  const auto* a = std::get_if<std::vector<Vector3>>(&v);
  if (!a) return wrongKind<BallStates>("an array of vectors", v);
  if (a->empty() || a->size() % 3 != 0)
    return refused<BallStates>("a snapshot is 3 vectors a ball, not " + std::to_string(a->size()));
  return ok(BallStates{*a});
}

MatchValue encode(const Aim& p) { return p.rotation; }
template <>
Decoded<Aim> decode<Aim>(const MatchValue& v) {
  const auto* q = std::get_if<Quaternion>(&v);
  if (!q) return wrongKind<Aim>("a rotation", v);
  return ok(Aim{*q});
}

MatchValue encode(const Place& p) { return p.position; }
template <>
Decoded<Place> decode<Place>(const MatchValue& v) {
  const auto* p = std::get_if<Vector3>(&v);
  if (!p) return wrongKind<Place>("a vector", v);
  return ok(Place{*p});
}

MatchValue encode(const Text& p) { return p.text; }
template <>
Decoded<Text> decode<Text>(const MatchValue& v) {
  const auto* s = std::get_if<std::string>(&v);
  if (!s) return wrongKind<Text>("a text", v);
  return ok(Text{*s});
}

MatchValue encode(const Flag&) { return std::int32_t{1}; }
template <>
Decoded<Flag> decode<Flag>(const MatchValue& v) {
  if (!std::holds_alternative<std::int32_t>(v)) return wrongKind<Flag>("an integer", v);
  return ok(Flag{});
}

MatchValue encode(const Nothing&) { return std::monostate{}; }
template <>
Decoded<Nothing> decode<Nothing>(const MatchValue& v) {
  if (!std::holds_alternative<std::monostate>(v)) return wrongKind<Nothing>("nothing", v);
  return ok(Nothing{});
}

MatchValue encode(const Groups& p) { return p.receiverOwnsSolids; }
template <>
Decoded<Groups> decode<Groups>(const MatchValue& v) {
  const auto* b = std::get_if<bool>(&v);
  if (!b) return wrongKind<Groups>("a bool", v);
  return ok(Groups{*b});
}

MatchValue encode(const Pocket& p) { return p.index; }
template <>
Decoded<Pocket> decode<Pocket>(const MatchValue& v) {
  const auto* i = std::get_if<std::int32_t>(&v);
  if (!i) return wrongKind<Pocket>("an integer", v);
  if (*i < 0 || *i >= kPockets) return refused<Pocket>("no pocket has the number " + std::to_string(*i));
  return ok(Pocket{*i});
}

MatchValue encode(const Signal&) { return std::int32_t{1}; }
template <>
Decoded<Signal> decode<Signal>(const MatchValue&) {
  return ok(Signal{});
}

MatchValue encode(const Rack& p) {
  if (!p.balls) return std::monostate{};
  return *p.balls;
}
template <>
Decoded<Rack> decode<Rack>(const MatchValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return ok(Rack{});
  const auto* a = std::get_if<std::vector<Vector3>>(&v);
  if (!a) return wrongKind<Rack>("an array of vectors or nothing", v);
  return ok(Rack{*a});
}

MatchValue encode(const Ready& p) {
  if (!p.cue) return std::monostate{};
  return *p.cue;
}
template <>
Decoded<Ready> decode<Ready>(const MatchValue& v) {
  const auto* s = std::get_if<std::string>(&v);
  return ok(Ready{s ? std::optional<std::string>(*s) : std::nullopt});
}

}  // namespace match

const char* otherProtocolVersion(const std::map<std::string, MatchValue>& properties) {
  auto it = properties.find(kMatchProtocolKey);
  if (it == properties.end()) return kMatchProtocolVersion == 1 ? nullptr : "the room names no version";
  const auto* v = std::get_if<std::int32_t>(&it->second);
  if (!v) return "the room's version is not a number";
  return *v == kMatchProtocolVersion ? nullptr : "the room's creator speaks another version";
}

void MatchDispatch::dispatch(std::uint8_t c, const MatchValue& content, int sender) const {
  if (const auto& h = handlers_[c]) return h(content, sender);
  if (reportsUnknown_ && !eventName(c)) refuse(c, "no event has this number");
}

void MatchDispatch::refuse(std::uint8_t c, std::string_view why) const {
  if (!log_ || logged_ > kLogged) return;
  ++logged_;
  log_(logged_ > kLogged ? std::string("Opponent's events: further refusals are not logged")
                         : "Opponent's event " + std::to_string(c) + " refused: " + std::string(why));
}

}  // namespace rl
