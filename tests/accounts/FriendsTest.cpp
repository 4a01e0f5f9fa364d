// Friends in one signed-in game against the real daemon, with the other side played by bare
// service clients: the friends list reaching the friends screen, the watched statuses, and the
// invitation dispatch with its gates (sender, room, fields, table, coins).
#include "SignInFixture.h"
#include "accounts/ControlAvatars.h"
#include "accounts/FriendDialogs.h"
#include "platform/services/ChatClient.h"
#include "scenes/InitMenuScript.h"
#include "scenes/Scenes.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"

namespace rl::testing {
namespace {

// The friends screen as the managers see it, recording what they tell it.
class RecordingFriendsScreen : public FriendsScreen {
 public:
  std::vector<std::vector<std::string>> lists;  // the ids of each addAccountFriends
  std::map<int, std::string> names;
  std::vector<std::pair<int, std::string>> statuses;
  int shows = 0;
  // The rows arrive with empty placeholder names, and the real names follow one by one through
  // updateName.
  void addAccountFriends(const std::vector<std::string>& ids, const std::vector<std::string>& placeholders,
                         const std::vector<std::string>&) override {
    lists.push_back(ids);
    for (const auto& n : placeholders) EXPECT_EQ(n, "");
  }
  void updateName(int i, const std::string& text, const std::string&) override { names[i] = text; }
  void updateFriendStatus(int status, const std::string& id) override { statuses.emplace_back(status, id); }
  void showFriends(const std::vector<std::string>&, const std::vector<std::string>&,
                   const std::vector<std::string>&) override {
    ++shows;
  }
  void AddSocialFriend(const std::string&, const std::string&, const std::string&) override {}
};

// Another account's chat connection, driven by the test.
struct Other {
  // The ticket is kept so that a test can ask for a fresh room token when it connects this client
  // again.
  std::string id, ticket;
  std::vector<std::string> got;  // private texts received
  std::unique_ptr<services::ChatClient> chat;
  bool online = false;
};

class FriendsTest : public SignInTest {
 protected:
  std::string me;

  void SetUp() override {
    SignInTest::SetUp();
    startApp();
    tap("GuestButton");
    ASSERT_TRUE(reachMenu());
    me = pf()->signedInId;
    // The tests send private texts to `me`, so the game's own chat must be up before any of them
    // starts.
    ASSERT_TRUE(runUntil([this] { return gm().chatClient && gm().chatClient->connected(); }));
  }
  void TearDown() override {
    // The bare clients are dropped before the base fixture is torn down, because they are
    // connected to its daemon.
    others.clear();
    SignInTest::TearDown();
  }

