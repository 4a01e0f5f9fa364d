// The ENet wire formats shared by the daemon and the game: every message round-trips, and
// every truncation, extension or forged count is rejected rather than half-read. Also the depth
// bound on JSON from outside.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/services/wire/ChatProtocol.h"
#include "platform/services/wire/JsonDepth.h"
#include "platform/services/wire/RoomProtocol.h"

namespace rl::wire {
namespace {

// Pins the room and chat wire formats and the nesting limit on JSON text. Sample messages are
// encoded, decoded and compared, then decoded again from damaged bytes, which have to be refused.
// Hand-written byte arrays fix the layout itself and supply forged input that encode would not be
// asked for. The JSON cases first check the depth scanner alone, then parseJson, which returns a
// discarded value for text nested too deeply.
std::vector<RoomMessage> roomSamples() {
  std::vector<RoomMessage> v;
  // Each sample starts from a new RoomMessage, so whatever fill leaves alone keeps its default and
  // nothing carries over from the sample before.
  auto add = [&](RoomOp op, auto fill) {
    RoomMessage m;
    m.op = op;
    fill(m);
    v.push_back(m);
  };
  auto none = [](RoomMessage&) {};
  add(RoomOp::Auth, [](RoomMessage& m) {
    m.version = "1.0";
    m.username = "0123456789ABCDEF";
    m.token = "t.k";
  });
  add(RoomOp::JoinLobby, none);
  add(RoomOp::JoinRandom, [](RoomMessage& m) { m.properties = {{"tbl", Value(3)}, {"isAvailable", Value(true)}}; });
  add(RoomOp::CreateRoom, [](RoomMessage& m) {
    m.maxPlayers = 2;
    m.properties = {{"tbl", Value(3)}};
    m.lobbyKeys = {"tbl", "isAvailable"};
  });
  add(RoomOp::JoinOrCreate, [](RoomMessage& m) {
    m.name = "AB";
    m.visible = false;
    m.maxPlayers = 2;
  });
  add(RoomOp::SetProperties, [](RoomMessage& m) { m.properties = {{"isAvailable", Value(false)}}; });
  add(RoomOp::LeaveRoom, [](RoomMessage& m) { m.becomeInactive = true; });
  add(RoomOp::RaiseEvent, [](RoomMessage& m) {
    m.code = 5;
    m.value = std::vector<rl::Vector3>{{1, 2, 3}, {4, 5, 6}};
  });
  add(RoomOp::AuthOk, [](RoomMessage& m) { m.name = "0123456789ABCDEF"; });
  add(RoomOp::JoinedRoom, [](RoomMessage& m) {
    m.name = "room";
    m.actor = 2;
    m.players = {{1, "A"}, {2, "B"}};
    m.properties = {{"s", Value(std::string("x"))}};
    m.maxPlayers = 2;
  });
  add(RoomOp::OperationFailed, [](RoomMessage& m) {
    m.failedOp = RoomOp::JoinOrCreate;
    m.text = "GameFull";
  });
  add(RoomOp::PlayerLeft, [](RoomMessage& m) {
    m.actor = 1;
    m.name = "A";
  });
  // The three Event samples differ in their value: a quaternion, a text, and in the last one none
  // set, so an event without content has to survive the trip too.
  add(RoomOp::Event, [](RoomMessage& m) {
    m.code = 7;
    m.actor = 1;
    m.value = rl::Quaternion(0, 0, 1, 0);
  });
  add(RoomOp::Event, [](RoomMessage& m) {
    m.code = 13;
    m.value = std::string("You poted cue ball");
  });
  add(RoomOp::Event, [](RoomMessage& m) { m.code = 10; });
  add(RoomOp::RoomOnHost, [](RoomMessage& m) {
    m.name = "AB";
    m.port = 7361;
  });
  return v;
}

// Compares these fields whatever the op, so a decoder that fills one the op doesn't carry fails as
// well, because the sample still holds the default. A field added to RoomMessage is checked only
// once it is listed here.
void expectSameRoom(const RoomMessage& a, const RoomMessage& b) {
  EXPECT_EQ(a.op, b.op);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.token, b.token);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.properties, b.properties);
  EXPECT_EQ(a.players, b.players);
  EXPECT_EQ(a.lobbyKeys, b.lobbyKeys);
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.actor, b.actor);
  EXPECT_EQ(a.maxPlayers, b.maxPlayers);
  EXPECT_EQ(a.port, b.port);
  EXPECT_EQ(a.address, b.address);
}

TEST(RoomWire, EveryMessageRoundTripsAndEveryTruncationOrExtensionIsRejected) {
  for (const auto& m : roomSamples()) {
    auto bytes = encode(m);
    auto back = decodeRoom(bytes.data(), bytes.size());
    ASSERT_TRUE(back) << int(m.op);
    expectSameRoom(m, *back);
    // Each proper prefix, from no bytes up to one byte short, has to fail. This is why the
    // RoomOnHost sample has no address: with one, the cut just before the address would be a valid
    // message.
    for (std::size_t n = 0; n < bytes.size(); ++n)
      EXPECT_FALSE(decodeRoom(bytes.data(), n)) << "op " << int(m.op) << " cut to " << n;
    bytes.push_back(0);
    EXPECT_FALSE(decodeRoom(bytes.data(), bytes.size())) << "trailing byte after op " << int(m.op);
  }
}

