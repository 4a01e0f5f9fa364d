// The game's service clients against the real daemon: every reply arrives from poll(), on the
// caller's thread, never from inside the request call.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "TestDaemon.h"
#include "match/RoomMatchChannel.h"
#include "platform/services/AccountClient.h"
#include "platform/services/ChatClient.h"
#include "platform/services/DaemonReachability.h"
#include "platform/services/RemoteSettingsClient.h"
#include "platform/services/RoomClient.h"
#include "platform/services/SocialClient.h"
#include "platform/services/wire/HttpApi.h"

namespace rl::services {
namespace {

using rl::wire::Value;

// Gives each test a daemon, one shared HTTP transport and a list of extra things to poll. Requests
// only queue work; their callbacks run inside pumpUntil(), so a test starts a request, pumps until
// a captured variable changes, then checks it.
class Clients : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs that go on at the same time out of each other's
    // folders.
    tmp = std::filesystem::temp_directory_path() / ("rackline-clients-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(tmp);
    auto seed = tmp / "social.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the daemon below is given its path.
    std::ofstream(seed) << R"({"users": [{"id": "1001", "name": "Ann Smith", "picture": "pictures/ann.png"}]})";
    d = std::make_unique<test::TestDaemon>("sqlite:" + (tmp / "store.db").string(), [&](server::Settings& s) {
      s.socialSeed = seed;
      s.remoteConfig = {{"FreeCoin", {{"Android", {{"IsOpen", true}, {"Number", 50}}}}}};
    });
    // The port is picked by the system, so the address can only be put together once the daemon is
    // up.
    base = "http://127.0.0.1:" + std::to_string(d->daemon().httpPort());
  }
  void TearDown() override {
    // Close the client's kept-alive connections first, or the daemon's workers wait them out.
    http.reset();
    d.reset();
    std::filesystem::remove_all(tmp);
  }
  // Pumps everything, as the engine's frame would, until `done` or a time-out.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The condition is tested before the clock and before any polling, so one that already holds
    // returns true at once. A time-out returns false without failing the test; the caller decides
    // what that means, and some tests expect it.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      http->poll();
      for (auto* p : pumps) (*p)();
      // The short sleep leaves the processor to the daemon, which runs in this same process.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::string token(AccountClient& acc) {
    std::string t;
    // FAIL() returns only from the lambda it stands in. After an error the pump below therefore
    // runs to its time-out, and the caller gets an empty token along with the recorded failures.
    acc.getRoomToken(
        "app", [&](const std::string& s) { t = s; }, [](const ServiceError& e) { FAIL() << e.code; });
    EXPECT_TRUE(pumpUntil([&] { return !t.empty(); }));
    return t;
  }
  AccountClient signedInGuest(const std::string& device) {
    AccountClient acc(*http, base);
    bool done = false;
    acc.loginWithCustomId(
        device, true, [&](const SignInResult&) { done = true; }, [](const ServiceError& e) { FAIL() << e.code; });
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return acc;
  }

  std::filesystem::path tmp;
  std::unique_ptr<test::TestDaemon> d;
  std::string base;
  // An optional, so that TearDown can destroy the transport while the daemon still runs. The
  // service clients are built on this one object, so they must not be used after that.
  std::optional<HttpTransport> http{std::in_place};
  // These point at functions owned by the test's local objects. Set the list anew before pumping
  // again once such an object has gone.
  std::vector<std::function<void()>*> pumps;
};