  // A new account named `name` (display name = its id, as the game keeps it), on chat.
  Other& other(const std::string& device, const std::string& name, bool friendOfMine) {
    // Held by pointer because the chat callbacks and the returned reference point at this object:
    // it must stay put when `others` grows with later calls.
    auto o = std::make_unique<Other>();
    std::tie(o->id, o->ticket) = daemon->guest(device);
    EXPECT_EQ(daemon->post("/account/display-name", {{"displayName", o->id}}, o->ticket).status, 200);
    EXPECT_EQ(
        daemon->post("/account/data/update", {{"data", {{"PlayerName", name}}}, {"permission", "Public"}}, o->ticket)
            .status,
        200);
    Other* raw = o.get();
    services::ChatCallbacks cb;
    cb.connected = [raw] { raw->online = true; };
    cb.privateMessage = [raw](const std::string&, const std::string& text) { raw->got.push_back(text); };
    o->chat = std::make_unique<services::ChatClient>(std::move(cb));
    o->chat->connect("127.0.0.1", daemon->daemon().chatPort(), o->id, daemon->roomToken(o->ticket), "1.0");
    // It has to be in `others` before the wait below, since run() polls only the clients it finds
    // there and an unpolled client would not report its connection.
    others.push_back(std::move(o));
    EXPECT_TRUE(run([raw] { return raw->online; }));
    raw->chat->setOnlineStatus(2);
    if (friendOfMine) {
      bool added = false;
      // The friendship is made from the game's account, and the wait lets a test send invitations
      // straight away without being taken for a stranger.
      pf()->account().addFriend(
          raw->id, [&] { added = true; }, [](const services::ServiceError&) {});
      EXPECT_TRUE(run([&] { return added; }));
    }
    return *raw;
  }
  // Frames with the bare clients pumped too.
  bool run(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    return runUntil(
        [&] {
          for (auto& o : others) o->chat->poll();
          return done();
        },
        limit);
  }
  // A few frames' worth of real time for anything that would arrive.
  void settle() {
    // Used before checks that nothing happened: there is no event to wait for, so the test gives a
    // wrong reaction 300 ms to show itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    run([&] { return std::chrono::steady_clock::now() > until; });
  }
  ChallengeDialog* dialog() {
    engine::GameObject* d = engine->find("InvitationDialog");
    return d ? d->getComponent<ChallengeDialog>() : nullptr;
  }
  bool invitationShown() { return dialog() && dialog()->shown(); }
  // The text counts only while the dialog is active, so an empty result also stands for a hidden
  // dialog that still holds an old message.
  std::string messageShown() {
    return sceneObjects().dialog && sceneObjects().dialog->activeSelf() && sceneObjects().dialogText
               ? sceneObjects().dialogText->text
               : "";
  }

  std::vector<std::unique_ptr<Other>> others;
};

TEST(ChatReconnect, TheFirstRetryIsAtOnceThenTheWaitDoublesUpToHalfAMinute) {
  // From the second loss the wait is 2 to the power of (losses - 2): 4 losses give 4 s and 6 give
  // 16 s. The seventh would give 32 s and is cut to 30, and 1000 shows that the limit holds for a
  // count far too large to double.
  const std::pair<int, double> cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 4}, {6, 16}, {7, 30}, {8, 30}, {1000, 30}};
  for (auto [losses, seconds] : cases) EXPECT_EQ(AccountSession::chatRetryDelay(losses), seconds) << losses;
}

TEST_F(FriendsTest, TheFriendsListFillsTheScreenOnceAndStatusesKeepOneEntryPerFriend) {
  Other& fern = other("fern", "Fern", true);
  Other& gus = other("gus", "Gus", true);
  // Gus goes offline before the list is fetched, so the first report already has one friend at "2"
  // and one at "0".
  gus.chat->disconnect();
  auto* screen = engine->createObject("Screen")->addComponent<RecordingFriendsScreen>();
  sceneObjects().friendsScreen = screen;
  pf()->GetAccountFriends();
  // Names and statuses come in separate answers, so both must be complete before the lists are
  // compared.
  ASSERT_TRUE(run([&] { return screen->names.size() == 2 && gm().profile.friendsStatuses.size() == 2; }));
  ASSERT_EQ(screen->lists.size(), 1u);
  // The ids stand in the order of befriending, and the index given to updateName is the place in
  // this list.
  EXPECT_EQ(screen->lists[0], (std::vector<std::string>{fern.id, gus.id}));
  EXPECT_EQ(screen->names, (std::map<int, std::string>{{0, "Fern"}, {1, "Gus"}}));
  EXPECT_EQ(screen->shows, 1);
  EXPECT_EQ(gm().profile.friendsIDForStatus, (std::vector<std::string>{fern.id, gus.id}));
  ASSERT_TRUE(run([&] { return screen->statuses.size() >= 2; }));
  EXPECT_EQ(gm().profile.friendsStatuses, (std::vector<std::vector<std::string>>{{fern.id, "2"}, {gus.id, "0"}}));

  // Fern leaves and comes back: her one entry follows.
  fern.chat->disconnect();
  ASSERT_TRUE(run([&] { return gm().profile.friendsStatuses[0][1] == "0"; }));
  EXPECT_EQ(screen->statuses.back(), std::make_pair(0, fern.id));
  // The callback only ever sets this flag to true; without the reset the wait below would end
  // before the new connection is up.
  fern.online = false;
  fern.chat->connect("127.0.0.1", daemon->daemon().chatPort(), fern.id, daemon->roomToken(fern.ticket), "1.0");
  ASSERT_TRUE(run([&] { return fern.online; }));
  fern.chat->setOnlineStatus(2);
  ASSERT_TRUE(run([&] { return gm().profile.friendsStatuses[0][1] == "2"; }));
  // Two status changes for Fern have updated her entry in place rather than adding new ones.
  EXPECT_EQ(gm().profile.friendsStatuses.size(), 2u);

  // A later opening refreshes the statuses without building the rows again.
  const auto before = screen->statuses.size();
  pf()->GetAccountFriends();
  // Two more reports, one for each friend, mark the second refresh as done.
  ASSERT_TRUE(run([&] { return screen->statuses.size() >= before + 2; }));
  EXPECT_EQ(screen->lists.size(), 1u);
  EXPECT_EQ(screen->shows, 2);
}

