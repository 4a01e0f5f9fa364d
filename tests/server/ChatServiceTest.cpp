// The chat service over ENet, against the real daemon.

#include "TestDaemon.h"
#include "server/chat/ChatService.h"

namespace rl::test {
namespace {

using wire::ChatMessage;
using wire::ChatOp;

// Drives the chat service through real ENet client connections to the daemon held in the inherited
// `d`. A guest login gives an id and a session ticket, the ticket is exchanged for a room token,
// and that token authenticates the connection. The tests then send messages built by msg() and
// wait for a given op, using short timed waits to show that something does not arrive. Two tests
// also compare the service's own counters from stats() with what the clients did.
class ChatService : public SqliteDaemonTest {
 protected:
  struct User {
    std::string id;
    std::unique_ptr<ChatConn> conn;
  };
  User user(const std::string& device) {
    auto [id, ticket] = d->guest(device);
    User u{id, std::make_unique<ChatConn>(d->daemon().chatPort())};
    // EXPECT, because ASSERT can't be used in a function that returns a value; a failed login is
    // recorded and the test carries on with the connection unauthenticated.
    EXPECT_TRUE(u.conn->auth(id, d->roomToken(ticket)));
    return u;
  }
  static ChatMessage msg(ChatOp op) {
    ChatMessage m;
    m.op = op;
    return m;
  }
};

TEST_F(ChatService, WatchedFriendsGetTheirStatusAtOnceAndOnEveryChange) {
  User a = user("a"), b = user("b");
  auto [offId, offTicket] = d->guest("offline");
  ChatMessage add = msg(ChatOp::AddFriends);
  add.names = {b.id, offId};
  a.conn->send(add);
  // The two statuses may come in either order, so the expected value is picked by the user each
  // one names.
  for (int i = 0; i < 2; ++i) {
    auto s = a.conn->waitOp(ChatOp::StatusUpdate);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, s->user == offId ? wire::kStatusOffline : wire::kStatusOnline) << s->user;
  }
  b.conn->setStatus(7);
  auto seven = a.conn->waitOp(ChatOp::StatusUpdate);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->user, b.id);
  EXPECT_EQ(seven->status, 7);

  b.conn->disconnect();
  auto gone = a.conn->waitOp(ChatOp::StatusUpdate);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, wire::kStatusOffline);

  // Removed friends are no longer reported.
  ChatMessage rm = msg(ChatOp::RemoveFriends);
  rm.names = {b.id};
  a.conn->send(rm);
  // Gives the removal time to be sent and handled before "b" signs in again; otherwise the new
  // sign-in could still be reported to a watcher.
  a.conn->pump(std::chrono::milliseconds(50));
  User b2 = user("b");
  EXPECT_FALSE(a.conn->waitOp(ChatOp::StatusUpdate, std::chrono::milliseconds(200)));
}

TEST_F(ChatService, PrivateMessagesCarryTheAuthenticatedSender) {
  User a = user("a"), b = user("b");
  ChatMessage pm = msg(ChatOp::SendPrivate);
  pm.user = b.id;
  pm.text = "INVITE_SEND;" + b.id + a.id + ";Ann;500;2";
  a.conn->send(pm);
  auto got = b.conn->waitOp(ChatOp::PrivateMessage);
  ASSERT_TRUE(got);
  // The `user` field names the recipient on the way in and the sender on the way out. The sent
  // message never says who wrote it, so a.id has to come from the authenticated connection.
  EXPECT_EQ(got->user, a.id);
  EXPECT_EQ(got->text, pm.text);
  ChatMessage bad = msg(ChatOp::SendPrivate);
  bad.user = "not an id";
  bad.text = pm.text;  // the same invite, to a malformed recipient
  a.conn->send(bad);
  EXPECT_TRUE(a.conn->waitOp(ChatOp::Error));
}

TEST_F(ChatService, ChannelsDeliverToSubscribersOnly) {
  User a = user("a"), b = user("b"), c = user("c");
  ChatMessage sub = msg(ChatOp::Subscribe);
  sub.names = {"invitationsChannel"};
  a.conn->send(sub);
  b.conn->send(sub);
  // Both confirmations are awaited before publishing: a and b are separate connections, so b's
  // subscription could otherwise be handled after a's publish and miss it.
  ASSERT_TRUE(a.conn->waitOp(ChatOp::Subscribed));
  ASSERT_TRUE(b.conn->waitOp(ChatOp::Subscribed));
  ChatMessage pub = msg(ChatOp::Publish);
  pub.channel = "invitationsChannel";
  pub.text = "So Long, and Thanks for All the Fish!";
  a.conn->send(pub);
  auto got = b.conn->waitOp(ChatOp::ChannelMessage);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->user, a.id);
  EXPECT_EQ(got->text, pub.text);
  // c is signed in but never subscribed, so silence here is due to the missing subscription, not
  // to missing authentication.
  EXPECT_FALSE(c.conn->waitOp(ChatOp::ChannelMessage, std::chrono::milliseconds(100)));
  c.conn->send(pub);
  EXPECT_TRUE(c.conn->waitOp(ChatOp::Error)) << "publishing needs a subscription";
}

