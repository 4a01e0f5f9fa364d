#pragma once
// The match events the two games of a room exchange: each event's number on the wire, the payload
// it carries, the one codec of each payload, and the dispatch table a listener reads arrivals
// through. The numbers and the wire kinds are what every released game sends: never renumber.
//
// A payload's decode checks what any honest peer's content has (its kind, its arity, a value's
// range where the protocol fixes one). Whether a place lies on this table is the table's own
// check, made where the table decides what a refused place still means (a turn passes anyway).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "match/MatchChannel.h"

namespace rl {

// Room properties carry the protocol's version under this key, put there by the room's creator.
// A room without it was made by a game older than the key, which speaks version 1.
inline constexpr const char* kMatchProtocolKey = "ver";
inline constexpr std::int32_t kMatchProtocolVersion = 1;

enum class MatchEvent : std::uint8_t {
  Strike = 0,                 // the shooter's cue hits the ball
  ShotSnapshot = 5,           // the shooter's balls, streamed during the shot
  FinalSnapshot = 6,          // the shooter's balls at rest, after this side reported rest; from the
                              // daemon, its referee's correction, for both sides
  Aim = 7,                    // the shooter's cue rotation
  CuePlace = 8,               // the shooter's cue position
  TurnPassed = 9,             // the receiver plays next; the cue's place
  RestReported = 10,          // the watcher's balls came to rest
  SpinMark = 11,              // the shooter's spin marker
  TurnKept = 12,              // the shooter plays on; the cue's place
  Fault = 13,                 // the shooter's fault message: ball in hand for the receiver
  BallInHandBehindLine = 14,  // the cue ball is picked up before the break
  CueBallPlaced = 15,         // where the cue ball in hand is
  BallInHandDone = 16,        // the cue ball in hand is put down
  BallInHand = 17,            // the cue ball is picked up after the break
  BreakPlayed = 18,
  SenderWon = 19,
  SenderLost = 20,
  Groups = 21,          // the groups are decided
  PocketCalled = 22,    // the shooter calls the eight ball's pocket
  MatchUpPaused = 141,  // the match-up screen went to the background
  MatchUpResumed = 142,
  TablePaused = 151,  // the table went to the background
  TableResumed = 152,
  FriendRequest = 192,
  Phrase = 193,      // a chat phrase
  LeftResult = 194,  // the sender left the result screen: no rematch
  Rematch = 195,
  StakeTaken = 196,    // from the daemon (sender 0): the frame's stakes are in escrow
  StakeSettled = 197,  // from the daemon: the escrow was paid to the winner or given back
  Rack = 198,          // the room owner's rack
  Ready = 199,         // the sender's match-up ended; its cue
  FrameState = 200,    // from the daemon: the frame, to a player back in its seat (JSON text, server/README.md)
};

inline constexpr std::array kMatchEvents = {
    MatchEvent::Strike,
    MatchEvent::ShotSnapshot,
    MatchEvent::FinalSnapshot,
    MatchEvent::Aim,
    MatchEvent::CuePlace,
    MatchEvent::TurnPassed,
    MatchEvent::RestReported,
    MatchEvent::SpinMark,
    MatchEvent::TurnKept,
    MatchEvent::Fault,
    MatchEvent::BallInHandBehindLine,
    MatchEvent::CueBallPlaced,
    MatchEvent::BallInHandDone,
    MatchEvent::BallInHand,
    MatchEvent::BreakPlayed,
    MatchEvent::SenderWon,
    MatchEvent::SenderLost,
    MatchEvent::Groups,
    MatchEvent::PocketCalled,
    MatchEvent::MatchUpPaused,
    MatchEvent::MatchUpResumed,
    MatchEvent::TablePaused,
    MatchEvent::TableResumed,
    MatchEvent::FriendRequest,
    MatchEvent::Phrase,
    MatchEvent::LeftResult,
    MatchEvent::Rematch,
    MatchEvent::StakeTaken,
    MatchEvent::StakeSettled,
    MatchEvent::Rack,
    MatchEvent::Ready,
    MatchEvent::FrameState,
};

// The sender of an event the daemon itself raises; players are numbered from 1.
inline constexpr int kDaemonSender = 0;

constexpr std::uint8_t code(MatchEvent e) { return static_cast<std::uint8_t>(e); }
// Null for a number no event has.
const char* eventName(std::uint8_t code);

namespace match {

// On the wire an array of two vectors.
struct Strike {
  Vector3 impulse, at;
  bool operator==(const Strike&) const = default;
};
// Position, velocity and spin per ball, in rack order; an array of a whole number of balls.
struct BallStates {
  std::vector<Vector3> values;
  bool operator==(const BallStates&) const = default;
};
struct Aim {
  Quaternion rotation;
  bool operator==(const Aim&) const = default;
};
struct Place {
  Vector3 position;
  bool operator==(const Place&) const = default;
};
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
// The integer 1; any integer is read as the flag.
struct Flag {
  bool operator==(const Flag&) const = default;
};
// No content.
struct Nothing {
  bool operator==(const Nothing&) const = default;
};
struct Groups {
  bool receiverOwnsSolids = false;
  bool operator==(const Groups&) const = default;
};
inline constexpr std::int32_t kPockets = 6;
struct Pocket {
  std::int32_t index = 0;  // 0 to kPockets - 1
  bool operator==(const Pocket&) const = default;
};
// Sent as the integer 1; its receivers never read the content, so any content is the signal.
struct Signal {
  bool operator==(const Signal&) const = default;
};
// The owner's balls but the cue ball, or none: the joiner racks its own.
struct Rack {
  std::optional<std::vector<Vector3>> balls;
  bool operator==(const Rack&) const = default;
};
// The sender's cue as "index-time". Ready whatever the content: without a text the cue is
// unnamed (and played as the default one).
struct Ready {
  std::optional<std::string> cue;
  bool operator==(const Ready&) const = default;
};

// A decoded payload, or why the content is not one.
template <class P>
struct Decoded {
  std::optional<P> payload;
  std::string error;
  explicit operator bool() const { return payload.has_value(); }
};

MatchValue encode(const Strike& p);
MatchValue encode(const BallStates& p);
MatchValue encode(const Aim& p);
MatchValue encode(const Place& p);
MatchValue encode(const Text& p);
MatchValue encode(const Flag& p);
MatchValue encode(const Nothing& p);
MatchValue encode(const Groups& p);
MatchValue encode(const Pocket& p);
MatchValue encode(const Signal& p);
MatchValue encode(const Rack& p);
MatchValue encode(const Ready& p);

template <class P>
Decoded<P> decode(const MatchValue& v);

// The daemon's account of the frame for a player back in its seat: FrameState's text, JSON
// (server/README.md, "Away seats"). Actors are the room's; the ball places are the referee's
// floats, finite but not yet checked against this table.
struct FrameStateView {
  static constexpr std::size_t kBalls = 16;
  // Past it the text is refused unread: the daemon's own is under 2 KB.
  static constexpr std::size_t kMaxBytes = 8192;
  enum class Escrow { Open, Closed, None };
  struct Ball {
    Vector3 position;
    bool potted = false;
    bool operator==(const Ball&) const = default;
  };
  // The groups' actors, null for a seat the daemon no longer places.
  struct Groups {
    std::optional<std::int32_t> solids, stripes;
    bool operator==(const Groups&) const = default;
  };
  bool refereed = false;
  Escrow escrow = Escrow::None;
  // Only when refereed; index = ball number, 0 the cue ball.
  std::array<Ball, kBalls> balls{};
  std::optional<std::int32_t> turn;  // the shooter's actor; null when unknown
  std::optional<Groups> groups;      // null before they are decided
  bool cueBallInHand = false, breakPlayed = false;
  bool operator==(const FrameStateView&) const = default;
};
Decoded<FrameStateView> parseFrameState(const std::string& text);

// Each event's payload.
template <MatchEvent E>
struct PayloadOf;
// clang-format off
template <> struct PayloadOf<MatchEvent::Strike> { using type = Strike; };
template <> struct PayloadOf<MatchEvent::ShotSnapshot> { using type = BallStates; };
template <> struct PayloadOf<MatchEvent::FinalSnapshot> { using type = BallStates; };
template <> struct PayloadOf<MatchEvent::Aim> { using type = Aim; };
template <> struct PayloadOf<MatchEvent::CuePlace> { using type = Place; };
template <> struct PayloadOf<MatchEvent::TurnPassed> { using type = Place; };
template <> struct PayloadOf<MatchEvent::RestReported> { using type = Nothing; };
template <> struct PayloadOf<MatchEvent::SpinMark> { using type = Place; };
template <> struct PayloadOf<MatchEvent::TurnKept> { using type = Place; };
template <> struct PayloadOf<MatchEvent::Fault> { using type = Text; };
template <> struct PayloadOf<MatchEvent::BallInHandBehindLine> { using type = Flag; };
template <> struct PayloadOf<MatchEvent::CueBallPlaced> { using type = Place; };
template <> struct PayloadOf<MatchEvent::BallInHandDone> { using type = Flag; };
template <> struct PayloadOf<MatchEvent::BallInHand> { using type = Flag; };
template <> struct PayloadOf<MatchEvent::BreakPlayed> { using type = Flag; };
template <> struct PayloadOf<MatchEvent::SenderWon> { using type = Nothing; };
template <> struct PayloadOf<MatchEvent::SenderLost> { using type = Nothing; };
template <> struct PayloadOf<MatchEvent::Groups> { using type = Groups; };
template <> struct PayloadOf<MatchEvent::PocketCalled> { using type = Pocket; };
template <> struct PayloadOf<MatchEvent::MatchUpPaused> { using type = Signal; };
template <> struct PayloadOf<MatchEvent::MatchUpResumed> { using type = Signal; };
template <> struct PayloadOf<MatchEvent::TablePaused> { using type = Flag; };
template <> struct PayloadOf<MatchEvent::TableResumed> { using type = Flag; };
template <> struct PayloadOf<MatchEvent::FriendRequest> { using type = Signal; };
template <> struct PayloadOf<MatchEvent::Phrase> { using type = Text; };
template <> struct PayloadOf<MatchEvent::LeftResult> { using type = Signal; };
template <> struct PayloadOf<MatchEvent::Rematch> { using type = Signal; };
template <> struct PayloadOf<MatchEvent::StakeTaken> { using type = Signal; };
template <> struct PayloadOf<MatchEvent::StakeSettled> { using type = Signal; };
template <> struct PayloadOf<MatchEvent::Rack> { using type = Rack; };
template <> struct PayloadOf<MatchEvent::Ready> { using type = Ready; };
template <> struct PayloadOf<MatchEvent::FrameState> { using type = Text; };
// clang-format on

}  // namespace match

template <MatchEvent E>
using MatchPayload = typename match::PayloadOf<E>::type;

// False when there is no room to send to, as raiseEvent.
template <MatchEvent E>
bool sendMatchEvent(MatchChannel& channel, const MatchPayload<E>& payload) {
  return channel.raiseEvent(code(E), match::encode(payload));
}

// Why a room's properties say its creator speaks another protocol, or null when it speaks ours.
const char* otherProtocolVersion(const std::map<std::string, MatchValue>& properties);

// One listener's events: a handler per code it reads. An arrival is decoded before its handler
// sees it; one that does not decode is refused: logged (the first few only, a peer can send
// them as fast as it likes) and ignored. Codes without a handler are another listener's, or
// no event at all: ignored, and the latter logged by a table made with reportsUnknown.
class MatchDispatch {
 public:
  using Log = std::function<void(const std::string&)>;
  // An empty log makes a silent table, for a listener whose neighbour logs the same arrivals.
  explicit MatchDispatch(Log log = {}, bool reportsUnknown = false)
      : log_(std::move(log)), reportsUnknown_(reportsUnknown) {}
  // The handlers hold the table.
  MatchDispatch(const MatchDispatch&) = delete;
  MatchDispatch& operator=(const MatchDispatch&) = delete;

  template <MatchEvent E>
  void on(std::function<void(const MatchPayload<E>&, int sender)> handler) {
    handlers_[code(E)] = [this, h = std::move(handler)](const MatchValue& v, int sender) {
      match::Decoded<MatchPayload<E>> d = match::decode<MatchPayload<E>>(v);
      if (!d) return refuse(code(E), d.error);
      h(*d.payload, sender);
    };
  }

  void logTo(Log log, bool reportsUnknown = false) {
    log_ = std::move(log);
    reportsUnknown_ = reportsUnknown;
  }
  void dispatch(std::uint8_t code, const MatchValue& content, int sender) const;
  bool handles(std::uint8_t code) const { return static_cast<bool>(handlers_[code]); }
  // Also for a handler that finds a decoded payload cannot go on its table.
  void refuse(std::uint8_t code, std::string_view why) const;
  // The log takes the first few refusals again (a new room, a new peer).
  void resetLog() const { logged_ = 0; }

  static constexpr int kLogged = 20;

 private:
  std::array<std::function<void(const MatchValue&, int)>, 256> handlers_;
  Log log_;
  bool reportsUnknown_;
  mutable int logged_ = 0;
};

}  // namespace rl
