/*
 * Converts the table's match events to and from the plain MatchValue the channel carries, and
 * routes received ones by number. Each payload type has an encode and a decode, and a decode gives
 * either the payload or a text saying why it was refused, so bad content from the other device
 * ends as a message. parseFrameState does the same for the daemon's JSON account of a frame, and
 * otherProtocolVersion compares the room's version with this build's. MatchDispatch hands content
 * to the handler set for its number and limits how many refusals are logged.
 */
#include "match/MatchProtocol.h"

#include "platform/services/wire/JsonDepth.h"
#include "platform/services/wire/RoomProtocol.h"

#include <cmath>
#include <limits>

// The daemon reads and sends these by number.
static_assert(rl::code(rl::MatchEvent::SenderWon) == rl::wire::room_event::kSenderWon);
// Checked while compiling: renumbering an event on one side alone stops the build.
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

// The variant's index picks the name, so a new alternative in MatchValue needs its name at the
// same position, or this reads the wrong entry or past the end.
std::string kindOf(const MatchValue& v) { return kKinds[v.index()]; }

// For content of the wrong type: an integer where Groups expects its bool gives "expected a bool,
// got an integer".
template <class P>
match::Decoded<P> wrongKind(const char* expected, const MatchValue& v) {
  return {std::nullopt, std::string("expected ") + expected + ", got " + kindOf(v)};
}
// For content of the right type whose value is not acceptable.
template <class P>
match::Decoded<P> refused(std::string why) {
  return {std::nullopt, std::move(why)};
}
// An accepted payload carries an empty reason.
template <class P>
match::Decoded<P> ok(P p) {
  return {std::move(p), {}};
}

}  // namespace

// Gives null for a number that is no event, and dispatch() relies on that to tell unknown events.
// A new MatchEvent needs a case here; leaving out a default lets compilers warn when one is
// missing.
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

// The order, impulse and then place, is the wire format, and decode reads the two by position.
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
  // An empty array needs its own test because 0 is divisible by 3. 48 vectors pass as 16 balls and
  // 47 are refused; the number of balls itself is not fixed here.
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

// Sent as 1, but decode tests only that the content is an integer, so a 0 is accepted just the
// same: the event's arrival is the message.
MatchValue encode(const Flag&) { return std::int32_t{1}; }
template <>
Decoded<Flag> decode<Flag>(const MatchValue& v) {
  if (!std::holds_alternative<std::int32_t>(v)) return wrongKind<Flag>("an integer", v);
  return ok(Flag{});
}

// Stricter than Signal below: content of any kind is refused here.
MatchValue encode(const Nothing&) { return std::monostate{}; }
template <>
Decoded<Nothing> decode<Nothing>(const MatchValue& v) {
  if (!std::holds_alternative<std::monostate>(v)) return wrongKind<Nothing>("nothing", v);
  return ok(Nothing{});
}

// Named from the receiver's side, so the receiver can use the bool without inverting it.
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
  // The index is signed, so both ends are tested; valid pockets are 0 to kPockets - 1.
  if (*i < 0 || *i >= kPockets) return refused<Pocket>("no pocket has the number " + std::to_string(*i));
  return ok(Pocket{*i});
}

// Sends an integer but accepts any content, so this decode never refuses.
MatchValue encode(const Signal&) { return std::int32_t{1}; }
template <>
Decoded<Signal> decode<Signal>(const MatchValue&) {
  return ok(Signal{});
}

MatchValue encode(const Rack& p) {
  // A rack without balls travels as nothing, which stays distinct from an empty array; decode
  // restores either as it was.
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
  // Anything but a text counts as ready with no cue named, so a Ready is never refused for its
  // content.
  const auto* s = std::get_if<std::string>(&v);
  return ok(Ready{s ? std::optional<std::string>(*s) : std::nullopt});
}