TEST(RoomWire, RoomOnHostWithAnAddressExtendsTheSameAddressForm) {
  RoomMessage m;
  m.op = RoomOp::RoomOnHost;
  m.name = "AB";
  m.port = 7351;
  // Encoded before the address is set, so both forms come from the same message and differ in
  // nothing else.
  const auto shortForm = encode(m);
  m.address = "10.0.0.7";
  auto bytes = encode(m);
  auto back = decodeRoom(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  expectSameRoom(m, *back);
  // The older form is the new one's prefix and still means "this daemon's address".
  ASSERT_GT(bytes.size(), shortForm.size());
  EXPECT_TRUE(std::equal(shortForm.begin(), shortForm.end(), bytes.begin()));
  auto old = decodeRoom(bytes.data(), shortForm.size());
  ASSERT_TRUE(old);
  EXPECT_EQ(old->address, "");
  // Starts one byte past the short form, since a cut exactly there is the valid message decoded
  // above. From there on the address has begun but is incomplete.
  for (std::size_t n = shortForm.size() + 1; n < bytes.size(); ++n) EXPECT_FALSE(decodeRoom(bytes.data(), n)) << n;
  bytes.push_back(0);
  EXPECT_FALSE(decodeRoom(bytes.data(), bytes.size()));
  // An address of no bytes would be a second spelling of the same-address form.
  auto empty = shortForm;
  // Four zero bytes are a little-endian text length of 0 with no characters after it.
  empty.insert(empty.end(), {0, 0, 0, 0});
  EXPECT_FALSE(decodeRoom(empty.data(), empty.size()));
}

// Round trips cannot see a byte order or sign fault shared by both ends; fixed bytes can.
TEST(RoomWire, NumbersAreLittleEndianOnTheWire) {
  struct Case {
    const char* name;
    RoomMessage message;
    std::vector<std::uint8_t> bytes;
  };
  RoomMessage event;
  event.op = RoomOp::Event;
  event.code = 7;
  event.actor = -2;
  event.value = rl::Vector3{1.0f, -2.0f, 0.5f};
  RoomMessage left;
  left.op = RoomOp::PlayerLeft;
  left.actor = 0x01020304;
  left.name = "A";
  // In the first case, 110 is the op, 7 the code, fe ff ff ff is -2 in two's complement, and 4
  // marks a 3-vector. Its floats follow low byte first: 1.0f is 0x3f800000, so 0 0 0x80 0x3f. In
  // the second, 4 3 2 1 is 0x01020304, and 1 0 0 0 is the length of "A".
  const Case cases[] = {
      {"negative actor and floats",
       event,
       {110, 7, 0xfe, 0xff, 0xff, 0xff, 4, 0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0, 0x3f}},
      {"int and text length", left, {109, 4, 3, 2, 1, 1, 0, 0, 0, 'A'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.message), c.bytes) << c.name;
    auto back = decodeRoom(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(back) << c.name;
    expectSameRoom(c.message, *back);
  }
}

// Most of these arrays are broken in one place, so that the intended check is what refuses them.
// The vector property, for example, is complete: one key, key length 1, 'k', kind 4 and all twelve
// bytes of three floats. Only its kind is wrong for a property. The huge count has to be refused
// against the bytes that are left, before anything is sized by it.
TEST(RoomWire, ForgedCountsAndWrongKindsAreRejected) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      // RaiseEvent, code 5, array of 3-vectors claiming 2^32-1 items with none present.
      {"huge vector count", {8, 5, 6, 0xff, 0xff, 0xff, 0xff}},
      {"unknown value kind", {8, 5, 42}},
      {"bool that is not 0 or 1", {8, 5, 2, 7}},
      // SetProperties with one key whose value is a 3-vector: properties are scalars only.
      {"vector property", {6, 1, 0, 0, 0, 1, 0, 0, 0, 'k', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"unknown op", {200}},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodeRoom(c.bytes.data(), c.bytes.size())) << c.name;
  RoomMessage big;
  big.op = RoomOp::RaiseEvent;
  // One character over the cap, with a length that matches the text, so the cap itself has to
  // cause the refusal.
  big.value = std::string(kMaxText + 1, 'x');
  auto bytes = encode(big);
  EXPECT_FALSE(decodeRoom(bytes.data(), bytes.size())) << "text above the cap";
}

TEST(ChatWire, EveryMessageRoundTripsAndEveryTruncationIsRejected) {
  std::vector<ChatMessage> samples;
  auto add = [&](ChatOp op, auto fill) {
    ChatMessage m;
    m.op = op;
    fill(m);
    samples.push_back(m);
  };
  add(ChatOp::Auth, [](ChatMessage& m) {
    m.version = "1.0";
    m.username = "U";
    m.token = "T";
  });
  add(ChatOp::Subscribe, [](ChatMessage& m) { m.names = {"invitationsChannel"}; });
  add(ChatOp::Publish, [](ChatMessage& m) {
    m.channel = "c";
    m.text = "hello";
  });
  add(ChatOp::SetStatus, [](ChatMessage& m) { m.status = 2; });
  add(ChatOp::AddFriends, [](ChatMessage& m) { m.names = {"A", "B"}; });
  add(ChatOp::SendPrivate, [](ChatMessage& m) {
    m.user = "B";
    m.text = "INVITE_SEND;BA;Ann;500;2";
  });
  add(ChatOp::StatusUpdate, [](ChatMessage& m) {
    m.user = "B";
    m.status = 0;
  });
  add(ChatOp::ChannelMessage, [](ChatMessage& m) {
    m.channel = "c";
    m.user = "A";
    m.text = "x";
  });
  add(ChatOp::Error, [](ChatMessage& m) {
    m.failedOp = ChatOp::Publish;
    m.text = "no";
  });
  for (const auto& m : samples) {
    auto bytes = encode(m);
    auto back = decodeChat(bytes.data(), bytes.size());
    ASSERT_TRUE(back) << int(m.op);
    EXPECT_EQ(back->op, m.op);
    EXPECT_EQ(back->names, m.names);
    EXPECT_EQ(back->user, m.user);
    EXPECT_EQ(back->text, m.text);
    EXPECT_EQ(back->status, m.status);
    EXPECT_EQ(back->token, m.token);
    // As for rooms, no cut may decode as a shorter message, down to the empty buffer at n = 0.
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(decodeChat(bytes.data(), n)) << int(m.op) << "/" << n;
  }
  ChatMessage longText;
  longText.op = ChatOp::SendPrivate;
  longText.user = "B";
  // Chat text has a cap of its own, kMaxChatText, apart from the kMaxText used for rooms.
  longText.text = std::string(kMaxChatText + 1, 'x');
  auto bytes = encode(longText);
  EXPECT_FALSE(decodeChat(bytes.data(), bytes.size()));
}

// With closed false the text is only opening brackets, which shows that depth is judged without
// waiting for a matching closer.
std::string nested(std::size_t depth, bool closed = true) {
  return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

TEST(JsonDepth, OnlyBracketsOutsideStringsCount) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max;
    bool within;
  };
  // What counts is the deepest point reached, and a depth equal to max passes: "[[]] [[[]]]" peaks
  // at 3 and fails at 2. In "]]]][[" the closers must not take the count below zero, or two
  // openers would end at -2 and pass; held at zero they reach 2 and fail at 1. In the escaped
  // backslash case the quote after the pair closes the string, so the four brackets behind it
  // count. The text ending in a backslash has no escaped character left to skip.
  const Case cases[] = {
      {"empty", "", 0, true},
      {"a scalar", "42", 0, true},
      {"one object at 1", R"({"a": 1})", 1, true},
      {"one object at 0", R"({"a": 1})", 0, false},
      {"siblings do not add up", "[[1], [2], {\"a\": 3}]", 2, true},
      {"closed then deeper", "[[]] [[[]]]", 2, false},
      {"mixed kinds", R"({"a": [{"b": [1]}]})", 4, true},
      {"mixed kinds, one over", R"({"a": [{"b": [1]}]})", 3, false},
      {"brackets in a string", R"({"a": "[[[[{{{{"})", 1, true},
      {"escaped quote keeps the string open", R"({"a": "\"[[[["})", 1, true},
      {"escaped backslash ends before the quote", R"({"a": "\\"}[[[[)", 1, false},
      {"unicode escape", R"(["\u005b[[["])", 1, true},
      {"unterminated string hides the rest", R"({"a": "[[[[)", 1, true},
      {"stray closers do not buy depth", "]]]][[", 1, false},
      {"a backslash at the very end", "[\"\\", 1, true},
      {"at the limit", nested(kMaxJsonDepth), kMaxJsonDepth, true},
      {"one past the limit", nested(kMaxJsonDepth + 1), kMaxJsonDepth, false},
      {"unclosed, deep", nested(100000, false), kMaxJsonDepth, false},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonDepthWithin(c.text, c.max), c.within) << c.name;
}

TEST(JsonDepth, TooDeepParsesAsDiscardedLikeMalformedText) {
  EXPECT_TRUE(parseJson(R"({"a": [1, {"b": "[[["}]})").is_object());
  // The outermost array holds one element, the next array in, so a size of 1 shows the text at the
  // limit was really parsed.
  EXPECT_EQ(parseJson(nested(kMaxJsonDepth)).size(), 1u);
  EXPECT_TRUE(parseJson(nested(kMaxJsonDepth + 1)).is_discarded());
  // The object adds a level of its own, making 20001. Depth is refused the same way inside a
  // member as at the top.
  EXPECT_TRUE(parseJson("{\"x\": " + nested(20000) + "}").is_discarded());
  EXPECT_TRUE(parseJson("{not json").is_discarded());
}

}  // namespace
}  // namespace rl::wire
