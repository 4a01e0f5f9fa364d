// The chat service on several hosts: whatever host each user entered through, statuses, private
// messages and channel messages reach them, and an account on two hosts counts as on one.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "TestDaemon.h"
#include "platform/services/ChatClient.h"
#include "server/chat/ChatService.h"

namespace rl::test {
namespace {

using wire::ChatMessage;
using wire::ChatOp;

// Runs one daemon with three chat hosts and connects users to hosts chosen by index, to check that
// messages and presence cross between them. A test first makes a guest account, then connects it
// with a room token obtained from its session ticket, and then watches, subscribes or sends.
// Results are awaited as messages on the receiving connection, while the daemon's counters are
// polled up to a deadline, because they settle some time after a disconnect. The later tests cover
// the fan-out limit and the game's own chat client.
class ChatHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    d = std::make_unique<TestDaemon>("sqlite:" + (dir.path / "store.db").string(),
                                     [](server::Settings& s) { s.chatHosts = 3; });
  }
  struct User {
    std::string id;
    std::unique_ptr<ChatConn> conn;
  };
  std::pair<std::string, std::string> account(const std::string& device) { return d->guest(device); }
  // Connected to the chat host `host` as `who` (an account and its session ticket).
  User on(std::size_t host, const std::pair<std::string, std::string>& who) {
    // at() throws if the daemon opened fewer chat ports than the index asks for.
    User u{who.first, std::make_unique<ChatConn>(d->daemon().chat().ports().at(host))};
    // EXPECT and not ASSERT, because googletest's fatal assertions return without a value and so
    // cannot be used in a function that returns one.
    EXPECT_TRUE(u.conn->auth(who.first, d->roomToken(who.second)));
    return u;
  }
  static ChatMessage msg(ChatOp op) {
    ChatMessage m;
    m.op = op;
    return m;
  }
  static void watch(User& u, const std::string& whom) { u.conn->addFriends({whom}); }
  static void subscribe(User& u, const std::string& channel) {
    ChatMessage s = msg(ChatOp::Subscribe);
    s.names = {channel};
    u.conn->send(s);
    // Waits for the confirmation, so that a message published after this call cannot overtake the
    // subscription. A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(u.conn->waitOp(ChatOp::Subscribed));
  }
  struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rackline-chat-hosts-" + server::randomHex(6));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
  } dir;
  // Declared after dir on purpose: members are destroyed in reverse order, so the daemon is gone
  // before the directory holding its store is deleted.
  std::unique_ptr<TestDaemon> d;
};