namespace {

using Json = nlohmann::json;

// A room's actors are numbered from 1.
std::optional<std::int32_t> actorIn(const Json& j, bool& good) {
  // Null is a valid way to say "no actor" and leaves good alone. As good is only ever lowered, one
  // flag can serve several calls and be tested after them.
  if (j.is_null()) return std::nullopt;
  // Compared in 64 bits before narrowing, so 2147483648 is refused instead of wrapping to a
  // negative actor. 0 and 1.0 are refused too.
  if (!j.is_number_integer() || j.get<std::int64_t>() < 1 ||
      j.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
    good = false;
    return std::nullopt;
  }
  return static_cast<std::int32_t>(j.get<std::int64_t>());
}

// Returns null for an absent key, whereas a key holding JSON null gives a pointer to that null;
// callers depend on the difference. The pointer is into the object and lasts no longer than it
// does.
const Json* member(const Json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// A number as the table holds it: one that is finite only as a double is not.
bool coordinate(const Json* j, float& out) {
  // Accepts a null pointer, so the result of member() can be passed straight in.
  if (!j || !j->is_number()) return false;
  // Narrowed before the test: 1e39 is finite as a double but not as a float. The output is written
  // even when the answer is false, so it must not be used then.
  out = static_cast<float>(j->get<double>());
  return std::isfinite(out);
}

}  // namespace

// Checks field after field and returns at the first that fails, so a caller gets a complete view
// or a reason, never a half-filled one. Keys it does not know are ignored.
Decoded<FrameStateView> parseFrameState(const std::string& text) {
  using R = FrameStateView;
  // Tested before parsing, so that an overlong text costs no parsing. Exactly kMaxBytes still
  // passes.
  if (text.size() > R::kMaxBytes) return refused<R>("the frame state is " + std::to_string(text.size()) + " bytes");
  const Json j = wire::parseJson(text);
  if (!j.is_object()) return refused<R>("the frame state is not a JSON object");
  R s;
  // Read first because it decides how much of the rest is required.
  const Json* refereed = member(j, "refereed");
  if (!refereed || !refereed->is_boolean()) return refused<R>("the frame state says not whether it is refereed");
  s.refereed = refereed->get<bool>();
  const Json* escrow = member(j, "escrow");
  if (!escrow || !escrow->is_string()) return refused<R>("the frame state has no escrow");
  const std::string e = escrow->get<std::string>();
  if (e == "open")
    s.escrow = R::Escrow::Open;
  else if (e == "closed")
    s.escrow = R::Escrow::Closed;
  else if (e == "none")
    s.escrow = R::Escrow::None;
  else
    return refused<R>("the frame state's escrow is neither open, closed nor none");
  const Json* turn = member(j, "turn");
  // The key must be there, but its value may be null, which leaves the turn with no actor.
  if (!turn) return refused<R>("the frame state has no turn");
  bool good = true;
  s.turn = actorIn(*turn, good);
  if (!good) return refused<R>("the frame state's turn is no actor");
  if (!s.refereed) {
    // Without the referee the daemon knows no more; anything else it says is not read.
    return ok(std::move(s));
  }

  const Json* balls = member(j, "balls");
  // The message spells out 16, so it has to change along with kBalls.
  if (!balls || !balls->is_array() || balls->size() != R::kBalls)
    return refused<R>("the frame state's balls are not 16");
  // A ball's number is its place in the array.
  for (std::size_t n = 0; n < R::kBalls; ++n) {
    const Json& b = (*balls)[n];
    const Json* potted = b.is_object() ? member(b, "potted") : nullptr;
    R::Ball& ball = s.balls[n];
    // A potted ball needs finite coordinates as well; the flag does not excuse them.
    if (!potted || !potted->is_boolean() || !coordinate(member(b, "x"), ball.position.x) ||
        !coordinate(member(b, "y"), ball.position.y) || !coordinate(member(b, "z"), ball.position.z))
      return refused<R>("the frame state's ball " + std::to_string(n) + " is not a finite place and a potted flag");
    ball.potted = potted->get<bool>();
  }
  const Json* groups = member(j, "groups");
  // Null leaves the groups unset, while an absent key is refused.
  if (!groups || !(groups->is_null() || groups->is_object())) return refused<R>("the frame state's groups are missing");
  if (groups->is_object()) {
    const Json* solids = member(*groups, "solids");
    const Json* stripes = member(*groups, "stripes");
    // Both keys must be present, though either may hold null.
    if (!solids || !stripes) return refused<R>("the frame state's groups lack a side");
    R::Groups g{actorIn(*solids, good), actorIn(*stripes, good)};
    if (!good) return refused<R>("the frame state's groups are not actors");
    // The first test lets two empty sides pass: 1 and 1 is refused, but 1 and null, or null and
    // null, are not.
    if (g.solids && g.solids == g.stripes) return refused<R>("the frame state gives one actor both groups");
    s.groups = g;
  }
  const Json* inHand = member(j, "cueBallInHand");
  const Json* breakPlayed = member(j, "breakPlayed");
  // Both flags are required once the frame is refereed; neither falls back to a default.
  if (!inHand || !inHand->is_boolean() || !breakPlayed || !breakPlayed->is_boolean())
    return refused<R>("the frame state's ball in hand or break is not a bool");
  s.cueBallInHand = inHand->get<bool>();
  s.breakPlayed = breakPlayed->get<bool>();
  return ok(std::move(s));
}

}  // namespace match

// Returns null when the versions agree, otherwise the reason as a string literal that the caller
// need not free.
const char* otherProtocolVersion(const std::map<std::string, MatchValue>& properties) {
  auto it = properties.find(kMatchProtocolKey);
  // A room without the key counts as version 1, so it suits only a build whose own version is 1.
  if (it == properties.end()) return kMatchProtocolVersion == 1 ? nullptr : "the room names no version";
  const auto* v = std::get_if<std::int32_t>(&it->second);
  if (!v) return "the room's version is not a number";
  return *v == kMatchProtocolVersion ? nullptr : "the room's creator speaks another version";
}

void MatchDispatch::dispatch(std::uint8_t c, const MatchValue& content, int sender) const {
  // The handler comes first, so a number with a handler is delivered even if eventName does not
  // know it. A known event without a handler is dropped silently; an unknown one is reported only
  // if reportsUnknown_ is set.
  if (const auto& h = handlers_[c]) return h(content, sender);
  if (reportsUnknown_ && !eventName(c)) refuse(c, "no event has this number");
}

void MatchDispatch::refuse(std::uint8_t c, std::string_view why) const {
  // Keeps a stream of bad events from flooding the log. If kLogged were 3, the first three
  // refusals would be logged with their reasons, the fourth would log the closing notice instead
  // of its own reason, and later ones nothing. Without a log function nothing is counted.
  if (!log_ || logged_ > kLogged) return;
  ++logged_;
  log_(logged_ > kLogged ? std::string("Opponent's events: further refusals are not logged")
                         : "Opponent's event " + std::to_string(c) + " refused: " + std::string(why));
}

}  // namespace rl
