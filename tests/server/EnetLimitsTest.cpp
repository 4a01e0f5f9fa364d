// The room and chat services against one hostile address or sender: connection hoarding,
// channel floods, connections that stop reading. Loopback only, bounded in count and time.

#include "TestDaemon.h"
#include "server/chat/ChatService.h"
#include "server/common/EnetHost.h"
#include "server/room/RoomService.h"

namespace rl::test {
namespace {

using wire::ChatMessage;
using wire::ChatOp;

struct EnetLimited : ::testing::Test {
  std::filesystem::path tmp = std::filesystem::temp_directory_path() / ("rackline-enet-" + server::randomHex(6));
  std::unique_ptr<TestDaemon> d;
  void boot(std::function<void(server::Settings&)> tweak) {
    auto dir = tmp / server::randomHex(4);
    std::filesystem::create_directories(dir);
    d = std::make_unique<TestDaemon>("sqlite:" + (dir / "store.db").string(), std::move(tweak));
  }
  void TearDown() override {
    d.reset();
    std::filesystem::remove_all(tmp);
  }
  // A signed-in chat connection from `source` subscribed to `channel`.
  std::unique_ptr<ChatConn> chatter(const std::string& device, const std::string& source, const std::string& channel) {
    auto [id, ticket] = d->guest(device);
    auto c = std::make_unique<ChatConn>(d->daemon().chatPort(), source, std::chrono::seconds(3));
    EXPECT_TRUE(c->connected()) << device;
    EXPECT_TRUE(c->auth(id, d->roomToken(ticket))) << device;
    ChatMessage sub;
    sub.op = ChatOp::Subscribe;
    sub.names = {channel};
    c->send(sub);
    EXPECT_TRUE(c->waitOp(ChatOp::Subscribed)) << device;
    return c;
  }
};

std::size_t countOp(const std::deque<std::vector<std::uint8_t>>& inbox, ChatOp op) {
  return static_cast<std::size_t>(std::count_if(
      inbox.begin(), inbox.end(), [op](const auto& v) { return !v.empty() && v[0] == static_cast<std::uint8_t>(op); }));
}

using EnetServiceLimits = EnetLimited;

// 4,000 connections from one address once took slots real players needed.
TEST_F(EnetServiceLimits, OneAddressTakesItsShareOfSlotsAndIsToldWhyBeyondIt) {
  constexpr std::size_t kCap = 4;
  boot([](server::Settings& s) { s.peersPerAddress = static_cast<int>(kCap); });
  using Bytes = std::vector<std::uint8_t>;
  struct Service {
    const char* name;
    std::uint16_t port;
    std::function<std::optional<std::string>(const Bytes&)> refusalText;
  } services[] = {{"room", d->daemon().roomPort(),
                   [](const Bytes& v) -> std::optional<std::string> {
                     auto m = wire::decodeRoom(v.data(), v.size());
                     if (m && m->op == wire::RoomOp::AuthFailed) return m->text;
                     return std::nullopt;
                   }},
                  {"chat", d->daemon().chatPort(), [](const Bytes& v) -> std::optional<std::string> {
                     auto m = wire::decodeChat(v.data(), v.size());
                     if (m && m->op == ChatOp::AuthFailed) return m->text;
                     return std::nullopt;
                   }}};
  for (const auto& svc : services) {
    std::vector<std::unique_ptr<EnetClient>> hoard;
    auto refusal = [&](EnetClient& c) -> std::optional<std::string> {
      auto b =
          c.waitFor([&](const Bytes& v) { return svc.refusalText(v).has_value(); }, std::chrono::milliseconds(300));
      if (!b) return std::nullopt;
      return svc.refusalText(*b);
    };
    for (std::size_t i = 0; i < kCap; ++i) {
      hoard.push_back(std::make_unique<EnetClient>(svc.port, "127.0.0.2", std::chrono::seconds(3)));
      ASSERT_TRUE(hoard.back()->connected()) << svc.name << " " << i;
    }
    for (auto& c : hoard) EXPECT_FALSE(refusal(*c)) << svc.name << ": within the share";
    for (std::size_t i = 0; i < server::AddressCount::kRefusing; ++i) {
      hoard.push_back(std::make_unique<EnetClient>(svc.port, "127.0.0.2", std::chrono::seconds(3)));
      ASSERT_TRUE(hoard.back()->connected()) << svc.name;
      auto r = refusal(*hoard.back());
      ASSERT_TRUE(r) << svc.name << ": beyond the share";
      EXPECT_EQ(*r, "TooManyConnections") << svc.name;
    }
    EnetClient ignored(svc.port, "127.0.0.2", std::chrono::milliseconds(500));
    EXPECT_FALSE(ignored.connected()) << svc.name << ": refusals waiting out their grace are capped too";
  }
  // Players from elsewhere get in while the hoard stays.
  auto [id, ticket] = d->guest("real");
  ChatConn chat(d->daemon().chatPort());
  EXPECT_TRUE(chat.auth(id, d->roomToken(ticket)));
  RoomConn room(d->daemon().roomPort());
  EXPECT_EQ(room.auth(id, d->roomToken(ticket)), id);
}

// One sender once made 10,000 channel deliveries in a quarter of a second.
TEST_F(EnetServiceLimits, ASenderFloodingAChannelIsHeldToItsRate) {
  struct Case {
    const char* name;
    int messagesPerSecond, deliveriesPerSecond;
  } cases[] = {{"messages", 5, 1000000}, {"deliveries", 1000000, 15}};
  for (const auto& c : cases) {
    boot([&](server::Settings& s) {
      s.chatMessagesPerSecond = c.messagesPerSecond;
      s.chatDeliveriesPerSecond = c.deliveriesPerSecond;
    });
    std::vector<std::unique_ptr<ChatConn>> conns;
    for (int i = 0; i < 3; ++i) {
      auto [id, ticket] = d->guest(std::string(c.name) + std::to_string(i));
      conns.push_back(std::make_unique<ChatConn>(d->daemon().chatPort()));
      ASSERT_TRUE(conns.back()->auth(id, d->roomToken(ticket)));
      ChatMessage sub;
      sub.op = ChatOp::Subscribe;
      sub.names = {"lobby"};
      conns.back()->send(sub);
      ASSERT_TRUE(conns.back()->waitOp(ChatOp::Subscribed));
    }
    constexpr int kSent = 300;
    ChatMessage pub;
    pub.op = ChatOp::Publish;
    pub.channel = "lobby";
    pub.text = std::string(1000, 'x');
    for (int i = 0; i < kSent; ++i) conns[0]->send(pub);
    // Every publish reaches the daemon (the sender's side is serviced for that), then a little more
    // time for whatever got through to arrive.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto handled = [&] { return d->daemon().chat().stats().rateLimited; };
    // Refusals show that the daemon has worked through the flood: with 300 sent, at least 240 must
    // be refused. All connections are pumped, so that the sender's queue goes out and the
    // receivers take in their copies.
    while (handled() < static_cast<std::uint64_t>(kSent - 60) && std::chrono::steady_clock::now() < until)
      for (auto& conn : conns) conn->pump(std::chrono::milliseconds(10));
    for (auto& conn : conns) conn->pump(std::chrono::milliseconds(100));
    EXPECT_GE(d->daemon().chat().stats().rateLimited, static_cast<std::uint64_t>(kSent - 60)) << c.name;
    auto told = conns[0]->waitFor([](const auto& v) {
      auto m = wire::decodeChat(v.data(), v.size());
      return m && m->op == ChatOp::Error && m->text == "RateLimited";
    });
    EXPECT_TRUE(told) << c.name << ": the sender is told";
    // Counted at a subscriber other than the sender, by the first byte, which holds the kind of
    // message.
    auto got = std::count_if(conns[1]->inbox().begin(), conns[1]->inbox().end(),
                             [](const auto& v) { return v[0] == static_cast<std::uint8_t>(ChatOp::ChannelMessage); });
    EXPECT_GE(got, 1) << c.name;
    // At 5 messages a second, 60 is twelve seconds' worth, which leaves room for a slow run while
    // staying far below 300.
    EXPECT_LE(got, 60) << c.name << ": about four seconds' worth got through, not " << kSent;
    conns.clear();
    // The clients go before their daemon, and the daemon before the next case boots another.
    d.reset();
  }
}

// Slow readers from a few addresses once made the daemon hold everything published to them:
// 17 MB grew to 659 MB in a minute and none was dropped.
TEST_F(EnetServiceLimits, ChatConnectionsThatStopReadingAreDroppedPastTheQueueCap) {
  constexpr int kCap = 32 * 1024, kSilent = 6, kPublished = 100;
  boot([](server::Settings& s) {
    s.chatPeerQueueBytes = kCap;
    s.chatMessagesPerSecond = 100000;
    s.chatDeliveriesPerSecond = 1000000;
  });
  auto publisher = chatter("publisher", "127.0.0.1", "lobby");
  auto reader = chatter("reader", "127.0.0.1", "lobby");
  // From here on these never service their hosts: nothing sent to them is acknowledged.
  std::vector<std::unique_ptr<ChatConn>> silent;
  for (int i = 0; i < kSilent; ++i)
    silent.push_back(chatter("silent" + std::to_string(i), "127.0.0." + std::to_string(2 + i % 3), "lobby"));
  ChatMessage pub;
  pub.op = ChatOp::Publish;
  pub.channel = "lobby";
  pub.text = std::string(1000, 'x');  // the whole run is several times the cap for each silent one
  // At a pace the readers keep up with, so only the silent ones fall behind.
  for (int i = 0; i < kPublished; ++i) {
    publisher->send(pub);
    publisher->pump(std::chrono::milliseconds(3));
    reader->pump(std::chrono::milliseconds(3));
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto stats = [&] { return d->daemon().chat().stats(); };
  while ((stats().overfull < kSilent || countOp(reader->inbox(), ChatOp::ChannelMessage) < kPublished) &&
         std::chrono::steady_clock::now() < until) {
    publisher->pump(std::chrono::milliseconds(5));
    reader->pump(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(stats().overfull, static_cast<std::uint64_t>(kSilent)) << "every silent connection, and only they";
  EXPECT_EQ(stats().users, 2u);
  EXPECT_EQ(countOp(reader->inbox(), ChatOp::ChannelMessage), static_cast<std::size_t>(kPublished))
      << "a reader alongside gets everything";
  EXPECT_FALSE(reader->disconnected());
  EXPECT_FALSE(publisher->disconnected());
}

// 100,000 status changes from one connection once held every other status change back for
// 17-20 s, and adding then removing 1,024 friends over and over drew 307,200 statuses in 3 s.
TEST_F(EnetServiceLimits, StatusAndWatchFloodsAreRefusedPastTheirBurst) {
  constexpr std::size_t kAllowance = 30;  // 4 s worth at once, then 2 a second while the test runs
  constexpr std::size_t kNames = 50;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kNames; ++i) {
    char id[17];
    std::snprintf(id, sizeof id, "%016zX", 0xF00D0000u + i);
    names.push_back(id);
  }
  struct Case {
    const char* name;
    ChatOp op;
    std::size_t requests;
  } cases[] = {{"status", ChatOp::SetStatus, 500}, {"watch", ChatOp::AddFriends, 400}};
  for (const auto& c : cases) {
    boot({});
    auto [fid, fticket] = d->guest("flooder");
    auto [bid, bticket] = d->guest("bystander");
    auto [wid, wticket] = d->guest("watcher");
    ChatConn flooder(d->daemon().chatPort()), bystander(d->daemon().chatPort()), watcher(d->daemon().chatPort());
    ASSERT_TRUE(flooder.auth(fid, d->roomToken(fticket)));
    ASSERT_TRUE(bystander.auth(bid, d->roomToken(bticket)));
    ASSERT_TRUE(watcher.auth(wid, d->roomToken(wticket)));
    watcher.addFriends({fid, bid});
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(watcher.waitOp(ChatOp::StatusUpdate)) << c.name;
    for (std::size_t i = 0; i < c.requests; ++i) {
      if (c.op == ChatOp::SetStatus) {
        flooder.setStatus(3 + static_cast<int>(i % 2));  // a change every time
      } else {
        ChatMessage m;
        m.op = i % 2 ? ChatOp::RemoveFriends : ChatOp::AddFriends;
        m.names = names;
        flooder.send(m);
      }
      if (i % 50 == 0) flooder.pump(std::chrono::milliseconds(1));
    }
    // Every request reaches the daemon before the bystander speaks.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (d->daemon().chat().stats().rateLimited < c.requests - kAllowance &&
           std::chrono::steady_clock::now() < until) {
      flooder.pump(std::chrono::milliseconds(5));
      watcher.pump(std::chrono::milliseconds(1));
      bystander.pump(std::chrono::milliseconds(1));
    }
    EXPECT_GE(d->daemon().chat().stats().rateLimited, c.requests - kAllowance) << c.name;
    bystander.setStatus(7);
    std::size_t floodUpdates = 0;
    std::optional<ChatMessage> heard;
    while (!heard) {
      auto u = watcher.waitOp(ChatOp::StatusUpdate);
      if (!u) break;
      if (u->user == bid && u->status == 7)
        heard = u;
      else
        ++floodUpdates;
    }
    EXPECT_TRUE(heard) << c.name << ": the bystander's change reaches its watcher";
    flooder.pump(std::chrono::milliseconds(100));
    auto told = flooder.waitFor([&](const auto& v) {
      auto m = wire::decodeChat(v.data(), v.size());
      return m && m->op == ChatOp::Error && m->text == "RateLimited";
    });
    EXPECT_TRUE(told) << c.name << ": the flooder is told";
    if (told) {
      auto refusal = wire::decodeChat(told->data(), told->size());
      EXPECT_EQ(refusal->failedOp, c.op == ChatOp::SetStatus ? ChatOp::SetStatus : ChatOp::AddFriends) << c.name;
    }
    if (c.op == ChatOp::SetStatus) {
      EXPECT_LE(floodUpdates, kAllowance) << "ahead of the bystander's change, not " << c.requests;
    } else {
      EXPECT_LE(countOp(flooder.inbox(), ChatOp::StatusUpdate), kAllowance * kNames)
          << "not " << c.requests / 2 * kNames;
    }
    d.reset();
  }
}

// The watch list bounds what one request answers with and what each status change fans out to.
TEST_F(EnetServiceLimits, AWatchListPastItsCapIsRefused) {
  constexpr int kCap = 8;
  boot([](server::Settings& s) { s.chatWatchedPerConnection = kCap; });
  auto [id, ticket] = d->guest("watcher");
  ChatConn c(d->daemon().chatPort());
  ASSERT_TRUE(c.auth(id, d->roomToken(ticket)));
  auto named = [](int from, int n) {
    std::vector<std::string> v;
    for (int i = from; i < from + n; ++i) {
      char buf[17];
      std::snprintf(buf, sizeof buf, "%016X", 0xBEEF00 + i);
      v.push_back(buf);
    }
    return v;
  };
  struct Case {
    const char* name;
    int from, count;
    bool refused;
  } cases[] = {
      {"over the cap at once", 0, kCap + 1, true}, {"up to the cap", 0, kCap, false}, {"one more", kCap, 1, true}};
  for (const auto& k : cases) {
    c.addFriends(named(k.from, k.count));
    if (k.refused) {
      auto e = c.waitOp(ChatOp::Error);
      ASSERT_TRUE(e) << k.name;
      EXPECT_EQ(e->failedOp, ChatOp::AddFriends) << k.name;
      EXPECT_EQ(e->text, "too many watched users") << k.name;
    }
    c.pump(std::chrono::milliseconds(100));
    EXPECT_EQ(countOp(c.inbox(), ChatOp::StatusUpdate), k.refused ? 0u : static_cast<std::size_t>(k.count)) << k.name;
    c.inbox().clear();
  }
}

// 250 addresses holding 16 connections each, every one within peers_per_address, once took a
// host's every slot: no login got in. Near the cap a newcomer from a new source now gets the
// place of a connection of the busiest source; a game under way between players of their own
// addresses is never what goes.
TEST_F(EnetServiceLimits, AHostFilledByAFewSourcesStillAdmitsANewOne) {
  constexpr int kMaxPeers = 16, kPerAddress = 4, kSources = 6;
  struct Case {
    const char* name;
    bool room;
    bool hoardSignsIn;  // and, on rooms, plays: then it is all there is to evict
  } cases[] = {{"room, unauthenticated hoard", true, false},
               {"room, hoard playing in rooms", true, true},
               {"chat, unauthenticated hoard", false, false},
               {"chat, signed-in hoard", false, true}};
  for (const auto& c : cases) {
    boot([](server::Settings& s) {
      s.maxPeers = kMaxPeers;
      s.peersPerAddress = kPerAddress;
    });
    const std::uint16_t port = c.room ? d->daemon().roomPort() : d->daemon().chatPort();
    auto open = [&](const std::string& source, std::chrono::milliseconds t) -> std::unique_ptr<EnetClient> {
      if (c.room) return std::make_unique<RoomConn>(port, source, t);
      return std::make_unique<ChatConn>(port, source, t);
    };
    int devices = 0;
    auto signIn = [&](EnetClient& conn) {
      auto [id, ticket] = d->guest(std::string(c.name) + std::to_string(++devices));
      auto token = d->roomToken(ticket);
      return c.room ? static_cast<RoomConn&>(conn).auth(id, token) == id : static_cast<ChatConn&>(conn).auth(id, token);
    };
    auto sit = [&](EnetClient& conn, const std::string& table) {
      wire::RoomMessage m;
      m.op = wire::RoomOp::JoinOrCreate;
      m.name = table;
      m.maxPlayers = 2;
      auto& room = static_cast<RoomConn&>(conn);
      room.send(m);
      return room.waitOp(wire::RoomOp::JoinedRoom, std::chrono::seconds(1)).has_value();
    };
    // Two players from addresses of their own, at one table (on chat, simply signed in).
    std::vector<std::unique_ptr<EnetClient>> real;
    for (const char* source : {"127.0.0.60", "127.0.0.61"}) {
      real.push_back(open(source, std::chrono::seconds(3)));
      ASSERT_TRUE(real.back()->connected()) << c.name;
      ASSERT_TRUE(signIn(*real.back())) << c.name;
      if (c.room) {
        ASSERT_TRUE(sit(*real.back(), "real game")) << c.name;
      }
    }
    std::vector<std::unique_ptr<EnetClient>> hoard;
    for (int source = 0; source < kSources; ++source) {
      const std::string from = "127.0.0." + std::to_string(10 + source);
      // Each address within its share, as the hoard was.
      for (int i = 0; i < kPerAddress; ++i) {
        hoard.push_back(open(from, std::chrono::milliseconds(300)));
        EnetClient& h = *hoard.back();
        h.pump(std::chrono::milliseconds(20));  // completes the handshake, and hears if it was let go
        if (h.connected() && c.hoardSignsIn && signIn(h) && c.room)
          sit(h, "hoard " + from + " " + std::to_string(i / 2));
        for (auto& r : real) r->pump(std::chrono::milliseconds(1));
      }
    }
    auto newcomer = open("127.0.0.50", std::chrono::seconds(3));
    ASSERT_TRUE(newcomer->connected()) << c.name << ": a new source gets a slot";
    EXPECT_TRUE(signIn(*newcomer)) << c.name;
    if (c.room) {
      EXPECT_TRUE(sit(*newcomer, "newcomer")) << c.name;
    }
    for (auto& r : real) r->pump(std::chrono::milliseconds(50));
    for (auto& r : real) EXPECT_FALSE(r->disconnected()) << c.name << ": the players of their own addresses stay";
    if (c.room) {
      auto left = static_cast<RoomConn&>(*real[0]).waitOp(wire::RoomOp::PlayerLeft, std::chrono::milliseconds(1));
      EXPECT_FALSE(left) << c.name << ": their game goes on";
    }
    hoard.clear();
    real.clear();
    newcomer.reset();
    d.reset();
  }
}

}  // namespace
}  // namespace rl::test