TEST_F(FriendsTest, ANewChatConnectionWatchesTheFriendsFetchedBeforeIt) {
  Other& fern = other("fern", "Fern", true);
  auto* screen = engine->createObject("Screen")->addComponent<RecordingFriendsScreen>();
  sceneObjects().friendsScreen = screen;
  pf()->GetAccountFriends();
  ASSERT_TRUE(
      run([&] { return gm().profile.friendsStatuses.size() == 1 && gm().profile.friendsStatuses[0][1] == "2"; }));
  // The connection is replaced, as after a lost one.
  pf()->connectToChat();
  // Taken after connectToChat so that the wait is for the new client and not for the one it
  // replaces.
  const auto replacement = gm().chatClient;
  ASSERT_TRUE(run([&] { return replacement->connected(); }));
  // Leaves the new connection time to register its watches, so that Fern's leaving happens while
  // she is being watched.
  settle();
  fern.chat->disconnect();
  EXPECT_TRUE(run([&] { return gm().profile.friendsStatuses[0][1] == "0"; }))
      << "Fern's leaving reaches the new connection";
}

// A room's name is the invited player's id followed by the challenger's, so an invitation that
// reaches us must carry `me` and then the sender's id.
TEST_F(FriendsTest, OnlyAWellFormedInvitationFromAFriendForOurRoomOpensTheDialog) {
  Other& fern = other("fern", "Fern", true);
  Other& stranger = other("sam", "Sam", false);
  Other& gus = other("gus", "Gus", true);
  struct Case {
    const char* name;
    Other* from;
    std::string text;
  };
  // Each text breaks one rule and is otherwise in order. The name "Fe;rn", for example, makes six
  // fields out of five and puts "rn" where the stake belongs.
  const Case ignored[] = {
      {"a stranger", &stranger, "INVITE_SEND;" + me + stranger.id + ";Sam;50;1"},
      {"a stake that is no number", &fern, "INVITE_SEND;" + me + fern.id + ";Fern;lots;1"},
      {"a missing table", &fern, "INVITE_SEND;" + me + fern.id + ";Fern;50"},
      {"a name that shifted the fields", &fern, "INVITE_SEND;" + me + fern.id + ";Fe;rn;50;1"},
      {"a room of someone else", &fern, "INVITE_SEND;" + gus.id + fern.id + ";Fern;50;1"},
      {"an answer to a challenge never made", &fern, "INVITE_REJECT;" + fern.id + me + ";Fern"},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.name);
    c.from->chat->sendPrivateMessage(me, c.text);
    settle();
    EXPECT_FALSE(invitationShown());
    // The stranger's text holds a readable stake of 50, so this also shows that the sender is
    // checked before anything is stored.
    EXPECT_EQ(gm().match.payoutCoins, 15000000) << "the stake stays";
  }
  // From a second connection of one's own account: ignored, whatever it says.
  Other self;
  services::ChatCallbacks cb;
  bool up = false;
  cb.connected = [&] { up = true; };
  services::ChatClient own(std::move(cb));
  own.connect("127.0.0.1", daemon->daemon().chatPort(), me, pf()->authToken, "1.0");
  // This client is not in `others`, so run() does not poll it and the condition has to.
  ASSERT_TRUE(run([&] {
    own.poll();
    return up;
  }));
  // The room and the fields fit the sender here, which leaves the sender being ourselves as the
  // only ground for ignoring it.
  own.sendPrivateMessage(me, "INVITE_SEND;" + me + me + ";Me;50;1");
  settle();
  own.poll();
  EXPECT_FALSE(invitationShown());

  // The keyword may stand after other text. That this one opens the dialog also shows that the
  // silence before it was not a dead connection.
  fern.chat->sendPrivateMessage(me, "hi INVITE_SEND;" + me + fern.id + ";Fern;50;1");
  ASSERT_TRUE(run([&] { return invitationShown(); }));
  EXPECT_EQ(dialog()->text->text, "Fern invited you to game");
  EXPECT_EQ(dialog()->payoutCoinsText->text, "50");
  EXPECT_EQ(gm().match.tableNumber, 1);
  EXPECT_TRUE(shown("InvitationAcceptButton"));
  EXPECT_FALSE(shown("InvitationOkButton"));
}