TEST_F(ChatHosts, StatusesPrivateMessagesAndChannelsCrossHosts) {
  ASSERT_EQ(d->daemon().chat().ports().size(), 3u);
  User a = on(0, account("a")), b = on(1, account("b")), c = on(2, account("c"));

  watch(a, b.id);
  auto first = a.conn->waitOp(ChatOp::StatusUpdate);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, wire::kStatusOnline) << "online on another host";
  b.conn->setStatus(7);
  auto seven = a.conn->waitOp(ChatOp::StatusUpdate);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->user, b.id);
  EXPECT_EQ(seven->status, 7);

  ChatMessage pm = msg(ChatOp::SendPrivate);
  // In a sent message user names the recipient, in the delivered one the sender. The sender is not
  // filled in here, so the server has to supply it.
  pm.user = c.id;
  pm.text = "INVITE_SEND;room;Ann;500;2";
  b.conn->send(pm);
  auto got = c.conn->waitOp(ChatOp::PrivateMessage);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->user, b.id) << "the sender as authenticated on its own host";
  EXPECT_EQ(got->text, pm.text);

  // Subscribers on every host, the publisher's own included; a host without any gets nothing.
  subscribe(a, "lobby");
  subscribe(b, "lobby");
  subscribe(c, "other");
  ChatMessage pub = msg(ChatOp::Publish);
  pub.channel = "lobby";
  pub.text = "hello";
  a.conn->send(pub);
  for (User* u : {&a, &b}) {
    auto m = u->conn->waitOp(ChatOp::ChannelMessage);
    ASSERT_TRUE(m) << u->id;
    EXPECT_EQ(m->channel, "lobby");
    EXPECT_EQ(m->user, a.id);
    EXPECT_EQ(m->text, "hello");
  }
  // Nothing may arrive, so the wait is kept short. It comes after both subscribers have their
  // copies, when a stray one for c would be due as well.
  EXPECT_FALSE(c.conn->waitOp(ChatOp::ChannelMessage, std::chrono::milliseconds(200)));
  // "lobby" has subscribers on two hosts but counts once; the second channel is "other".
  EXPECT_EQ(d->daemon().chat().stats().channels, 2u);

  b.conn->disconnect();
  auto gone = a.conn->waitOp(ChatOp::StatusUpdate);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, wire::kStatusOffline);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Waits until b is no longer counted, which leaves a and c.
  while (d->daemon().chat().stats().users > 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  a.conn->disconnect();
  c.conn->disconnect();
  until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (d->daemon().chat().stats().channels > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(d->daemon().chat().stats().channels, 0u) << "a channel goes with its last subscriber on any host";
}

// One account may hold several connections, on one host as on two: each receives its private
// messages, and watchers see it offline only when the last one ends.
TEST_F(ChatHosts, AnAccountOnTwoHostsStaysOnlineUntilItsLastConnection) {
  struct Case {
    const char* name;
    // Indexes of the hosts the two connections enter through. The watcher sits on host 0, so it is
    // remote from both in either case.
    std::size_t first, second;
  };
  for (Case k : {Case{"one host", 1, 1}, Case{"two hosts", 1, 2}}) {
    SCOPED_TRACE(k.name);
    // The case name is part of the device name, so each round gets fresh accounts and no status is
    // left over from the round before.
    auto twice = account(std::string("twice-") + k.name);
    User w = on(0, account(std::string("watcher-") + k.name));
    User one = on(k.first, twice), two = on(k.second, twice);
    watch(w, twice.first);
    auto online = w.conn->waitOp(ChatOp::StatusUpdate);
    ASSERT_TRUE(online);
    EXPECT_EQ(online->status, wire::kStatusOnline);

    ChatMessage pm = msg(ChatOp::SendPrivate);
    pm.user = twice.first;
    pm.text = "to both";
    w.conn->send(pm);
    EXPECT_TRUE(one.conn->waitOp(ChatOp::PrivateMessage));
    EXPECT_TRUE(two.conn->waitOp(ChatOp::PrivateMessage));

    one.conn->disconnect();
    // Reads updates until 300 ms pass without one. A repeated online status is allowed; only
    // offline would be wrong while the second connection stands.
    while (auto s = w.conn->waitOp(ChatOp::StatusUpdate, std::chrono::milliseconds(300)))
      EXPECT_NE(s->status, wire::kStatusOffline) << "still connected elsewhere";
    two.conn->disconnect();
    auto gone = w.conn->waitOp(ChatOp::StatusUpdate);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, wire::kStatusOffline);
  }
}

