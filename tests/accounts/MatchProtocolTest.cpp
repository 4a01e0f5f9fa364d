// The match events' codec and dispatch: what each event carries on the wire (what released games
// send and read), payloads that must be refused, and the room version rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "match/MatchProtocol.h"

namespace rl {
namespace {

using V = std::vector<Vector3>;

// Every event with a handler that records what it was given, encoded again.
struct Listener {
  std::vector<std::string> log;
  MatchDispatch table{[this](const std::string& line) { log.push_back(line); }, /*reportsUnknown=*/true};
  std::vector<std::pair<std::uint8_t, MatchValue>> seen;

  Listener() { bind(std::make_index_sequence<kMatchEvents.size()>{}); }
  template <std::size_t... I>
  void bind(std::index_sequence<I...>) {
    (table.on<kMatchEvents[I]>([this](const MatchPayload<kMatchEvents[I]>& p, int) {
      seen.emplace_back(code(kMatchEvents[I]), match::encode(p));
    }),
     ...);
  }
};

struct RoundTrip {
  std::uint8_t code;
  MatchValue encoded, wire;
  bool decodesBack;
};
template <MatchEvent E>
RoundTrip row(const MatchPayload<E>& p, MatchValue wire) {
  const match::Decoded<MatchPayload<E>> back = match::decode<MatchPayload<E>>(match::encode(p));
  return {code(E), match::encode(p), std::move(wire), back && *back.payload == p};
}

TEST(MatchProtocol, EveryEventEncodesAsReleasedGamesSendItAndDecodesBack) {
  using E = MatchEvent;
  const Vector3 a{1.5f, -0.69f, -0.24f}, b{-2.9f, 0.25f, 0};
  const Quaternion q = Quaternion::eulerZ(33);
  const V balls{a, b, a, b, a, b};
  const RoundTrip rows[] = {
      row<E::Strike>({a, b}, V{a, b}),
      row<E::ShotSnapshot>({balls}, balls),
      row<E::FinalSnapshot>({balls}, balls),
      row<E::Aim>({q}, q),
      row<E::CuePlace>({a}, a),
      row<E::TurnPassed>({a}, a),
      row<E::RestReported>({}, std::monostate{}),
      row<E::SpinMark>({b}, b),
      row<E::TurnKept>({a}, a),
      row<E::Fault>({"You poted cue ball"}, std::string("You poted cue ball")),
      row<E::BallInHandBehindLine>({}, std::int32_t{1}),
      row<E::CueBallPlaced>({b}, b),
      row<E::BallInHandDone>({}, std::int32_t{1}),
      row<E::BallInHand>({}, std::int32_t{1}),
      row<E::BreakPlayed>({}, std::int32_t{1}),
      row<E::SenderWon>({}, std::monostate{}),
      row<E::SenderLost>({}, std::monostate{}),
      row<E::Groups>({true}, true),
      row<E::PocketCalled>({5}, std::int32_t{5}),
      row<E::MatchUpPaused>({}, std::int32_t{1}),
      row<E::MatchUpResumed>({}, std::int32_t{1}),
      row<E::TablePaused>({}, std::int32_t{1}),
      row<E::TableResumed>({}, std::int32_t{1}),
      row<E::FriendRequest>({}, std::int32_t{1}),
      row<E::Phrase>({"Nice shot!"}, std::string("Nice shot!")),
      row<E::LeftResult>({}, std::int32_t{1}),
      row<E::Rematch>({}, std::int32_t{1}),
      row<E::StakeTaken>({}, std::int32_t{1}),
      row<E::StakeSettled>({}, std::int32_t{1}),
      row<E::Rack>({V{a, b}}, V{a, b}),
      row<E::Rack>({std::nullopt}, std::monostate{}),
      row<E::Ready>({"3-15"}, std::string("3-15")),
      row<E::FrameState>({R"({"refereed":false})"}, std::string(R"({"refereed":false})")),
  };
  Listener l;
  std::set<std::uint8_t> covered;
  for (const RoundTrip& r : rows) {
    SCOPED_TRACE(eventName(r.code));
    covered.insert(r.code);
    EXPECT_EQ(r.encoded, r.wire) << "the content's kind on the wire";
    EXPECT_TRUE(r.decodesBack);
    l.table.dispatch(r.code, r.wire, 2);
    ASSERT_FALSE(l.seen.empty());
    EXPECT_EQ(l.seen.back().first, r.code) << "its own handler";
    EXPECT_EQ(l.seen.back().second, r.wire);
  }
  EXPECT_EQ(l.seen.size(), std::size(rows));
  EXPECT_TRUE(l.log.empty());
  for (MatchEvent e : kMatchEvents) EXPECT_TRUE(covered.count(code(e))) << eventName(code(e));
  // The numbers on the wire; a renumbering would split the game from every released one.
  const std::set<int> numbers = {0,  5,  6,  7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,
                                 20, 21, 22, 141, 142, 151, 152, 192, 193, 194, 195, 196, 197, 198, 199, 200};
  std::set<int> ours;
  for (MatchEvent e : kMatchEvents) ours.insert(code(e));
  EXPECT_EQ(ours, numbers);
}

TEST(MatchProtocol, AMalformedPayloadIsRefusedWithWhyAndItsHandlerNeverRuns) {
  using E = MatchEvent;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vector3 a{1, 0, 0};
  struct Case {
    E event;
    MatchValue content;
    const char* why;
  };
  const Case cases[] = {
      {E::Strike, std::int32_t{1}, "expected an array of vectors, got an integer"},
      {E::Strike, V{a}, "a strike is 2 vectors, not 1"},
      {E::Strike, V{a, a, a}, "a strike is 2 vectors, not 3"},
      {E::ShotSnapshot, V{}, "a snapshot is 3 vectors a ball, not 0"},
      {E::FinalSnapshot, V(47, a), "a snapshot is 3 vectors a ball, not 47"},
      {E::ShotSnapshot, std::int32_t{3}, "expected an array of vectors, got an integer"},
      {E::Aim, a, "expected a rotation, got a vector"},
      {E::TurnPassed, std::string("here"), "expected a vector, got a text"},
      {E::CueBallPlaced, std::monostate{}, "expected a vector, got nothing"},
      {E::Fault, std::int32_t{1}, "expected a text, got an integer"},
      {E::Phrase, V{a}, "expected a text, got an array of vectors"},
      {E::BreakPlayed, std::monostate{}, "expected an integer, got nothing"},
      {E::TablePaused, true, "expected an integer, got a bool"},
      {E::RestReported, std::int32_t{1}, "expected nothing, got an integer"},
      {E::SenderWon, std::int32_t{1}, "expected nothing, got an integer"},
      {E::Groups, std::int32_t{1}, "expected a bool, got an integer"},
      {E::PocketCalled, std::int32_t{6}, "no pocket has the number 6"},
      {E::PocketCalled, std::int32_t{-1}, "no pocket has the number -1"},
      {E::PocketCalled, std::int32_t{std::numeric_limits<std::int32_t>::min()}, "no pocket has the number -2147483648"},
      {E::Rack, std::string("rack"), "expected an array of vectors or nothing, got a text"},
  };
  Listener l;
  for (const Case& c : cases) {
    SCOPED_TRACE(eventName(code(c.event)));
    l.log.clear();
    l.table.dispatch(code(c.event), c.content, 2);
    EXPECT_TRUE(l.seen.empty()) << "the handler ran";
    ASSERT_EQ(l.log.size(), 1u);
    EXPECT_EQ(l.log[0], "Opponent's event " + std::to_string(code(c.event)) + " refused: " + c.why);
  }
  // Not the codec's to judge: a place off this table is the table's refusal, a strike's numbers too.
  l.table.dispatch(code(E::CuePlace), Vector3{nan, 0, 0}, 2);
  l.table.dispatch(code(E::Strike), V{{nan, 0, 0}, a}, 2);
  EXPECT_EQ(l.seen.size(), 2u);
}

TEST(MatchProtocol, ContentTheReceiverNeverReadsIsNoRefusal) {
  // Those receivers acted on the number alone; the ready event means ready whatever its text.
  Listener l;
  for (MatchEvent e : {MatchEvent::MatchUpPaused, MatchEvent::MatchUpResumed, MatchEvent::FriendRequest,
                       MatchEvent::LeftResult, MatchEvent::Rematch})
    for (const MatchValue& v : {MatchValue{std::monostate{}}, MatchValue{std::string("x")}, MatchValue{V{}}})
      l.table.dispatch(code(e), v, 2);
  EXPECT_EQ(l.seen.size(), 15u);
  const match::Decoded<match::Ready> ready = match::decode<match::Ready>(std::int32_t{7});
  ASSERT_TRUE(ready);
  EXPECT_FALSE(ready.payload->cue) << "ready, its cue unnamed";
  EXPECT_TRUE(l.log.empty());
}

TEST(MatchDispatch, CodesWithoutAHandlerAreIgnoredAndTheLogTakesTheFirstRefusalsOnly) {
  std::vector<std::string> log;
  int strikes = 0;
  MatchDispatch quiet([&log](const std::string& line) { log.push_back(line); });
  quiet.on<MatchEvent::Strike>([&strikes](const match::Strike&, int) { ++strikes; });
  quiet.dispatch(code(MatchEvent::Aim), Quaternion{}, 2);  // another listener's
  quiet.dispatch(77, std::int32_t{1}, 2);                  // no event's, and this table does not say
  EXPECT_TRUE(log.empty());

  MatchDispatch reporting([&log](const std::string& line) { log.push_back(line); }, /*reportsUnknown=*/true);
  reporting.dispatch(code(MatchEvent::Aim), Quaternion{}, 2);
  EXPECT_TRUE(log.empty()) << "a known event without a handler here is another listener's";
  reporting.dispatch(77, std::int32_t{1}, 2);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Opponent's event 77 refused: no event has this number");

  log.clear();
  for (int k = 0; k < 100; ++k) quiet.dispatch(code(MatchEvent::Strike), std::int32_t{k}, 2);
  EXPECT_EQ(strikes, 0);
  ASSERT_EQ(log.size(), static_cast<size_t>(MatchDispatch::kLogged + 1));
  EXPECT_EQ(log.back(), "Opponent's events: further refusals are not logged");
  quiet.resetLog();
  quiet.dispatch(code(MatchEvent::Strike), std::int32_t{1}, 2);
  EXPECT_EQ(log.size(), static_cast<size_t>(MatchDispatch::kLogged + 2)) << "a new room logs again";
  quiet.dispatch(code(MatchEvent::Strike), V{{1, 0, 0}, {0, 0, 0}}, 2);
  EXPECT_EQ(strikes, 1);
}

TEST(MatchProtocol, ARoomOfAnotherVersionIsRefusedAndOneWithoutAVersionIsAnOlderGamesOfThisOne) {
  struct Case {
    const char* name;
    std::map<std::string, MatchValue> properties;
    bool refused;
  };
  const Case cases[] = {
      {"no version (an older game)", {{"tbl", std::int32_t{1}}}, false},
      {"this version", {{kMatchProtocolKey, kMatchProtocolVersion}}, false},
      {"a later version", {{kMatchProtocolKey, kMatchProtocolVersion + 1}}, true},
      {"version 0", {{kMatchProtocolKey, std::int32_t{0}}}, true},
      {"a version that is no number", {{kMatchProtocolKey, std::string("1")}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(otherProtocolVersion(c.properties) != nullptr, c.refused);
  }
}

}  // namespace
}  // namespace rl
