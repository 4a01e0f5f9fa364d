// The friends screen against the real daemon: the social network's friends and invitations,
// and removing a back-end friend; and the reading of the network's friends reply.
#include "SignInFixture.h"
#include "friends/FriendsMenu.h"
#include "server/social/SocialDirectory.h"
#include "state/SceneObjects.h"

namespace rl::testing {
namespace {

// Each row pairs a reply with whether it can be read and which friends it gives, in order. An
// entry without an id, or one that is no object, is dropped; a missing or wrongly typed name or
// picture only leaves that field empty. In the row with five entries only Bob remains, with an
// empty picture because 3 is not text. The whole reply is refused when it is no object or its
// "data" is no array.
TEST(FriendsGraphReply, IsReadEntryByEntryAndAnUnreadableOneGivesNothing) {
  struct Case {
    const char* raw;
    bool readable;
    std::vector<SocialFriend> friends;
  } cases[] = {
      {R"({"data":[{"id":"7","name":"Ann","picture":{"data":{"url":"http://p/7.png"}}},
                  {"id":"8","name":"Bob","picture":{"data":{"url":"http://p/8.png"}}}]})",
       true,
       {{"Ann", "7", "http://p/7.png"}, {"Bob", "8", "http://p/8.png"}}},
      {R"({"data":[]})", true, {}},
      {R"({"data":[{"id":"7","picture":{"data":{"url":"u"}}}]})", true, {{"", "7", "u"}}},  // no name
      {R"({"data":[{"id":9,"name":"Cy"}]})", true, {{"Cy", "9", ""}}},                      // numeric id, no picture
      {R"({"data":[{"id":"7","name":"Ann","picture":"http://p/7.png"}]})", true, {{"Ann", "7", ""}}},
      {R"({"data":[{"name":"No Id"}, 5, "x", null, {"id":"8","name":"Bob","picture":{"data":{"url":3}}}]})",
       true,
       {{"Bob", "8", ""}}},
      {R"({"data":{"id":"7"}})", false, {}},
      {R"({"error":"InvalidAccessToken"})", false, {}},
      {R"([{"id":"7"}])", false, {}},
      {"not json at all", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    auto got = parseFriendsGraph(c.raw);
    ASSERT_EQ(got.has_value(), c.readable);
    // An unreadable reply has no list to compare, and reading `got` below would be undefined.
    if (!got) continue;
    // The sizes must agree before the loop, since it indexes both lists with the same `i`.
    ASSERT_EQ(got->size(), c.friends.size());
    for (std::size_t i = 0; i < got->size(); ++i) {
      EXPECT_EQ((*got)[i].name, c.friends[i].name);
      EXPECT_EQ((*got)[i].id, c.friends[i].id);
      EXPECT_EQ((*got)[i].pictureUrl, c.friends[i].pictureUrl);
    }
  }
}

class FriendsServicesTest : public SignInTest {
 protected:
  // Looked up afresh on each call, because loading the menu again replaces the screen. Null when
  // there is none, so a test that reloads the scene waits for it first.
  FriendsMenu* screen() { return dynamic_cast<FriendsMenu*>(sceneObjects().friendsScreen.get()); }
  // Until the account requests are done and the network's replies have had time to arrive.
  void settle() {
    int frames = 0;
    // `&&` counts only the checks that find no request in flight, so the wait ends on the 51st of
    // them. The count does not start again if a new request begins in between.
    ASSERT_TRUE(runUntil([&] { return pf()->http().inFlight() == 0 && ++frames > 50; }));
  }
  // Goes through the shown rows, not `friendsObjects`, so a row hidden by a removal is left out.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (engine::GameObject* r : screen()->shownRows())
      out.push_back(r->findChild("FriendName")->getComponent<engine::Text>()->text);
    return out;
  }
  void tapPart(std::size_t row, const std::string& part) {
    // `row` counts hidden rows too, so a friend keeps its number after an earlier one is removed.
    // `at` throws when there is no such row.
    engine::GameObject* g = screen()->friendsObjects.at(row)->findChild(part);
    ASSERT_TRUE(g && g->activeInHierarchy()) << part;
    engine::Camera* cam = engine->cameraForLayer(g->layer);
    const Vector3 at = cam->worldToScreenPoint(g->position());
    engine->input().push(engine::InputEvent::down(0, {at.x, at.y}));
    engine->input().push(engine::InputEvent::up(0, {at.x, at.y}));
    engine->frame();
    engine->frame();
  }
  // A new guest in the menu, with `friendId` on its back-end friends list.
  void signInAsGuestWithFriend(const std::string& friendId) {
    startApp();
    tap("GuestButton");
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(reachMenu());
    bool added = false;
    pf()->account().addFriend(friendId, [&] { added = true; }, {});
    ASSERT_TRUE(runUntil([&] { return added; }));
  }
  // Counts lines equal to the whole text, so a test can tell a thing logged once from one logged
  // twice.
  int linesSaying(const std::string& text) const {
    return static_cast<int>(std::count(logLines.begin(), logLines.end(), text));
  }
};