// Connect, subscribe to 32 new names, leave, again and again: once every name stayed for good
// and the daemon grew by 100 MB in seconds.
TEST_F(ChatService, ChannelsGoWithTheirLastSubscriber) {
  User stays = user("stays");
  ChatMessage keep = msg(ChatOp::Subscribe);
  keep.names = {"shared"};
  stays.conn->send(keep);
  ASSERT_TRUE(stays.conn->waitOp(ChatOp::Subscribed));
  auto [id, ticket] = d->guest("churn");
  std::string token = d->roomToken(ticket);
  constexpr int kRounds = 20, kPerRound = 32;
  std::size_t peak = 0;
  // Each round adds 31 names used by no other round, 620 in all. If names outlived their
  // subscribers, the final count would be 621 with the shared one, not 1.
  for (int round = 0; round < kRounds; ++round) {
    ChatConn c(d->daemon().chatPort());
    ASSERT_TRUE(c.auth(id, token));
    ChatMessage sub = msg(ChatOp::Subscribe);
    sub.names.push_back("shared");
    // Starts at 1 because "shared" already takes one of the 32 places: round 0 adds r0-1 to r0-31.
    for (int i = 1; i < kPerRound; ++i) sub.names.push_back("r" + std::to_string(round) + "-" + std::to_string(i));
    c.send(sub);
    ASSERT_TRUE(c.waitOp(ChatOp::Subscribed));
    // Read once the subscription is confirmed, so this round's names are counted. A previous round
    // still held at that moment would give 63 instead of 32.
    peak = std::max(peak, d->daemon().chat().stats().channels);
    c.disconnect();
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // The daemon learns of the last disconnect on its own time, so wait until `stays` is the only
  // user left, for at most three seconds, servicing its connection meanwhile.
  while (d->daemon().chat().stats().users > 1 && std::chrono::steady_clock::now() < until)
    stays.conn->pump(std::chrono::milliseconds(5));
  EXPECT_EQ(peak, static_cast<std::size_t>(kPerRound)) << "one round's names and the shared one";
  EXPECT_EQ(d->daemon().chat().stats().channels, 1u) << "only the channel someone still holds";
  // The shared channel still works for whoever holds it.
  ChatMessage pub = msg(ChatOp::Publish);
  pub.channel = "shared";
  pub.text = "still here";
  stays.conn->send(pub);
  // The publisher is itself the subscriber here, so it must get its own message back.
  EXPECT_TRUE(stays.conn->waitOp(ChatOp::ChannelMessage));
}

TEST_F(ChatService, UnauthenticatedAndMalformedTrafficIsDropped) {
  auto [aid, at] = d->guest("a");
  ChatConn anon(d->daemon().chatPort());
  // Drops are checked as a difference from this reading, not as an absolute count.
  auto before = d->daemon().chat().stats().dropped;
  ChatMessage pm = msg(ChatOp::SendPrivate);
  pm.user = aid;
  pm.text = "spoof";
  anon.send(pm);                       // before authentication
  anon.sendBytes({0x07, 0xff, 0xff});  // truncated
  anon.sendBytes({});                  // empty
  ChatMessage auth = msg(ChatOp::Auth);
  auth.version = "1.0";
  auth.username = aid;
  auth.token = at;  // a session ticket is not a room/chat token
  anon.send(auth);
  EXPECT_TRUE(anon.waitOp(ChatOp::AuthFailed));
  // The three are the private message sent too early, the truncated one and the empty one; the
  // refused authentication is answered but not counted as dropped.
  EXPECT_EQ(d->daemon().chat().stats().dropped, before + 3);
  // The two that could not be read are answered with the protocol's error, naming their kind.
  for (std::uint8_t kind : {std::uint8_t{0x07}, std::uint8_t{0}}) {
    auto e = anon.waitOp(ChatOp::Error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "MalformedMessage");
    EXPECT_EQ(static_cast<std::uint8_t>(e->failedOp), kind);
  }
  User a = user("a");  // still serving
  // Signs in with the device name of the early message's recipient, so a message held back for
  // later delivery would show up here.
  EXPECT_FALSE(a.conn->waitOp(ChatOp::PrivateMessage, std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace rl::test