TEST_F(FriendsTest, AnInvitationAtTheTableIsDroppedAndTheFramesStakeStays) {
  Other& fern = other("fern", "Fern", true);
  scenes::startOfflineFrame(*engine);
  // The frame's scene takes some frames to load, and the cue controller's presence shows that the
  // table is up before the stake and table number are noted.
  ASSERT_TRUE(run([&] { return sceneRef<CueController>().get() != nullptr; }));
  const int stake = gm().match.payoutCoins, table = gm().match.tableNumber;
  fern.chat->sendPrivateMessage(me, "INVITE_SEND;" + me + fern.id + ";Fern;50;3");
  settle();
  EXPECT_EQ(gm().match.payoutCoins, stake);
  EXPECT_EQ(gm().match.tableNumber, table);
  EXPECT_TRUE(inScene("GameScene"));
  engine::GameObject* d = sceneObjects().invitationDialog.get();
  // Either outcome is fine: no such object in this scene, or one without the challenge component.
  EXPECT_TRUE(!d || !d->getComponent<ChallengeDialog>());
}

TEST_F(FriendsTest, TheFriendsAnswerWeighsTheCoinsAgainstTheStakeExactlyEnoughIsEnough) {
  struct Case {
    int coins;
    const char* reply;
    const char* message;
    bool joins;
  };
  int n = 0;
  // The stake is 50, so 49 coins fall one short and 50 are just enough.
  for (const Case& c : {Case{49, "INVITE_REJECT", "Not Enough Coins!", false}, Case{50, "INVITE_ACCEPT", "", true}}) {
    SCOPED_TRACE(c.coins);
    // The counter makes a new device name each round, hence a new account whose list of received
    // texts starts empty.
    Other& fern = other("fern" + std::to_string(n++), "Fern", true);
    fern.chat->sendPrivateMessage(me, "INVITE_SEND;" + me + fern.id + ";Fern;50;2");
    ASSERT_TRUE(run([&] { return invitationShown(); }));
    // The coins change while the dialog is already open, so it is the balance at the moment of the
    // tap that decides.
    gm().profile.coinsCount = c.coins;
    tap("InvitationAcceptButton");
    ASSERT_TRUE(run([&] { return !fern.got.empty(); }));
    // The answer repeats the invitation's room name unchanged, with the invited player's id still
    // first.
    EXPECT_EQ(fern.got[0], std::string(c.reply) + ";" + me + fern.id + ";" + gm().profile.nameMy);
    EXPECT_EQ(messageShown(), c.message);
    if (c.joins) {
      ASSERT_TRUE(run([&] { return pf()->room().inRoom(); }));
      EXPECT_EQ(pf()->room().roomName(), me + fern.id);
      EXPECT_TRUE(shown("MatchPlayersCanvas"));
    }
    // Hides the refusal message, which would otherwise be read as the next round's.
    if (sceneObjects().dialog) sceneObjects().dialog->setActive(false);
  }
}

