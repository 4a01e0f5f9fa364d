// The match events' codec and dispatch: what each event carries on the wire (what released games
// send and read), payloads that must be refused, and the room version rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "match/MatchProtocol.h"

namespace rl {
namespace {

using V = std::vector<Vector3>;

// Every event with a handler that records what it was given, encoded again.
struct Listener {
  // Lines the dispatch table reports, in order. A test that expects no refusal checks that this
  // stays empty.
  std::vector<std::string> log;
  // Unknown numbers are reported here too, so an empty log also shows that every dispatched code
  // was a known event.
  MatchDispatch table{[this](const std::string& line) { log.push_back(line); }, /*reportsUnknown=*/true};
  // The code comes from the handler's own event, not from the dispatched number, so a handler
  // bound under the wrong number would show. Encoding the payload again gives one comparable type
  // for every kind of event.
  std::vector<std::pair<std::uint8_t, MatchValue>> seen;

  // The handler registration takes the event as a template argument, so a run-time loop over the
  // events will not do. An index sequence makes each array element a constant expression.
  Listener() { bind(std::make_index_sequence<kMatchEvents.size()>{}); }
  // The fold over the comma operator registers one handler for each index. The handlers capture
  // this, so a Listener must stay where it was built: handlers in a copy would still write to the
  // first object.
  template <std::size_t... I>
  void bind(std::index_sequence<I...>) {
    (table.on<kMatchEvents[I]>([this](const MatchPayload<kMatchEvents[I]>& p, int) {
      // The actor number is dropped. Only the event and its decoded content are recorded.
      seen.emplace_back(code(kMatchEvents[I]), match::encode(p));
    }),
     ...);
  }
};

// One event's result with its payload type erased, so that rows of different payload types fit in
// one array. The encoded member is what the codec produced; the wire member is the value written
// out by hand in the test.
struct RoundTrip {
  std::uint8_t code;
  MatchValue encoded, wire;
  bool decodesBack;
};
// Builds a row for an event fixed at compile time, which selects the payload type to encode and
// decode.
template <MatchEvent E>
RoundTrip row(const MatchPayload<E>& p, MatchValue wire) {
  // Decodes the codec's own output, not the expected wire value. The two are compared separately,
  // so a codec that agrees with itself but has changed its format still fails.
  const match::Decoded<MatchPayload<E>> back = match::decode<MatchPayload<E>>(match::encode(p));
  // The check of the result comes before the dereference: a refused decode has no payload to read,
  // and the row then simply says false.
  return {code(E), match::encode(p), std::move(wire), back && *back.payload == p};
}

// Checks each row in three ways: the encoding equals the handwritten wire value, the payload
// survives encoding and decoding, and dispatching the wire value reaches the event's own handler.
// Closing checks then tie the rows to the full list of events.
TEST(MatchProtocol, EveryEventEncodesAsReleasedGamesSendItAndDecodesBack) {
  using E = MatchEvent;
  // The two vectors differ in every component, so swapped or repeated elements change the result.
  const Vector3 a{1.5f, -0.69f, -0.24f}, b{-2.9f, 0.25f, 0};
  const Quaternion q = Quaternion::eulerZ(33);
  // Six vectors are two balls' worth, since a snapshot holds three vectors a ball.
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
  // One listener serves all the rows, so the records add up and can be counted after the loop.
  Listener l;
  std::set<std::uint8_t> covered;
  for (const RoundTrip& r : rows) {
    SCOPED_TRACE(eventName(r.code));
    covered.insert(r.code);
    EXPECT_EQ(r.encoded, r.wire) << "the content's kind on the wire";
    EXPECT_TRUE(r.decodesBack);
    // The handwritten value is dispatched, not the codec's output, so the receiving side is tested
    // against the format itself.
    l.table.dispatch(r.code, r.wire, 2);
    // Stops the test before the last record is read from an empty list.
    ASSERT_FALSE(l.seen.empty());
    EXPECT_EQ(l.seen.back().first, r.code) << "its own handler";
    EXPECT_EQ(l.seen.back().second, r.wire);
  }
  // One record for each row: 33 rows cover 32 events, because the rack appears both with positions
  // and without. A handler that ran twice, or not at all, would upset the count.
  EXPECT_EQ(l.seen.size(), std::size(rows));
  EXPECT_TRUE(l.log.empty());
  // An event added to the list without a row above fails here, so new events cannot go untested.
  for (MatchEvent e : kMatchEvents) EXPECT_TRUE(covered.count(code(e))) << eventName(code(e));
  // The numbers on the wire; a renumbering would split the game from every released one.
  const std::set<int> numbers = {0,  5,  6,  7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,
                                 20, 21, 22, 141, 142, 151, 152, 192, 193, 194, 195, 196, 197, 198, 199, 200};
  // Both sides are sets, so order does not matter. Two events sharing a number would merge into
  // one entry and leave this set short.
  std::set<int> ours;
  for (MatchEvent e : kMatchEvents) ours.insert(code(e));
  EXPECT_EQ(ours, numbers);
}

// The listener has a handler for each event, so a handler that stays silent means the payload was
// refused, not that nobody was listening.
TEST(MatchProtocol, AMalformedPayloadIsRefusedWithWhyAndItsHandlerNeverRuns) {
  using E = MatchEvent;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vector3 a{1, 0, 0};
  // The last member is only the reason. The prefix with the event's number is added when the log
  // line is compared.
  struct Case {
    E event;
    MatchValue content;
    const char* why;
  };
  // The cases cover the wrong kind of content, the wrong length and numbers out of range. For
  // instance, 47 vectors are 15 balls and 2 vectors over. Pocket 6 is one past pocket 5, which the
  // round trip accepts, and the smallest 32-bit integer has no positive counterpart, so a check
  // that negated it would overflow.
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
    // Clearing the log lets each case expect exactly one line. The list of handled events is not
    // cleared, so one handler that ran by mistake also fails the cases after it.
    l.log.clear();
    l.table.dispatch(code(c.event), c.content, 2);
    EXPECT_TRUE(l.seen.empty()) << "the handler ran";
    // Fatal because the next check reads the first line.
    ASSERT_EQ(l.log.size(), 1u);
    EXPECT_EQ(l.log[0], "Opponent's event " + std::to_string(code(c.event)) + " refused: " + c.why);
  }
  // Not the codec's to judge: a place off this table is the table's refusal, a strike's numbers too.
  l.table.dispatch(code(E::CuePlace), Vector3{nan, 0, 0}, 2);
  l.table.dispatch(code(E::Strike), V{{nan, 0, 0}, a}, 2);
  // The list was empty until now, so two records mean that both payloads were delivered. Only the
  // count is compared, since a NaN never equals itself.
  EXPECT_EQ(l.seen.size(), 2u);
}

// Here a content of the wrong kind must still reach the handler, unlike the events whose content
// is read.
TEST(MatchProtocol, ContentTheReceiverNeverReadsIsNoRefusal) {
  // Those receivers acted on the number alone; the ready event means ready whatever its text.
  Listener l;
  for (MatchEvent e : {MatchEvent::MatchUpPaused, MatchEvent::MatchUpResumed, MatchEvent::FriendRequest,
                       MatchEvent::LeftResult, MatchEvent::Rematch})
    for (const MatchValue& v : {MatchValue{std::monostate{}}, MatchValue{std::string("x")}, MatchValue{V{}}})
      l.table.dispatch(code(e), v, 2);
  // Five events with three contents each make 15 calls, none of them refused.
  EXPECT_EQ(l.seen.size(), 15u);
  // Decoded directly because the interest lies in the payload: an integer where a text is usual
  // still yields a ready message, with its cue left empty.
  const match::Decoded<match::Ready> ready = match::decode<match::Ready>(std::int32_t{7});
  ASSERT_TRUE(ready);
  EXPECT_FALSE(ready.payload->cue) << "ready, its cue unnamed";
  EXPECT_TRUE(l.log.empty());
}

// Uses two tables that write to one log: one with a single handler that keeps quiet about unknown
// numbers, and one with no handlers that reports them. The first is then flooded with refusals to
// reach the logging limit.
TEST(MatchDispatch, CodesWithoutAHandlerAreIgnoredAndTheLogTakesTheFirstRefusalsOnly) {
  std::vector<std::string> log;
  int strikes = 0;
  // The reporting of unknown numbers is left at its default, which the dispatch of 77 below shows
  // to be off.
  MatchDispatch quiet([&log](const std::string& line) { log.push_back(line); });
  quiet.on<MatchEvent::Strike>([&strikes](const match::Strike&, int) { ++strikes; });
  quiet.dispatch(code(MatchEvent::Aim), Quaternion{}, 2);  // another listener's
  quiet.dispatch(77, std::int32_t{1}, 2);                  // no event's, and this table does not say
  EXPECT_TRUE(log.empty());

  // No handler is bound to this table, so its two dispatches differ only in whether the number
  // belongs to an event.
  MatchDispatch reporting([&log](const std::string& line) { log.push_back(line); }, /*reportsUnknown=*/true);
  reporting.dispatch(code(MatchEvent::Aim), Quaternion{}, 2);
  EXPECT_TRUE(log.empty()) << "a known event without a handler here is another listener's";
  reporting.dispatch(77, std::int32_t{1}, 2);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Opponent's event 77 refused: no event has this number");

  log.clear();
  // An integer is never a strike, so all 100 are refused. That is meant to be well past the
  // logging limit, or the closing notice would not appear.
  for (int k = 0; k < 100; ++k) quiet.dispatch(code(MatchEvent::Strike), std::int32_t{k}, 2);
  EXPECT_EQ(strikes, 0);
  // The refusals up to the limit, plus the one notice that ends them. The rest of the 100 add
  // nothing.
  ASSERT_EQ(log.size(), static_cast<size_t>(MatchDispatch::kLogged + 1));
  EXPECT_EQ(log.back(), "Opponent's events: further refusals are not logged");
  // Resets the table's count, not the lines already collected here, which is why the next refusal
  // makes the size the limit plus two.
  quiet.resetLog();
  quiet.dispatch(code(MatchEvent::Strike), std::int32_t{1}, 2);
  EXPECT_EQ(log.size(), static_cast<size_t>(MatchDispatch::kLogged + 2)) << "a new room logs again";
  // The limit silences the log only. A well-formed strike after all those refusals still runs its
  // handler.
  quiet.dispatch(code(MatchEvent::Strike), V{{1, 0, 0}, {0, 0, 0}}, 2);
  EXPECT_EQ(strikes, 1);
}

// The frame state as the daemon writes it (server/room/RoomService.cpp): balls 3 and 12 potted,
// actor 2 on solids and to play, the break played.
nlohmann::json daemonFrameState() {
  nlohmann::json balls = nlohmann::json::array();
  for (int n = 0; n < 16; ++n) {
    // Potted balls get a place away from the others and from each other: ball 3 has y 1.1 and ball
    // 12 has 1.1 - 0.38 = 0.72. The balls in play step along x from -4.1, so no two balls share a
    // place and a mixed-up index shows.
    const bool potted = n == 3 || n == 12;
    // Floats the way the referee holds them, written out at full length.
    const Vector3 p =
        potted ? Vector3{6.4f, 1.1f - 0.38f * static_cast<float>(n == 12), 5.61f}
               : Vector3{-4.1f + 0.53f * static_cast<float>(n), 0.7071f - 0.1f * static_cast<float>(n), -0.24f};
    balls.push_back({{"x", p.x}, {"y", p.y}, {"z", p.z}, {"potted", potted}});
  }
  // Each group names the actor who has it, so solids belong to actor 2, who is also the one to
  // play.
  return {{"refereed", true},
          {"balls", std::move(balls)},
          {"turn", 2},
          {"groups", {{"solids", 2}, {"stripes", 3}}},
          {"cueBallInHand", false},
          {"breakPlayed", true},
          {"escrow", "open"}};
}

// Parses the text and compares each field with the JSON object it was written from.
TEST(MatchProtocol, TheDaemonsFrameStateIsReadWhole) {
  const nlohmann::json sent = daemonFrameState();
  const std::string text = sent.dump();
  const match::Decoded<match::FrameStateView> d = match::parseFrameState(text);
  ASSERT_TRUE(d) << d.error;
  // A reference into the decoded result, which must outlive it.
  const match::FrameStateView& s = *d.payload;
  EXPECT_TRUE(s.refereed);
  EXPECT_EQ(s.escrow, match::FrameStateView::Escrow::Open);
  for (int n = 0; n < 16; ++n) {
    const nlohmann::json& b = sent["balls"][static_cast<std::size_t>(n)];
    // Exact equality is intended. A float widens to a double without loss, the JSON text keeps
    // enough digits to restore that double, and narrowing it gives the first float back.
    EXPECT_EQ(s.balls[static_cast<std::size_t>(n)].position,
              (Vector3{b["x"].get<float>(), b["y"].get<float>(), b["z"].get<float>()}))
        << "ball " << n << ": the referee's float, to the bit";
    EXPECT_EQ(s.balls[static_cast<std::size_t>(n)].potted, n == 3 || n == 12) << "ball " << n;
  }
  EXPECT_EQ(s.turn, 2);
  // Groups are optional, so their presence is settled before either side is read.
  ASSERT_TRUE(s.groups);
  EXPECT_EQ(s.groups->solids, 2);
  EXPECT_EQ(s.groups->stripes, 3);
  EXPECT_FALSE(s.cueBallInHand);
  EXPECT_TRUE(s.breakPlayed);
}

// The other shapes the daemon sends, and what a later one may add.
TEST(MatchProtocol, FrameStatesWithoutGroupsTurnOrRefereeAreRead) {
  using F = match::FrameStateView;
  // Each case brings its own predicate, because the shapes differ in which fields matter.
  struct Case {
    const char* name;
    std::string text;
    std::function<bool(const F&)> check;
  };
  // Every call starts from a fresh full state, so a case differs from the valid one only in what
  // its change touches.
  auto with = [](auto change) {
    nlohmann::json j = daemonFrameState();
    change(j);
    return j.dump();
  };
  // The unrefereed text has no balls, groups or flags at all: without a referee, only the turn and
  // the escrow are required.
  const Case cases[] = {
      {"unrefereed", R"({"refereed": false, "turn": null, "escrow": "open"})",
       [](const F& s) { return !s.refereed && !s.turn && s.escrow == F::Escrow::Open && !s.groups; }},
      {"before the break, groups undecided, ball in hand", with([](nlohmann::json& j) {
         // Null means undecided and is accepted. Leaving the key out is refused, as the malformed
         // cases show.
         j["groups"] = nullptr;
         j["cueBallInHand"] = true;
         j["breakPlayed"] = false;
         j["escrow"] = "none";
       }),
       [](const F& s) { return !s.groups && s.cueBallInHand && !s.breakPlayed && s.escrow == F::Escrow::None; }},
      {"a seat the daemon no longer places", with([](nlohmann::json& j) {
         j["turn"] = nullptr;
         // Only one side becomes null, so the groups are still present, with solids at 2 and
         // stripes empty.
         j["groups"]["stripes"] = nullptr;
         j["escrow"] = "closed";
       }),
       [](const F& s) {
         return !s.turn && s.groups && s.groups->solids == 2 && !s.groups->stripes && s.escrow == F::Escrow::Closed;
       }},
      {"keys this game does not know", with([](nlohmann::json& j) {
         // Unknown keys are tried both at the top level and inside a ball, and neither may cause a
         // refusal.
         j["shotClock"] = 41.5;
         j["balls"][4]["spin"] = {1, 2, 3};
       }),
       [](const F& s) { return s.refereed && s.turn == 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const match::Decoded<F> d = match::parseFrameState(c.text);
    ASSERT_TRUE(d) << d.error;
    EXPECT_TRUE(c.check(*d.payload));
  }
}

// Nearly every case breaks one thing in a valid state, so the expected message belongs to that
// fault. The messages are compared in full, and rewording one in the parser means changing it
// here.
TEST(MatchProtocol, AMalformedFrameStateIsRefusedWithWhy) {
  struct Case {
    const char* name;
    std::string text;
    // Null stands for the length refusal, whose message contains the text's size and is built in
    // the loop.
    const char* why;
  };
  auto with = [](auto change) {
    nlohmann::json j = daemonFrameState();
    change(j);
    return j.dump();
  };
  // Sets one field of one ball and leaves the other 15 as they were. The inner lambda may capture
  // by reference because it is run before this one returns.
  auto ball = [&](int n, const char* key, nlohmann::json v) {
    return with([&](nlohmann::json& j) { j["balls"][static_cast<std::size_t>(n)][key] = v; });
  };
  // These strings are named because the cases keep only pointers to their characters. A temporary
  // string would be gone by the time the loop compares it.
  const std::string ball0 = "the frame state's ball 0 is not a finite place and a potted flag";
  const std::string ball7 = "the frame state's ball 7 is not a finite place and a potted flag";
  std::string padded = daemonFrameState().dump();
  // Inserted just after the opening brace, so the text remains valid JSON with one unknown key,
  // which would otherwise be ignored. The spaces alone fill the byte limit and the rest goes over
  // it, so length is the only ground for refusal.
  padded.insert(1, "\"pad\": \"" + std::string(match::FrameStateView::kMaxBytes, ' ') + "\", ");
  // Some numbers are valid JSON yet do not fit their field. Shifting 1 by 40 exceeds 32 bits and
  // would become 0 if cut down to them; 1e39 fits a double but is beyond a float's maximum of
  // about 3.4e38. Ball 3 is potted, which shows that potted balls' places are checked as well.
  const Case cases[] = {
      {"empty", "", "the frame state is not a JSON object"},
      {"not JSON", "{refereed: true}", "the frame state is not a JSON object"},
      {"an array", "[true]", "the frame state is not a JSON object"},
      {"nested past the parser's depth", std::string(100, '[') + std::string(100, ']'),
       "the frame state is not a JSON object"},
      {"too long", padded, nullptr},
      {"no referee flag", with([](nlohmann::json& j) { j.erase("refereed"); }),
       "the frame state says not whether it is refereed"},
      {"the referee flag a text", with([](nlohmann::json& j) { j["refereed"] = "true"; }),
       "the frame state says not whether it is refereed"},
      {"no escrow", R"({"refereed": false, "turn": null})", "the frame state has no escrow"},
      {"an escrow of another state", with([](nlohmann::json& j) { j["escrow"] = "paid"; }),
       "the frame state's escrow is neither open, closed nor none"},
      {"no turn", R"({"refereed": false, "escrow": "open"})", "the frame state has no turn"},
      {"turn 0, the daemon's own number", with([](nlohmann::json& j) { j["turn"] = 0; }),
       "the frame state's turn is no actor"},
      {"a negative turn", with([](nlohmann::json& j) { j["turn"] = -2; }), "the frame state's turn is no actor"},
      {"a turn past an actor's range", with([](nlohmann::json& j) { j["turn"] = 1ll << 40; }),
       "the frame state's turn is no actor"},
      {"a fractional turn", with([](nlohmann::json& j) { j["turn"] = 1.5; }), "the frame state's turn is no actor"},
      {"a turn as text", with([](nlohmann::json& j) { j["turn"] = "2"; }), "the frame state's turn is no actor"},
      {"no balls", with([](nlohmann::json& j) { j.erase("balls"); }), "the frame state's balls are not 16"},
      {"15 balls", with([](nlohmann::json& j) { j["balls"].erase(15); }), "the frame state's balls are not 16"},
      {"17 balls", with([](nlohmann::json& j) { j["balls"].push_back(j["balls"][0]); }),
       "the frame state's balls are not 16"},
      {"balls as an object", with([](nlohmann::json& j) {
         j["balls"] = {{"0", 1}};
       }),
       "the frame state's balls are not 16"},
      {"a ball that is a number", with([](nlohmann::json& j) { j["balls"][7] = 7; }), ball7.c_str()},
      {"a ball without its potted flag", with([](nlohmann::json& j) { j["balls"][7].erase("potted"); }), ball7.c_str()},
      {"a potted flag as 1", ball(7, "potted", 1), ball7.c_str()},
      {"a coordinate as text", ball(0, "x", "1.5"), ball0.c_str()},
      {"a coordinate missing", with([](nlohmann::json& j) { j["balls"][0].erase("z"); }), ball0.c_str()},
      // What nlohmann writes for a float that is not finite.
      {"a null coordinate", ball(0, "y", nullptr), ball0.c_str()},
      {"a coordinate past a float's range", ball(7, "x", 1e39), ball7.c_str()},
      {"a potted ball's coordinate past a float's range", ball(3, "z", -1e39),
       "the frame state's ball 3 is not a finite place and a potted flag"},
      {"no groups", with([](nlohmann::json& j) { j.erase("groups"); }), "the frame state's groups are missing"},
      {"groups as a bool", with([](nlohmann::json& j) { j["groups"] = true; }), "the frame state's groups are missing"},
      {"groups without stripes", with([](nlohmann::json& j) { j["groups"].erase("stripes"); }),
       "the frame state's groups lack a side"},
      {"a group's actor as text", with([](nlohmann::json& j) { j["groups"]["solids"] = "2"; }),
       "the frame state's groups are not actors"},
      {"a group for the daemon", with([](nlohmann::json& j) { j["groups"]["stripes"] = 0; }),
       "the frame state's groups are not actors"},
      {"both groups to one actor", with([](nlohmann::json& j) { j["groups"]["stripes"] = 2; }),
       "the frame state gives one actor both groups"},
      {"no ball-in-hand flag", with([](nlohmann::json& j) { j.erase("cueBallInHand"); }),
       "the frame state's ball in hand or break is not a bool"},
      {"the break flag as a number", with([](nlohmann::json& j) { j["breakPlayed"] = 1; }),
       "the frame state's ball in hand or break is not a bool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const match::Decoded<match::FrameStateView> d = match::parseFrameState(c.text);
    EXPECT_FALSE(d);
    // The size comes from the case's own text, so the expected message follows the limit if that
    // changes.
    if (c.why)
      EXPECT_EQ(d.error, c.why);
    else
      EXPECT_EQ(d.error, "the frame state is " + std::to_string(c.text.size()) + " bytes");
  }
}

// The rule is equality, not order: a later version and version 0 are both refused, and so is a
// text that merely looks like a number. Only a missing key is let through.
TEST(MatchProtocol, ARoomOfAnotherVersionIsRefusedAndOneWithoutAVersionIsAnOlderGamesOfThisOne) {
  struct Case {
    const char* name;
    // Shaped like a room's properties, so the key can be absent or hold a value of any kind.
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
    // The function returns a pointer: null means the room can be played in, and anything else
    // means it is refused.
    EXPECT_EQ(otherProtocolVersion(c.properties) != nullptr, c.refused);
  }
}

}  // namespace
}  // namespace rl