// A TCP relay on loopback in front of the daemon that swallows the daemon's answer to the first
// request for `path` and closes that connection: the request was served, the client never hears so.
class AnswerEater {
 public:
  // Binding to port 0 lets the system choose, and getsockname() reads the choice back. The socket
  // already listens when the thread starts, so a client may connect as soon as the constructor
  // returns.
  AnswerEater(std::uint16_t upstream, std::string path) : upstream_(upstream), path_(std::move(path)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listen_, 8), 0);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~AnswerEater() {
    // The order matters: the thread polls and accepts on listen_, so the socket may be closed only
    // after the join. The thread sees the flag after at most one poll time-out, 20 ms when idle or
    // 50 ms inside a relay.
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  std::uint16_t port() const { return port_; }
  bool ate() const { return ate_; }

 private:
  void run() {
    while (!stop_) {
      pollfd l{listen_, POLLIN, 0};
      // The time-out only serves to look at stop_ again; a poll without one would keep the
      // destructor waiting for a connection.
      if (::poll(&l, 1, 20) <= 0) continue;
      int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      int up = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(upstream_);
      // When the daemon cannot be reached, both sockets are closed straight away and the client
      // sees its connection end without an answer.
      if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) relay(client, up);
      ::close(up);
      ::close(client);
    }
  }
  // One connection at a time, until either side closes or it idles: a connection is never reused
  // after an answer, so every request meets the relay fresh (no transport retries it for us).
  void relay(int client, int up) {
    char buf[4096];
    // `eat` belongs to this connection, while ate_ covers the relay's whole life. Together they
    // ensure that one answer is swallowed and the retry, on a new connection, passes through.
    bool eat = false, answered = false;
    while (!stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
      const int ready = ::poll(fds, 2, 50);
      // Silence ends the connection only after some answer has passed; before that the daemon may
      // still be working, so the loop goes on waiting.
      if (ready == 0 && answered) return;
      if (ready <= 0) continue;
      if (fds[0].revents) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        // The buffer has no terminating zero, so the search is bounded by the bytes received. It
        // looks at one chunk at a time, which suffices for a path in the request line, at the
        // front of a small request.
        if (!ate_ && std::string_view(buf, static_cast<std::size_t>(n)).find(path_) != std::string_view::npos)
          eat = true;
        if (::send(up, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
      }
      if (fds[1].revents) {
        ssize_t n = ::recv(up, buf, sizeof buf, 0);
        if (n <= 0) return;
        if (eat) {
          // An answer has begun to arrive, so the daemon has handled the request. Returning lets
          // run() close both sockets, and the client sees a connection that broke after its
          // request was sent.
          ate_ = true;
          return;  // the answer goes nowhere
        }
        if (::send(client, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
        answered = true;
      }
    }
  }
  std::uint16_t upstream_, port_ = 0;
  std::string path_;
  int listen_ = -1;
  std::atomic<bool> stop_{false}, ate_{false};
  std::thread thread_;
};

// A reward whose answer was lost on the way is sent again with its request id: the client gets
// the first answer, and the daemon paid once.
TEST_F(Clients, ACoinRequestWhoseAnswerWasLostIsResentAndPaysOnce) {
  // Only the coin path is watched, so the sign-in through the same relay gets its answer.
  AnswerEater eater(d->daemon().httpPort(), wire::http::kCoinsAdvert);
  AccountClient acc(*http, "http://127.0.0.1:" + std::to_string(eater.port()));
  bool in = false;
  acc.loginWithCustomId(
      "retry-device", true, [&](const SignInResult&) { in = true; }, [](const ServiceError& e) { FAIL() << e.code; });
  ASSERT_TRUE(pumpUntil([&] { return in; }));
  // The relay closes a connection after 50 ms of silence, so 200 ms leaves a margin. The coin
  // request then opens a new one.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the relay has let that connection go
  // The balance is read from the store itself, so the checks below measure the change and need no
  // assumption about what a new account holds.
  const auto before = d->daemon().store().coinBalance(acc.accountId());
  std::optional<CoinReply> paid;
  acc.claimCoins(
      CoinReward::Advert, AccountClient::newRequestId(), "", [&](const CoinReply& r) { paid = r; },
      [](const ServiceError& e) { FAIL() << e.code << " " << e.message; });
  ASSERT_TRUE(pumpUntil([&] { return paid.has_value(); }));
  EXPECT_TRUE(eater.ate()) << "the first answer was lost";
  EXPECT_TRUE(paid->replayed) << "the answer is the retry's, which applied nothing";
  EXPECT_EQ(paid->amount, 50);
  EXPECT_EQ(paid->balance, before + 50);
  // The first request adds 50 and its answer is lost; the second carries the same id and adds
  // nothing. The store must therefore show before + 50, where a request applied twice would show
  // before + 100.
  EXPECT_EQ(d->daemon().store().coinBalance(acc.accountId()), before + 50);
}

TEST_F(Clients, AccountRequestsDeliverSuccessAndFailureFromPoll) {
  AccountClient acc(*http, base);
  std::optional<SignInResult> in;
  acc.loginWithCustomId(
      "device", true, [&](const SignInResult& r) { in = r; }, [](const ServiceError&) {});
  // The reply may already have reached the transport, but nothing has polled yet, so the callback
  // must not have run.
  EXPECT_FALSE(in) << "nothing is delivered before poll()";
  ASSERT_TRUE(pumpUntil([&] { return in.has_value(); }));
  EXPECT_TRUE(in->newlyCreated);
  EXPECT_EQ(acc.accountId(), in->accountId);

  bool written = false;
  acc.updateUserData(
      {{"Score", "100"}, {"Cues", "'0'"}}, true, [&] { written = true; }, [](const ServiceError&) {});
  ASSERT_TRUE(pumpUntil([&] { return written; }));
  UserData data;
  acc.getUserData(
      "", [&](const UserData& u) { data = u; }, [](const ServiceError&) {});
  ASSERT_TRUE(pumpUntil([&] { return !data.empty(); }));
  EXPECT_EQ(data["Score"], "100");

  // Failures: the daemon's code reaches the handler.
  std::optional<ServiceError> err;
  AccountClient fresh(*http, base);
  // The second registration starts after the first is answered: requests in flight have no order.
  fresh.registerEmail(
      "a@b.co", "secret1",
      [&](const SignInResult&) {
        // Starting a request from inside another request's callback is part of what is exercised
        // here.
        fresh.registerEmail(
            "a@b.co", "secret1", [](const SignInResult&) {}, [&](const ServiceError& e) { err = e; });
      },
      [](const ServiceError& e) { FAIL() << e.code; });
  ASSERT_TRUE(pumpUntil([&] { return err.has_value(); }));
  EXPECT_EQ(err->message, "EmailAddressNotAvailable");

  AccountClient anonymous(*http, base);
  err.reset();
  // This client never signed in, so it refuses by itself. The refusal has to take the same route
  // as a real answer, or callers would need to handle a callback running inside their own call.
  anonymous.getUserData(
      "", [](const UserData&) {}, [&](const ServiceError& e) { err = e; });
  EXPECT_FALSE(err) << "even a refusal without a request waits for poll()";
  ASSERT_TRUE(pumpUntil([&] { return err.has_value(); }));
  EXPECT_EQ(err->code, "NotAuthenticated");

  // A transport of its own needs its own polling, since pumpUntil() polls only the fixture's.
  // Nothing is expected to listen on port 1, so the connection fails.
  HttpTransport other;
  AccountClient nowhere(other, "http://127.0.0.1:1");
  err.reset();
  nowhere.loginWithCustomId(
      "x", true, [](const SignInResult&) {}, [&](const ServiceError& e) { err = e; });
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!err && std::chrono::steady_clock::now() < end) other.poll();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, "NetworkError");
  // Status 0 tells a connection that failed from an error the daemon answered with.
  EXPECT_EQ(err->httpStatus, 0);
}