// The fan-out limit counts the subscribers of every host, so spreading them does not lift it.
TEST(ChatHostsLimits, TheFanOutLimitCountsSubscribersOnEveryHost) {
  auto dir = std::filesystem::temp_directory_path() / ("rackline-chat-fanout-" + server::randomHex(6));
  std::filesystem::create_directories(dir);
  {
    // The inner block ends the daemon's life before its directory is removed below.
    TestDaemon d("sqlite:" + (dir / "store.db").string(), [](server::Settings& s) {
      s.chatHosts = 2;
      // Set high so that the limit on messages cannot step in before the one on deliveries.
      s.chatMessagesPerSecond = 1000;
      s.chatDeliveriesPerSecond = 2;  // a burst of 8 copies
    });
    std::vector<std::unique_ptr<ChatConn>> conns;
    for (int i = 0; i < 4; ++i) {
      auto [id, ticket] = d.guest("fan" + std::to_string(i));
      // Clients 0 and 2 enter through the first host, 1 and 3 through the second. Were only local
      // subscribers counted, a message would cost 2 copies and the burst of 8 would let all four
      // through.
      conns.push_back(std::make_unique<ChatConn>(d.daemon().chat().ports()[static_cast<std::size_t>(i) % 2]));
      ASSERT_TRUE(conns.back()->auth(id, d.roomToken(ticket)));
      ChatMessage s;
      s.op = ChatOp::Subscribe;
      s.names = {"crowd"};
      conns.back()->send(s);
      ASSERT_TRUE(conns.back()->waitOp(ChatOp::Subscribed));
    }
    // Four subscribers, two on each host: the burst allows two messages, not four.
    for (int i = 0; i < 4; ++i) {
      ChatMessage p;
      p.op = ChatOp::Publish;
      p.channel = "crowd";
      p.text = std::to_string(i);
      // Sent back to back: at two copies a second, refilling the four copies of one more message
      // takes two seconds, so a slow loop could let a third one pass.
      conns[0]->send(p);
    }
    auto limited = conns[0]->waitFor([](const auto& v) {
      auto m = wire::decodeChat(v.data(), v.size());
      return m && m->op == ChatOp::Error && m->text == "RateLimited";
    });
    EXPECT_TRUE(limited);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (d.daemon().chat().stats().rateLimited < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Allows time for a late refusal, so that the next check means exactly two and not at least
    // two.
    conns[0]->pump(std::chrono::milliseconds(100));
    EXPECT_EQ(d.daemon().chat().stats().rateLimited, 2u);
  }
  std::filesystem::remove_all(dir);
}

// The game's chat client, given the chat ports of the room-token answer, enters through one at
// random; a list that does not start with its configured port is not trusted.
TEST_F(ChatHosts, TheGamesClientEntersThroughARandomHost) {
  const auto& ports = d->daemon().chat().ports();
  auto [id0, ticket0] = account("lister");
  auto answer = d->post("/account/room-token", {{"appId", "app"}}, ticket0);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.value("chatPorts", json::array()), json(ports));
  // The client compares the first entry with its configured port, so the daemon has to list that
  // port first.
  EXPECT_EQ(ports.front(), d->daemon().chatPort());

  struct Case {
    const char* name;
    // The second list starts with 1, which is not the port handed to connect, so the client must
    // ignore it and stay on the configured port.
    std::vector<std::uint16_t> list;
    bool spreads;
  };
  for (const Case& k : {Case{"the daemon's list", ports, true}, Case{"another mapping's list", {1, 2, 3}, false}}) {
    SCOPED_TRACE(k.name);
    // The first client may land anywhere and the other 11 must follow it: 3 to the power of 11 is
    // 177,147.
    constexpr int kClients = 12;  // all on one of three hosts by chance: 1 in 177,000
    std::vector<std::unique_ptr<services::ChatClient>> clients;
    int connected = 0;
    for (int i = 0; i < kClients; ++i) {
      auto [id, ticket] = account(std::string(k.name) + std::to_string(i));
      services::ChatCallbacks cb;
      cb.connected = [&connected] { ++connected; };
      clients.push_back(std::make_unique<services::ChatClient>(cb));
      clients.back()->connect("127.0.0.1", ports.front(), k.list, id, d->roomToken(ticket), "1.0");
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (connected < kClients && std::chrono::steady_clock::now() < until) {
      // All clients are polled in one loop, so their handshakes overlap and share the five
      // seconds.
      for (auto& c : clients) c->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(connected, kClients);
    std::set<std::uint16_t> used;
    for (const auto& c : clients) used.insert(c->port());
    if (k.spreads) {
      // Asks for more than one host and not for all three, since twelve random picks miss some
      // host in about 2 percent of runs.
      EXPECT_GT(used.size(), 1u);
      for (auto p : used) EXPECT_NE(std::find(ports.begin(), ports.end(), p), ports.end()) << p;
    } else {
      EXPECT_EQ(used, std::set<std::uint16_t>{ports.front()});
    }
  }
}

}  // namespace
}  // namespace rl::test