TEST_F(FriendsTest, AStopAfterTheAcceptEndsTheMatchUpAsRejectedShowingTheChallenger) {
  Other& fern = other("fern", "Fern", true);
  fern.chat->sendPrivateMessage(me, "INVITE_SEND;" + me + fern.id + ";Fern;50;1");
  ASSERT_TRUE(run([&] { return invitationShown(); }));
  tap("InvitationAcceptButton");
  ASSERT_TRUE(run([&] { return pf()->room().inRoom(); }));
  ControlAvatars* screen = sceneRef<ControlAvatars>().get();
  ASSERT_NE(screen, nullptr);
  // Checked before the stop is sent, so that the flag's later change can only come from it.
  EXPECT_FALSE(screen->playerRejected);
  fern.chat->sendPrivateMessage(me, "INVITE_STOP;" + me + fern.id + ";Fern");
  ASSERT_TRUE(run([&] { return screen->foundPlayer; }));
  EXPECT_TRUE(screen->playerRejected);
  EXPECT_EQ(gm().match.nameOpponent, "Fern");
  // The roulette stops on the challenger and the screen gives up the room.
  EXPECT_TRUE(run([&] { return !pf()->room().inRoom(); }, std::chrono::seconds(20)));
}

TEST_F(FriendsTest, TheChallengerStartsWithEnoughCoinsAndStopsWithTooFew) {
  struct Case {
    int coins;
    const char* reply;
    const char* message;
    bool staysInRoom;
  };
  int n = 0;
  // The chosen table costs 100, so the cases are one coin too few and exactly enough.
  for (const Case& c : {Case{99, "INVITE_STOP", "Not Enough Coins!", false}, Case{100, "INVITE_START", "", true}}) {
    SCOPED_TRACE(c.coins);
    Other& fern = other("fern" + std::to_string(n++), "Fern", true);
    // Enough for the table when it is picked; the case's own amount is set only after the
    // invitation has gone out.
    gm().profile.coinsCount = 100;
    gm().match.inviteFriendActivated = true;
    gm().match.challengedFriendID = fern.id;
    sceneRef<InitMenuScript>()->showSelectTableScene(true);  // as the friends list's challenge control does
    tap("Table2");                                           // 100
    EXPECT_EQ(messageShown(), "Invite friends successfully");
    EXPECT_FALSE(gm().match.inviteFriendActivated);
    // Clears the success message, so that the check after the friend's answer sees only what that
    // answer brought up.
    sceneObjects().dialog->setActive(false);
    ASSERT_TRUE(run([&] { return !fern.got.empty() && pf()->room().inRoom(); }));
    // We are the challenger this time, so the friend's id comes first.
    const std::string room = fern.id + me;
    EXPECT_EQ(fern.got[0], "INVITE_SEND;" + room + ";" + gm().profile.nameMy + ";100;2");
    // The challenger is already waiting in the room before the friend has answered.
    EXPECT_EQ(pf()->room().roomName(), room);
    gm().profile.coinsCount = c.coins;
    fern.chat->sendPrivateMessage(me, "INVITE_ACCEPT;" + room + ";Fern");
    // The first text was the invitation itself, so the reply to the acceptance is the second.
    ASSERT_TRUE(run([&] { return fern.got.size() >= 2; }));
    EXPECT_EQ(fern.got[1], std::string(c.reply) + ";" + room + ";" + gm().profile.nameMy);
    EXPECT_EQ(messageShown(), c.message);
    // With 100 coins this holds at once, as the game is in the room already; with 99 it waits
    // until the room has been left.
    ASSERT_TRUE(run([&] { return pf()->room().inRoom() == c.staysInRoom; }));
    if (sceneObjects().dialog) sceneObjects().dialog->setActive(false);
  }
}

}  // namespace
}  // namespace rl::testing