TEST_F(Clients, AClientGoneBeforeItsReplyIsNeverCalledBack) {
  bool called = false;
  {
    // Two kinds of pending callback are left behind: the sign-in waits for the network, while the
    // data request is refused locally, as the sign-in has not been answered yet, and waits for
    // poll(). Neither may run once the client is destroyed, since its callbacks could refer to
    // things that died with it.
    AccountClient doomed(*http, base);
    doomed.loginWithCustomId(
        "gone", true, [&](const SignInResult&) { called = true; }, [&](const ServiceError&) { called = true; });
    doomed.getUserData(
        "", [&](const UserData&) { called = true; }, [&](const ServiceError&) { called = true; });
  }
  // The transport outlives the client, so it can be pumped until nothing is in flight. Checking
  // earlier would prove little, because the reply might simply not have come yet.
  pumpUntil([&] { return http->inFlight() == 0; });
  EXPECT_FALSE(called);
}

TEST_F(Clients, FriendsRecoveryAndDisplayName) {
  AccountClient a = signedInGuest("a"), b = signedInGuest("b");
  // Callbacks count up here, so one condition can wait for several requests whose answers may come
  // in either order. The name and the friendship make 2.
  int done = 0;
  auto step = [&] { ++done; };
  auto fail = [](const ServiceError& e) { ADD_FAILURE() << e.code; };
  b.updateDisplayName(b.accountId(), step, fail);
  a.addFriend(b.accountId(), step, fail);
  ASSERT_TRUE(pumpUntil([&] { return done == 2; }));
  std::vector<FriendInfo> friends;
  a.getFriends(
      true, [&](const std::vector<FriendInfo>& f) { friends = f; }, fail);
  ASSERT_TRUE(pumpUntil([&] { return !friends.empty(); }));
  EXPECT_EQ(friends[0].accountId, b.accountId());
  EXPECT_EQ(friends[0].displayName, b.accountId());
  std::optional<ServiceError> err;
  // Concurrent requests may overtake each other; the second removal starts once the first is done.
  a.removeFriend(
      b.accountId(),
      [&] {
        ++done;
        a.removeFriend(b.accountId(), step, [&](const ServiceError& e) { err = e; });
      },
      fail);
  // Both handlers count, so the test does not depend on how an unknown address is answered. With
  // the first removal this takes the count from 2 to 4; the second removal adds nothing, because
  // it must fail and fill err.
  a.sendRecoveryEmail("nobody@b.co", step, [&](const ServiceError&) { ++done; });
  ASSERT_TRUE(pumpUntil([&] { return done == 4 && err.has_value(); }));
  EXPECT_EQ(err->code, "NotFriends");
}