TEST_F(FriendsServicesTest, SocialFriendsArriveOnceAndEverySentInvitationPays) {
  const auto seed = tmp / "social.json";
  server::addSeedUser(seed, {"1002", "Bob Stone", "Bob", "", ""}, {"1001"});
  server::addSeedUser(seed, {"1003", "Cleo Park", "Cleo", "pictures/ann.png", ""}, {"1001"});
  startApp();
  tap("SocialLoginButton");
  type("SocialUserName", "1001");
  type("SocialPassword", "annpass");
  tap("SocialLogInButton");
  ASSERT_TRUE(reachMenu());
  // The 100 coins are the base for the sums below: two paid invitations of 50 each make 150, then
  // 200.
  ASSERT_TRUE(runUntil([&] { return gm().profile.coinsCount == 100 && pf()->http().inFlight() == 0; }));
  ASSERT_NE(screen(), nullptr);

  // An error, or a reply that is no friends list, makes no rows and leaves the next opening to ask again.
  fb()->onInvitableFriends({"Boom", R"({"error":"Boom"})"});
  // The error field is empty here, so only the unreadable text can cause the refusal.
  fb()->onInvitableFriends({"", "<html>"});
  EXPECT_TRUE(screen()->friendsObjects.empty());
  EXPECT_FALSE(fb()->alreadyGotFriends);

  // The friends control asks the network for a player signed in through it.
  tap("FriendsButton");
  ASSERT_TRUE(runUntil([&] { return screen()->friendsMenu->activeSelf(); })) << "shown once the friends list came";
  ASSERT_TRUE(runUntil([&] { return screen()->friendsObjects.size() == 2; }));
  EXPECT_EQ(names(), (std::vector<std::string>{"Bob Stone", "Cleo Park"}));
  EXPECT_TRUE(fb()->alreadyGotFriends);
  // Cleo's picture arrives from the daemon's files and replaces her placeholder.
  engine::GameObject* cleo = screen()->friendsObjects[1].get();
  // Kept to compare by pointer: the wait below ends as soon as the avatar holds any other texture.
  const engine::TexturePtr placeholder = cleo->findChild("FriendAvatar")->getComponent<engine::Image>()->texture;
  ASSERT_TRUE(runUntil([&] {
    return cleo->findChild("FriendAvatar")->getComponent<engine::Image>()->texture != placeholder;
  })) << gameLog();
  EXPECT_EQ(cleo->findChild("FriendInitial")->getComponent<engine::Text>()->text, "");

  // A second request must add neither rows nor another log line; settling first gives a late reply
  // the chance to show up.
  fb()->getSocialInvitableFriends();
  settle();
  EXPECT_EQ(screen()->friendsObjects.size(), 2u) << "once per process";
  EXPECT_EQ(linesSaying("Have Friends 88888"), 1);

  const std::string account = pf()->signedInId;
  tapPart(0, "InviteFriendButton");
  ASSERT_TRUE(runUntil([&] { return gm().profile.coinsCount == 150; }));
  tapPart(1, "InviteFriendButton");
  ASSERT_TRUE(runUntil([&] { return gm().profile.coinsCount == 200; }));
  tapPart(0, "InviteFriendButton");  // the daemon pays once per invited friend
  // A refused payment leaves the balance as it was, so the log line is the only thing to wait for.
  ASSERT_TRUE(runUntil([&] { return linesSaying("Coins not paid: AlreadyRewarded") == 1; }));
  settle();
  EXPECT_EQ(gm().profile.coinsCount, 200);
  EXPECT_EQ(record(account)["Coins"], "200");

  // The network refuses a request to someone who is no friend: nothing is paid.
  screen()->InviteFriend("9999");
  // The line is logged for a refused request too: three taps above and this call make four.
  ASSERT_TRUE(runUntil([&] { return linesSaying("RESULT: Cancelled - False") == 4; }));
  settle();
  EXPECT_EQ(gm().profile.coinsCount, 200);
}