TEST_F(Clients, RemoteSettingsSocialAndDownloads) {
  RemoteSettingsClient cfg(*http, base);
  std::optional<ConfigOrigin> origin;
  // The second argument is not valid JSON on purpose; the fetch must still end with the daemon's
  // values.
  cfg.fetch(R"({"user": 1})", "not json", [&](ConfigOrigin o) { origin = o; }, [](const ServiceError&) {});
  ASSERT_TRUE(pumpUntil([&] { return origin.has_value(); }));
  EXPECT_EQ(*origin, ConfigOrigin::Remote);
  // The 50 is the Number that SetUp put into the daemon's configuration, so finding it shows that
  // the value came over the wire.
  EXPECT_NE(cfg.getJson("FreeCoin").find("50"), std::string::npos);
  // A key the daemon does not have gives back the default passed in.
  EXPECT_EQ(cfg.getJson("RecommendGame", "{}"), "{}");

  SocialClient social(*http, base);
  bool in = false;
  social.logInWithReadPermissions(
      "1001", "", {"public_profile", "email", "user_friends"}, [&](const AccessToken&) { in = true; },
      [](const ServiceError&) {});
  ASSERT_TRUE(pumpUntil([&] { return in; }));
  EXPECT_EQ(social.currentAccessToken().userId, "1001");
  std::optional<GraphResult> pic;
  social.graphGet("/me?fields=picture.width(200).height(200)", [&](const GraphResult& g) { pic = g; });
  ASSERT_TRUE(pumpUntil([&] { return pic.has_value(); }));
  ASSERT_EQ(pic->error, "");
  // The address is taken from the graph's raw reply, not put together here, so the download below
  // tests the very link a client would follow.
  std::string url = nlohmann::json::parse(pic->raw)["picture"]["data"]["url"];

  // The address the graph gives is one the daemon serves.
  auto dir = d->daemon().settings().staticDir / "pictures";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ann.png") << "PNG";
  WebDownloads web(*http);
  std::string bytes;
  std::optional<ServiceError> missing;
  web.download(
      url, [&](const std::string& b) { bytes = b; }, [](const ServiceError&) {});
  web.download(
      base + "/files/none.png", [](const std::string&) {}, [&](const ServiceError& e) { missing = e; });
  // The two downloads run at once and may finish in either order, so both results are awaited
  // together.
  ASSERT_TRUE(pumpUntil([&] { return !bytes.empty() && missing.has_value(); }));
  EXPECT_EQ(bytes, "PNG");
  EXPECT_EQ(missing->httpStatus, 404);

  std::optional<GraphResult> denied;
  social.logOut();
  // Without a session the call still reports through its callback, with the error text filled in,
  // so a caller has one place to handle both outcomes.
  social.graphGet("me?fields=first_name", [&](const GraphResult& g) { denied = g; });
  ASSERT_TRUE(pumpUntil([&] { return denied.has_value(); }));
  EXPECT_NE(denied->error, "");
}