// Unlike the network's friends, which are fetched once per process, the back-end list has to fill
// each newly built screen. One row at both openings also shows that nothing is doubled.
TEST_F(FriendsServicesTest, AMenuLoadedAgainAfterAFrameShowsTheFriendsAgain) {
  const auto other = daemon->guest("friend-after-a-frame");
  ASSERT_NO_FATAL_FAILURE(signInAsGuestWithFriend(other.first));
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    if (opening > 0) {
      // Back from a table: the menu and its friends screen are built anew, empty.
      engine->loadScene("Menu");
      ASSERT_TRUE(runUntil([&] { return screen() != nullptr; }));
      EXPECT_TRUE(screen()->friendsObjects.empty());
    }
    tap("FriendsButton");
    ASSERT_TRUE(runUntil([&] { return screen()->friendsObjects.size() == 1; }));
  }
}

TEST_F(FriendsServicesTest, RemoveTakesTheFriendOffTheBackEndAndARefusalKeepsTheRow) {
  const auto other = daemon->guest("friend-to-be");
  ASSERT_NO_FATAL_FAILURE(signInAsGuestWithFriend(other.first));

  // The rows are put on the screen directly, so that one can name an account the back end does not
  // know. Olga is a real back-end friend; removing Nemo has to fail.
  screen()->addAccountFriends({other.first, "no-such-account"}, {"Olga", "Nemo"}, {});
  engine->frame();
  EXPECT_EQ(names(), (std::vector<std::string>{"Olga", "Nemo"}));
  tapPart(0, "DeleteFriend");
  EXPECT_EQ(textOf("FriendsConfirmText"), "Remove Olga from your friends?");
  tap("ConfirmRemoveButton");
  // A removed row is hidden, not erased, so Nemo is still row 1 below.
  ASSERT_TRUE(runUntil([&] { return !screen()->friendsObjects[0]->activeSelf(); }));
  EXPECT_EQ(linesSaying("Removed friend successfully"), 1);
  // The "?" entry marks that no answer has come yet. Without it an empty list, the result hoped
  // for, would look the same as a request still under way.
  std::vector<services::FriendInfo> left{{"?", "?", ""}};
  pf()->account().getFriends(true, [&](const std::vector<services::FriendInfo>& f) { left = f; }, {});
  ASSERT_TRUE(runUntil([&] { return left.empty() || left[0].accountId != "?"; }));
  EXPECT_TRUE(left.empty());

  tapPart(1, "DeleteFriend");
  tap("ConfirmRemoveButton");
  ASSERT_TRUE(runUntil([&] {
    // `rfind` from position 0 tests for a prefix, as the reason after it is left open.
    return std::any_of(logLines.begin(), logLines.end(),
                       [](const std::string& l) { return l.rfind("Error removing friend: ", 0) == 0; });
  }));
  // One more frame, so that a row wrongly hidden after the refusal would be seen.
  engine->frame();
  EXPECT_TRUE(screen()->friendsObjects[1]->activeSelf());
  EXPECT_EQ(names(), std::vector<std::string>{"Nemo"});
}

}  // namespace
}  // namespace rl::testing