// One player's room client with a log of what it was told, in order.
struct Seat {
  // Each entry is a word, with ":" and a detail where there is one. saw() compares whole entries,
  // so "joined" does not match "joined-again" or the like.
  std::vector<std::string> log;
  std::vector<std::pair<std::uint8_t, Value>> events;
  std::unique_ptr<RoomClient> room;
  std::function<void()> pump;
  // The clock handed to the room client. It stands still until a test moves it, so long absences
  // cost no real time.
  double now = 0;
  // The callbacks and the pump capture this object's address, so a Seat has to stay where it was
  // built; moving one would leave them pointing at the old place.
  explicit Seat() {
    RoomCallbacks cb;
    cb.connectedToMaster = [this] { log.push_back("master"); };
    cb.disconnected = [this](const std::string& c) { log.push_back("disconnected:" + c); };
    cb.joinedLobby = [this] { log.push_back("lobby"); };
    cb.createdRoom = [this] { log.push_back("created"); };
    cb.joinedRoom = [this] { log.push_back("joined"); };
    cb.joinRandomFailed = [this](const std::string&) { log.push_back("random-failed"); };
    cb.leftRoom = [this] { log.push_back("left"); };
    cb.playerEntered = [this](const RoomPlayerInfo& p) { log.push_back("entered:" + p.name); };
    cb.playerLeft = [this](const RoomPlayerInfo& p) { log.push_back("player-left:" + p.name); };
    cb.operationFailed = [this](const std::string& m) { log.push_back("failed:" + m); };
    room = std::make_unique<RoomClient>(cb, [this] { return now; });
    room->subscribe([this](std::uint8_t code, const Value& v, int) { events.emplace_back(code, v); });
    pump = [this] { room->poll(); };
  }
  bool saw(const std::string& what) const { return std::find(log.begin(), log.end(), what) != log.end(); }
};

TEST_F(Clients, TwoRoomClientsMeetPlayAndPart) {
  AccountClient accA = signedInGuest("a"), accB = signedInGuest("b");
  Seat a, b;
  pumps = {&a.pump, &b.pump};
  // A client claiming another name is still named by its token's account.
  a.room->connect("127.0.0.1", d->daemon().roomPort(), accA.accountId(), token(accA), "1.0");
  b.room->connect("127.0.0.1", d->daemon().roomPort(), accB.accountId(), token(accB), "1.0");
  ASSERT_TRUE(pumpUntil([&] { return a.saw("master") && b.saw("master"); }));
  EXPECT_EQ(a.room->playerName(), accA.accountId());

  // The same properties serve as the search filter and as the new room's own. The first search
  // fails because no room exists yet; after the room is made, the identical search by the other
  // client finds it.
  RoomProperties table3{{"tbl", Value(std::int32_t(3))}, {"isAvailable", Value(true)}};
  RoomOptions pub{true, 2, table3, {"tbl", "isAvailable"}};
  a.room->joinRandomRoom(table3, 0);
  ASSERT_TRUE(pumpUntil([&] { return a.saw("random-failed"); }));
  a.room->createRoom("", pub);
  ASSERT_TRUE(pumpUntil([&] { return a.saw("joined"); }));
  b.room->joinRandomRoom(table3, 0);
  ASSERT_TRUE(pumpUntil([&] { return b.saw("joined") && a.saw("entered:" + accB.accountId()); }));
  ASSERT_EQ(b.room->otherPlayers().size(), 1u);
  EXPECT_EQ(b.room->otherPlayers()[0].name, accA.accountId());
  EXPECT_EQ(a.room->playerCount(), 2);

  // Each rotation carries its own number, so comparing by index below shows a lost, doubled or
  // reordered event. The event with another code goes last and must arrive as number 51, at index
  // 50.
  for (int i = 0; i < 50; ++i) a.room->raiseEvent(7, Value(rl::Quaternion(0, 0, float(i), 1)));
  a.room->raiseEvent(199, Value(std::string("3-2")));
  a.room->flush();
  ASSERT_TRUE(pumpUntil([&] { return b.events.size() == 51; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(b.events[i].second, Value(rl::Quaternion(0, 0, float(i), 1)));
  EXPECT_EQ(b.events[50].first, 199);
  // The sender's own events must not come back to it.
  EXPECT_TRUE(a.events.empty());

  b.room->disconnect();
  ASSERT_TRUE(
      pumpUntil([&] { return a.saw("player-left:" + accB.accountId()) && b.saw("disconnected:DisconnectByClient"); }));
  a.room->leaveRoom(true);
  // "master" is already in the log from the first connection, so saw() would hold at once.
  // Counting to 2 waits for the return after leaving the room.
  auto masters = [&] { return std::count(a.log.begin(), a.log.end(), "master"); };
  ASSERT_TRUE(pumpUntil([&] { return a.saw("left") && masters() == 2; })) << "back at the master after leaving";
  EXPECT_FALSE(a.room->inRoom());
}

// The table's channel over the room client: a snapshot and the other table events reach the
// other device's table handler as they were raised.
TEST_F(Clients, TheTablesMatchChannelCarriesItsEventsThroughTheRoom) {
  AccountClient accA = signedInGuest("a"), accB = signedInGuest("b");
  Seat a, b;
  pumps = {&a.pump, &b.pump};
  RoomMatchChannel tableA(*a.room), tableB(*b.room);
  std::vector<std::pair<std::uint8_t, MatchValue>> got;
  // Subscribing before the connection is made means that no event can arrive unheard.
  tableB.subscribe([&](std::uint8_t code, const MatchValue& v, int) { got.emplace_back(code, v); });
  EXPECT_FALSE(tableA.raiseEvent(5, std::vector<Vector3>(48))) << "no room yet";
  a.room->connect("127.0.0.1", d->daemon().roomPort(), accA.accountId(), token(accA), "1.0");
  b.room->connect("127.0.0.1", d->daemon().roomPort(), accB.accountId(), token(accB), "1.0");
  ASSERT_TRUE(pumpUntil([&] { return a.saw("master") && b.saw("master"); }));
  RoomOptions priv{false, 2, {}, {}};
  a.room->joinOrCreateRoom("table-test", priv);
  // The second client asks for the same room only after the first is inside, so the first call
  // creates the room and the second joins it.
  ASSERT_TRUE(pumpUntil([&] { return a.saw("joined"); }));
  b.room->joinOrCreateRoom("table-test", priv);
  ASSERT_TRUE(pumpUntil([&] { return b.saw("joined") && a.saw("entered:" + accB.accountId()); }));

  std::vector<Vector3> snapshot(48);
  // Each x differs, from 0 to 0.5 * 47 = 23.5, so swapped or missing elements show up in the
  // comparison.
  for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = {0.5f * static_cast<float>(i), -0.69f, -0.24f};
  // The list covers the kinds of value an event can bring here: a list of vectors, nothing, a
  // string, an integer, a boolean, a rotation and a single vector. An integer that came back as a
  // boolean would fail the comparison.
  const std::vector<std::pair<std::uint8_t, MatchValue>> sent = {
      {0, std::vector<Vector3>{{1.55f, 0, 0}, {-2.9f, -0.69f, -0.24f}}},
      {5, snapshot},
      {10, std::monostate{}},
      {13, std::string("You poted cue ball")},
      {18, std::int32_t{1}},
      {21, true},
      {7, Quaternion::eulerZ(33)},
      {9, Vector3{-3, -0.69f, -0.24f}}};
  for (auto& [code, v] : sent) EXPECT_TRUE(tableA.raiseEvent(code, v));
  tableA.flush();
  ASSERT_TRUE(pumpUntil([&] { return got.size() == sent.size(); }));
  // Comparing whole lists checks code, type, value and order at once.
  EXPECT_EQ(got, sent);
}

TEST_F(Clients, BackgroundTimeoutDropsOnlyAboveATenthOfASecond) {
  AccountClient acc = signedInGuest("a");
  // With a limit of 45, 44 seconds away is kept and 46 is dropped. Limits of 0 and exactly 0.1
  // never drop, even after 1000 seconds, while 0.2 drops after 0.3, so the limit has to be above a
  // tenth to count.
  struct Case {
    double timeout, away;
    bool dropped;
  } cases[] = {{45, 44, false}, {45, 46, true}, {0, 1000, false}, {0.1, 1000, false}, {0.2, 0.3, true}};
  for (const auto& c : cases) {
    Seat s;
    pumps = {&s.pump};
    s.room->connect("127.0.0.1", d->daemon().roomPort(), acc.accountId(), token(acc), "1.0");
    ASSERT_TRUE(pumpUntil([&] { return s.saw("master"); }));
    s.room->setBackgroundTimeout(c.timeout);
    s.room->setInBackground(true);
    // The client reads this clock when it goes to the background and when it returns, so moving it
    // in between is the whole absence.
    s.now += c.away;
    s.room->setInBackground(false);
    // A false result is right for the cases that stay connected: they use up the full 300 ms to
    // show that no disconnect follows.
    bool dropped = pumpUntil([&] { return s.saw("disconnected:ClientTimeout"); }, std::chrono::milliseconds(300));
    EXPECT_EQ(dropped, c.dropped) << "timeout " << c.timeout << " away " << c.away;
    EXPECT_EQ(s.room->connectedToMaster(), !c.dropped);
  }
}

TEST_F(Clients, ChatStatusPrivateMessagesAndDisconnect) {
  AccountClient accA = signedInGuest("a"), accB = signedInGuest("b");
  struct Chat {
    std::vector<std::string> log;
    std::unique_ptr<ChatClient> client;
    std::function<void()> pump;
    // As with Seat, the callbacks hold this object's address, so it must not be moved.
    Chat() {
      ChatCallbacks cb;
      cb.connected = [this] { log.push_back("connected"); };
      cb.disconnected = [this](const std::string& c) { log.push_back("disconnected:" + c); };
      cb.subscribed = [this](const std::vector<std::string>& ch) { log.push_back("subscribed:" + ch.at(0)); };
      cb.statusUpdate = [this](const std::string& u, int s) { log.push_back("status:" + u + "=" + std::to_string(s)); };
      cb.privateMessage = [this](const std::string& s, const std::string& t) { log.push_back("pm:" + s + ":" + t); };
      client = std::make_unique<ChatClient>(cb);
      pump = [this] { client->poll(); };
    }
    bool saw(const std::string& w) const { return std::find(log.begin(), log.end(), w) != log.end(); }
  } a, b;
  pumps = {&a.pump, &b.pump};
  // The token is fetched in a statement of its own because the same reply fills in chatPorts().
  // Inside one argument list, the ports might be read before the request was made.
  std::string tokenA = token(accA);
  EXPECT_EQ(accA.chatPorts(), std::vector<std::uint16_t>{d->daemon().chatPort()}) << "handed out with the token";
  a.client->connect("127.0.0.1", d->daemon().chatPort(), accA.chatPorts(), accA.accountId(), tokenA, "1.0");
  // This client connects through the overload without a port list, so both forms are exercised.
  b.client->connect("127.0.0.1", d->daemon().chatPort(), accB.accountId(), token(accB), "1.0");
  ASSERT_TRUE(pumpUntil([&] { return a.saw("connected") && b.saw("connected"); }));
  a.client->subscribe({"invitationsChannel"});
  ASSERT_TRUE(pumpUntil([&] { return a.saw("subscribed:invitationsChannel"); }));
  // The two calls travel on different connections and may reach the daemon in either order. The
  // wait below names the exact status, so an earlier, different one does not end it.
  b.client->setOnlineStatus(2);
  a.client->addFriends({accB.accountId()});
  ASSERT_TRUE(pumpUntil([&] { return a.saw("status:" + accB.accountId() + "=2"); }));
  a.client->sendPrivateMessage(accB.accountId(), "INVITE_ACCEPT;room;Ann");
  ASSERT_TRUE(pumpUntil([&] { return b.saw("pm:" + accA.accountId() + ":INVITE_ACCEPT;room;Ann"); }));
  b.client->disconnect();
  // Leaving shows on both sides: the client that left hears its own disconnect, and its friend
  // sees the status fall to 0.
  ASSERT_TRUE(pumpUntil(
      [&] { return b.saw("disconnected:DisconnectByClient") && a.saw("status:" + accB.accountId() + "=0"); }));

  // A refused token ends in a disconnect notification, not silence.
  Chat c;
  // The list is replaced, so only the new client is polled from here on.
  pumps = {&c.pump};
  c.client->connect("127.0.0.1", d->daemon().chatPort(), accA.accountId(), "forged", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return c.saw("disconnected:InvalidAuthentication"); }));
}

TEST_F(Clients, TheNetworkIsReachableWhileTheDaemonAnswersAtAll) {
  // Port 9 (discard) has no listener on loopback; the daemon's unknown path is a 404, still an answer.
  DaemonReachability up(*http, base + "/no-such-operation"), down(*http, "http://127.0.0.1:9/");
  // Empty means no answer yet, which a plain bool could not tell from "unreachable". The wait
  // below therefore tests that both hold a value, and the values are checked after it.
  std::optional<bool> upSeen, downSeen;
  up.check([&](bool r) { upSeen = r; });
  down.check([&](bool r) { downSeen = r; });
  EXPECT_FALSE(upSeen || downSeen) << "answers arrive on the loop, not inside check()";
  ASSERT_TRUE(pumpUntil([&] { return upSeen && downSeen; }));
  EXPECT_TRUE(*upSeen);
  EXPECT_FALSE(*downSeen);
}

}  // namespace
}  // namespace rl::services
