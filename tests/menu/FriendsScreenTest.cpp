// The friends screen on the null backend, with its services faked: rows and names, the filter,
// statuses, remove, challenge, invite, pictures and the scrolling of a long list.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/EngineFixture.h"
#include "friends/FriendPictures.h"
#include "friends/FriendsMenu.h"
#include "friends/FriendsScreenBuilder.h"
#include "platform/engine/Camera.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "ui/MenuWidgets.h"

namespace rl::testing {
namespace {

using namespace rl::engine;

// The friends screen is built in a scene of its own and its hooks are swapped for fakes that
// record what was asked and mostly keep the callbacks, so a test decides when and how a service
// answers. Tests add rows through the menu's own calls or fill(), act by taps, drags and typed
// text pushed into the engine's input, and then read labels and active flags back from the rows.
// Input and layout take effect on engine.frame(), so the helpers run frames themselves. The kept
// callbacks are empty until a hook has run, so a tap that triggers the hook must come before a
// test calls one.
class FriendsScreenTest : public engine::testing::EngineTest {
 protected:
  // The order matters: menu is assigned inside the scene builder, so the hooks can be replaced
  // only once the scene has been loaded.
  void SetUp() override {
    engine.defineScene("Friends", [this](Scene& s) {
      menu::previewCamera(s);
      menu = menu::addFriendsScreen(s);
      // A bare, hidden dialog registered in sceneObjects(), which lets the challenge test see both
      // that a message was shown and what it said.
      GameObject* dialog = s.create("MessageDialog");
      dialogText = s.create("Text", dialog)->addComponent<Text>();
      dialog->setActive(false);
      sceneObjects().dialog = dialog;
      sceneObjects().dialogText = dialogText;
    });
    engine.loadScene("Friends");
    engine.frame();
    ASSERT_EQ(sceneObjects().friendsScreen.get(), menu);
    // Neither callback is called here. Holding them back lets a test look at the row between the
    // confirmation and the back end's answer; a second removal overwrites the callbacks of the
    // first.
    menu->hooks.removeFriend = [this](const std::string& id, std::function<void()> ok, FriendsHooks::Fail fail) {
      removals.push_back(id);
      removeOk = std::move(ok);
      removeFail = std::move(fail);
    };
    // Answers inside the call itself, so whatever follows from a record has already happened when
    // the rows have been added. An id without a record gets no answer at all, neither success nor
    // failure.
    menu->hooks.readRecord = [this](const std::string& id, std::function<void(const services::UserData&)> ok,
                                    FriendsHooks::Fail) {
      if (auto it = records.find(id); it != records.end()) ok(it->second);
    };
    // Callbacks are kept by URL, so pictures can be delivered in any order and one can fail while
    // another succeeds.
    menu->hooks.loadPicture = [this](const std::string& url, std::function<void(TexturePtr)> done) {
      pictureAsks.push_back(url);
      pictureDone[url] = std::move(done);
    };
    menu->hooks.gameRequest = [this](const std::string& message, const std::vector<std::string>& to,
                                     std::function<void(const services::DialogResult&)> done) {
      requests.push_back({message, to});
      requestDone = std::move(done);
    };
    // Adds up coins instead of counting calls, so the tests compare the amount itself and would
    // notice a changed reward.
    menu->hooks.inviteReward = [this](const std::string&) { paid += StaticStrings::rewardCoinsForFriendInvite; };
    menu->hooks.openTableSelection = [this] { ++tableSelections; };
  }
  // The index counts rows in creation order, hidden ones included, so it stays valid under a
  // filter or after a removal. It is not an index into shownRows().
  GameObject* row(std::size_t i) { return menu->friendsObjects.at(i).get(); }
  static std::string textOf(GameObject* r, const std::string& part) {
    GameObject* g = r->findChild(part);
    Text* t = g ? g->getComponent<Text>() : nullptr;
    return t ? t->text : "<none>";
  }
  static std::string nameOf(GameObject* r) { return textOf(r, "FriendName"); }
  // Reads the labels as drawn, so a name cut to fit its row comes back in its short form.
  std::vector<std::string> shownNames() {
    std::vector<std::string> out;
    for (GameObject* r : menu->shownRows()) out.push_back(nameOf(r));
    return out;
  }
  // Back-end rows named at once, then social rows.
  void fill(const std::vector<std::string>& backEnd, const std::vector<std::string>& social = {}) {
    // Account rows come first with ids pf0, pf1 and so on, then social rows with fb0, fb1. For
    // fill({"Ann"}, {"Cleo", "Dan"}) row 0 is pf0, row 1 is fb0 and row 2 is fb1. The account rows
    // start unnamed and get their names by index, the way late names arrive.
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < backEnd.size(); ++i) ids.push_back("pf" + std::to_string(i));
    menu->addAccountFriends(ids, std::vector<std::string>(ids.size()), {});
    for (std::size_t i = 0; i < backEnd.size(); ++i) menu->updateName(static_cast<int>(i), backEnd[i], ids[i]);
    for (std::size_t i = 0; i < social.size(); ++i) menu->AddSocialFriend(social[i], "fb" + std::to_string(i), "");
    engine.frame();
  }
  // Goes through the camera that draws the object's own layer; another camera could put the same
  // world position elsewhere on the screen.
  Vector2 screenOf(GameObject* g) {
    Vector3 p = engine.cameraForLayer(g->layer)->worldToScreenPoint(g->position());
    return {p.x, p.y};
  }
  // Press and release fall in separate frames, as with a real finger. The tap goes to a screen
  // position, not to the object, so it also depends on the control being reachable there. A failed
  // assertion here leaves only this helper, and the test goes on.
  void tapOn(GameObject* g) {
    ASSERT_TRUE(g && g->activeInHierarchy());
    Vector2 at = screenOf(g);
    engine.input().push(InputEvent::down(0, at));
    engine.frame();
    engine.input().push(InputEvent::up(0, at));
    engine.frame();
  }
  // The tap must come first: the text event names no target, so the field has to have the focus
  // before it arrives.
  void typeFilter(const std::string& text) {
    tapOn(engine.find("FilterInputField"));
    engine.input().push(InputEvent::textInput(text));
    engine.frame();
  }

  FriendsMenu* menu = nullptr;
  Text* dialogText = nullptr;
  std::vector<std::string> removals;
  std::function<void()> removeOk;
  FriendsHooks::Fail removeFail;
  std::map<std::string, services::UserData> records;
  std::vector<std::string> pictureAsks;
  std::map<std::string, std::function<void(TexturePtr)>> pictureDone;
  std::vector<std::pair<std::string, std::vector<std::string>>> requests;
  std::function<void(const services::DialogResult&)> requestDone;
  int paid = 0;
  int tableSelections = 0;
};

TEST_F(FriendsScreenTest, BackEndRowsStayHiddenUntilTheirNamesArriveAndAnIndexPastTheRowsIsIgnored) {
  EXPECT_FALSE(menu->friendsMenu->activeSelf()) << "built hidden";
  menu->addAccountFriends({"a", "b", "c"}, {"", "", ""}, {});
  EXPECT_TRUE(menu->friendsMenu->activeSelf());
  ASSERT_EQ(menu->friendsObjects.size(), 3u);
  EXPECT_TRUE(menu->shownRows().empty());
  engine.frame();
  EXPECT_TRUE(engine.find("FriendsEmpty") != nullptr) << "an empty list says so";

  menu->updateName(1, "Bob", "b");
  // Three rows make 0 to 2 the valid indexes, so 3 and -1 probe just past each end. Neither may
  // add a row or rename an existing one.
  menu->updateName(3, "Nobody", "x");
  menu->updateName(-1, "Nobody", "x");
  engine.frame();
  EXPECT_EQ(shownNames(), std::vector<std::string>{"Bob"});
  EXPECT_EQ(menu->friendsObjects.size(), 3u);
  EXPECT_EQ(row(1)->getComponent<AccountFriendRow>()->accountId, "b");
  EXPECT_EQ(engine.find("FriendsEmpty"), nullptr);
  menu->updateName(0, "Ann", "a");
  engine.frame();
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Ann", "Bob"})) << "creation order, not arrival order";
  EXPECT_GT(row(0)->localPosition.y, row(1)->localPosition.y) << "the first row sits on top";

  // A fresh list replaces the old rows instead of leaving them behind.
  menu->addAccountFriends({"d"}, {"Dora"}, {});
  engine.frame();
  EXPECT_EQ(shownNames(), std::vector<std::string>{"Dora"});
}

TEST_F(FriendsScreenTest, TheFilterMatchesAnywhereInAnyCaseAndLeavesUnnamedRowsHidden) {
  menu->addAccountFriends({"a", "b", "c", "d"}, {"", "", "", ""}, {});
  menu->updateName(0, "Anna Bell", "a");
  menu->updateName(1, "bob STONE", "b");
  menu->updateName(3, "Clara", "d");  // row 2 never gets its name
  menu->AddSocialFriend("Stanley", "fb1", "");
  engine.frame();
  // The cases run in sequence on the same rows. "AN" finds the start of Anna and the middle of
  // Stanley, and "a b" matches across the space in "Anna Bell". The closing empty filter must
  // restore the full first list, which shows that filtering only hides rows.
  struct Case {
    const char* filter;
    std::vector<std::string> shown;
  } cases[] = {
      {"", {"Anna Bell", "bob STONE", "Clara", "Stanley"}},
      {"AN", {"Anna Bell", "Stanley"}},
      {"stone", {"bob STONE"}},
      {"STAN", {"Stanley"}},
      {"a b", {"Anna Bell"}},
      {"xyz", {}},
      {"", {"Anna Bell", "bob STONE", "Clara", "Stanley"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    menu->filterInputField->setText(c.filter);
    menu->FilterFriends();
    engine.frame();
    EXPECT_EQ(shownNames(), c.shown);
    // An empty filter matches every name, yet the row still waiting for its name must not appear
    // as a blank line.
    EXPECT_FALSE(row(2)->activeSelf());
  }

  // A name that arrives while a filter is set shows only if it matches.
  menu->filterInputField->setText("bell");
  menu->FilterFriends();
  // "Isabella" contains "bell". FilterFriends() is not called again here, so updateName() itself
  // has to apply the filter that is set.
  menu->updateName(2, "Isabella", "c");
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Anna Bell", "Isabella"}));
  menu->updateName(2, "Zed", "c");
  EXPECT_EQ(shownNames(), std::vector<std::string>{"Anna Bell"});
  menu->filterInputField->setText("");
  menu->FilterFriends();
  // Taking a name away hides the row again, even with no filter set.
  menu->updateName(2, "", "c");
  EXPECT_FALSE(row(2)->activeSelf());

  // Typing runs the filter; leaving the screen clears it, so the list opens whole again.
  typeFilter("cla");
  EXPECT_EQ(shownNames(), std::vector<std::string>{"Clara"});
  menu->hideFriends();
  EXPECT_FALSE(menu->friendsMenu->activeSelf());
  EXPECT_EQ(menu->filterInputField->text, "");
  // Unlike addAccountFriends(), showing the screen with empty lists keeps the rows it has. The
  // four names are the three named account rows and the social one; row 2 stays hidden.
  menu->showFriends({}, {}, {});
  engine.frame();
  EXPECT_EQ(shownNames().size(), 4u);
}

TEST_F(FriendsScreenTest, StatusesTurnBackEndRowsOnlineOrOfflineAndSkipSocialRows) {
  menu->addAccountFriends({"p1", "p2"}, {"Ann", "Bob"}, {});
  menu->AddSocialFriend("Cleo", "p1", "");  // a social row that happens to carry the same id
  auto status = [&](std::size_t i) { return row(i)->getComponent<AccountFriendRow>()->statusIndicatorText->text; };
  auto dot = [&](std::size_t i) { return row(i)->getComponent<AccountFriendRow>()->statusIndicator->color; };
  struct Case {
    int status;
    const char* p1;
  } cases[] = {{2, "Online"}, {0, "Offline"}, {5, "Offline"}, {2, "Online"}, {1, "Online"}};
  // Here 1 and 2 read as online, while 0 and 5 read as offline. Going back and forth shows that a
  // later report replaces the earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    menu->updateFriendStatus(c.status, "p1");
    EXPECT_EQ(status(0), c.p1);
    EXPECT_EQ(status(1), "Offline") << "another friend's row is untouched";
    // The social row shares the id "p1" but has no AccountFriendRow, so it has no status to
    // change.
    EXPECT_EQ(row(2)->getComponent<AccountFriendRow>(), nullptr);
    EXPECT_EQ(nameOf(row(2)), "Cleo");
  }
  EXPECT_NE(dot(0), dot(1)) << "online and offline differ in colour";

  // Rows made after the statuses were reported show them at once.
  session().profile.friendsStatuses = {{"p2", "2"}, {"p9", "0"}, {"p1", "7"}, {"bad"}};
  // The stored statuses are id and value pairs kept as text. "7" leaves p1 offline and "2" puts p2
  // online, while p9 has no row and the entry without a value must be passed over.
  menu->addAccountFriends({"p1", "p2"}, {"Ann", "Bob"}, {});
  EXPECT_EQ(status(0), "Offline");
  EXPECT_EQ(status(1), "Online");
  // The session is reached through a function and not owned by this fixture, so the statuses are
  // taken out again before they can colour rows made later.
  session().profile.friendsStatuses.clear();
  EXPECT_EQ(row(0)->getComponent<AccountFriendRow>()->statusIndicatorText->color, dot(0));
}

TEST_F(FriendsScreenTest, RemoveAsksWithTheCurrentNameAndHidesTheRowOnlyWhenTheBackEndAgrees) {
  menu->addAccountFriends({"p1", "p2"}, {"", ""}, {});
  menu->updateName(0, "Ann", "p1");
  menu->updateName(1, "Bob", "p2");
  menu->updateName(1, "Bobby", "p2");  // the label as it reads now is what the question names
  engine.frame();
  tapOn(row(1)->findChild("DeleteFriend"));
  ASSERT_TRUE(menu->confirmDialog->activeSelf());
  EXPECT_EQ(menu->confirmDialogText->text, "Remove Bobby from your friends?");
  EXPECT_TRUE(removals.empty()) << "nothing is removed before the confirmation";

  tapOn(engine.find("ConfirmRemoveButton"));
  EXPECT_FALSE(menu->confirmDialog->activeSelf());
  ASSERT_EQ(removals, std::vector<std::string>{"p2"});
  EXPECT_TRUE(row(1)->activeSelf()) << "the row waits for the back end";
  // The back end's consent, given by hand; up to here the row had to stay visible.
  removeOk();
  engine.frame();
  EXPECT_FALSE(row(1)->activeSelf());
  EXPECT_EQ(menu->friendsObjects.size(), 2u) << "a removed row stays in the list, hidden";
  EXPECT_EQ(shownNames(), std::vector<std::string>{"Ann"});

  // A refusal leaves the row; cancel asks nothing.
  tapOn(row(0)->findChild("DeleteFriend"));
  EXPECT_EQ(menu->confirmDialogText->text, "Remove Ann from your friends?");
  tapOn(engine.find("CancelRemoveButton"));
  EXPECT_FALSE(menu->confirmDialog->activeSelf());
  EXPECT_EQ(removals.size(), 1u);
  tapOn(row(0)->findChild("DeleteFriend"));
  tapOn(engine.find("ConfirmRemoveButton"));
  // Exactly one more request for this confirmation. If the dialog kept its earlier handler for p2,
  // there would be an extra entry or the wrong id.
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(removals[1], "p1") << "the confirm control now removes this row's friend only";
  removeFail("NotFriends");
  engine.frame();
  EXPECT_TRUE(row(0)->activeSelf());
  // Clearing the filter later does not bring a removed friend back.
  menu->hideFriends();
  menu->showFriends({}, {}, {});
  // Bobby's row still exists and has a name, so being removed must outweigh matching the empty
  // filter.
  EXPECT_EQ(shownNames(), std::vector<std::string>{"Ann"});
}

TEST_F(FriendsScreenTest, ALongNameIsShortenedOnItsRowAndUsedWholeByTheFilterAndTheQuestion) {
  // The limit includes the ellipsis: "Maria Ferna" is 11 characters plus the mark, 12 in all, and
  // "Twelve chars" is exactly 12 and stays uncut. In "Ana Lucía G" the í takes two bytes in UTF-8,
  // so counting bytes would cut one character too early.
  menu->nameChars = 12;
  menu->addAccountFriends({"p1", "p2"}, {"Maria Fernanda Rodríguez", ""}, {});
  menu->updateName(1, "Ana Lucía Gómez", "p2");
  menu->AddSocialFriend("Twelve chars", "s1", "");
  engine.frame();
  EXPECT_EQ(textOf(row(0), "FriendName"), "Maria Ferna\u2026");
  EXPECT_EQ(textOf(row(1), "FriendName"), "Ana Lucía G\u2026") << "counted in characters, not bytes";
  EXPECT_EQ(textOf(row(2), "FriendName"), "Twelve chars") << "a name that fits stays whole";
  // The searched part lies beyond the cut on the row's label, so a match proves that the filter
  // reads the whole name.
  menu->filterInputField->setText("RODRí");
  menu->FilterFriends();
  ASSERT_EQ(menu->shownRows().size(), 1u);
  tapOn(row(0)->findChild("DeleteFriend"));
  EXPECT_EQ(menu->confirmDialogText->text, "Remove Maria Fernanda Rodríguez from your friends?");
}

TEST_F(FriendsScreenTest, TheBackKeyClosesTheQuestionFirstThenTheScreen) {
  fill({"Ann"});
  tapOn(row(0)->findChild("DeleteFriend"));
  ASSERT_TRUE(menu->confirmDialog->activeSelf());
  // One press of the key, down and up within a single frame. Each press may close only one layer,
  // so the first must not reach the screen behind the question.
  auto back = [&] {
    engine.input().push(InputEvent::keyDown(Key::Back));
    engine.input().push(InputEvent::keyUp(Key::Back));
    engine.frame();
  };
  back();
  EXPECT_FALSE(menu->confirmDialog->activeSelf());
  EXPECT_TRUE(menu->friendsMenu->activeSelf());
  back();
  EXPECT_FALSE(menu->friendsMenu->activeSelf());
  EXPECT_TRUE(removals.empty());
}

TEST_F(FriendsScreenTest, ChallengeLeavesTheScreenForTheTableSelectionInChallengeMode) {
  fill({"Ann", "Bob"});
  // The same button name serves both kinds of row: on an account row it starts a challenge, on a
  // social row it sends an invitation. Row 1 was filled with the id pf1, which the session must
  // now hold.
  tapOn(row(1)->findChild("InviteFriendButton"));
  GameSession& g = session();
  EXPECT_FALSE(menu->friendsMenu->activeSelf());
  EXPECT_TRUE(g.match.inviteFriendActivated);
  EXPECT_EQ(g.match.challengedFriendID, "pf1");
  EXPECT_EQ(tableSelections, 1);
  EXPECT_TRUE(sceneObjects().dialog->activeSelf());
  EXPECT_EQ(dialogText->text, "Please select the room to challenge your friend.");
}

TEST_F(FriendsScreenTest, EverySentInvitationPaysFiftyAndACancelledOrFailedOneNothing) {
  fill({"Ann"}, {"Cleo", "Dan"});
  // Row 1 is fb0 and row 2 is fb1, since Ann's account row comes first. Only a result that is
  // neither cancelled nor carries an error pays, so the five cases end at 150.
  struct Case {
    std::size_t row;
    services::DialogResult result;
    int pays;
  } cases[] = {
      {1, {false, "", R"({"request":"1"})"}, 50},
      {1, {false, "", R"({"request":"2"})"}, 50},  // the same friend again pays again
      {2, {true, "", ""}, 0},
      {2, {false, "InvalidRecipient", ""}, 0},
      {2, {false, "", R"({"request":"3"})"}, 50},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result.raw + c.result.error + (c.result.cancelled ? "cancelled" : ""));
    tapOn(row(c.row)->findChild("InviteFriendButton"));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().first, "Come play this great game!");
    EXPECT_EQ(requests.back().second, std::vector<std::string>{c.row == 1 ? "fb0" : "fb1"});
    EXPECT_EQ(paid, expected) << "nothing before the result";
    requestDone(c.result);
    expected += c.pays;
    EXPECT_EQ(paid, expected);
  }
  EXPECT_EQ(requests.size(), 5u);
  EXPECT_EQ(textOf(row(1), "InviteFriendButton/InviteReward"), "+50");
}

TEST_F(FriendsScreenTest, PicturesShowAPlaceholderUntilTheirDownloadArrives) {
  records["p1"] = {{"PlayerAvatarUrl", "http://pics/p1.png"}, {"PlayerName", "Ann"}};
  records["p2"] = {{"PlayerName", "Bob"}};  // no picture: the placeholder stays
  menu->addAccountFriends({"p1", "p2"}, {"Ann", "Bob"}, {});
  menu->AddSocialFriend("Cleo", "s1", "http://pics/s1.png");
  menu->AddSocialFriend("Dan", "s2", "");
  // Checked without running a frame: the asks go out while the rows are being added. p2 has no
  // picture in its record and s2 has an empty URL, so neither may cause a download.
  EXPECT_EQ(pictureAsks, (std::vector<std::string>{"http://pics/p1.png", "http://pics/s1.png"}));
  auto avatar = [&](std::size_t i) { return row(i)->findChild("FriendAvatar")->getComponent<Image>()->texture; };
  auto initial = [&](std::size_t i) { return row(i)->findChild("FriendInitial")->getComponent<Text>()->text; };
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NE(avatar(i), nullptr) << "a placeholder from the start, row " << i;
  EXPECT_EQ(initial(2), "C");
  const TexturePtr placeholder = avatar(2);

  auto photo = std::make_shared<Texture>(4, 4);
  pictureDone["http://pics/s1.png"](photo);
  EXPECT_EQ(avatar(2), photo);
  EXPECT_EQ(initial(2), "") << "the picture replaces the letter";
  // A null texture stands for the failure, and both the placeholder and the letter have to survive
  // it.
  pictureDone["http://pics/p1.png"](nullptr);  // a failed download
  EXPECT_NE(avatar(0), nullptr);
  EXPECT_EQ(initial(0), "A");
  // This compares texture pointers, so asking twice with the same id and size must return the same
  // texture, not an equal copy.
  EXPECT_EQ(avatar(3), menu::friendPlaceholder("s2", menu::kFriendPicturePixels));
  EXPECT_EQ(placeholder, menu::friendPlaceholder("s1", menu::kFriendPicturePixels));
}

TEST_F(FriendsScreenTest, ALongListScrollsByDragWithInertiaStopsAtItsEndsAndDrawsOnlyTheRowsInView) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Friend " + std::to_string(100 + i));
  fill({}, names);
  ScrollRect* scroll = menu->scroll.get();
  // Rows out of view switch off only their "Card" child. The row itself stays active, which is why
  // shownRows() and drawnRows() can differ.
  auto drawn = [&](std::size_t i) { return row(i)->findChild("Card")->activeSelf(); };
  EXPECT_FLOAT_EQ(scroll->normalizedY(), 0);
  EXPECT_GT(menu->drawnRows(), 3);
  EXPECT_LT(menu->drawnRows(), 9);
  EXPECT_TRUE(drawn(0));
  EXPECT_FALSE(drawn(39));

  // Each step gets its own frame, so the list sees a moving finger and has a speed to coast with
  // on release. Positive steps scroll towards the end, where normalizedY() is 1; the top is 0.
  auto drag = [&](Vector2 from, std::vector<float> steps) {
    engine.input().push(InputEvent::down(0, from));
    engine.frame();
    for (float dy : steps) {
      from.y += dy;
      engine.input().push(InputEvent::move(0, from));
      engine.frame();
    }
    engine.input().push(InputEvent::up(0, from));
    engine.frame();
  };
  // A drag that starts on a row's control scrolls and does not press it.
  drag(screenOf(row(0)->findChild("InviteFriendButton")), {20, 20});
  EXPECT_TRUE(requests.empty());
  const float released = scroll->normalizedY();
  EXPECT_GT(released, 0);
  frames(10);
  const float coasting = scroll->normalizedY();
  EXPECT_GT(coasting, released) << "the list coasts on after the finger lifts";
  // Long enough for the coasting to die out; the five frames after it must then change nothing.
  frames(300);
  const float rest = scroll->normalizedY();
  frames(5);
  EXPECT_FLOAT_EQ(scroll->normalizedY(), rest) << "and comes to rest";
  EXPECT_LT(rest, 1);

  // Only the x is used, to start drags in a column away from the row's buttons. It holds even
  // after row 0 has scrolled out of view.
  const Vector2 avatar = screenOf(row(0)->findChild("FriendAvatar"));
  drag({avatar.x, 200}, {400});  // a fling far past the end
  frames(300);
  EXPECT_FLOAT_EQ(scroll->normalizedY(), 1);
  EXPECT_TRUE(drawn(39));
  EXPECT_FALSE(drawn(0));
  EXPECT_LT(menu->drawnRows(), 9);

  drag({avatar.x, 500}, {-3000});
  frames(300);
  EXPECT_FLOAT_EQ(scroll->normalizedY(), 0);
  EXPECT_TRUE(drawn(0));

  // Filtering scrolls back to the top and the list shrinks to what is shown.
  drag({avatar.x, 200}, {300});
  frames(300);
  // The names run from "Friend 100" to "Friend 139", so this matches 130 to 139: ten rows, of
  // which row 30 is the first and must be drawn at the top.
  menu->filterInputField->setText("Friend 13");
  menu->FilterFriends();
  engine.frame();
  EXPECT_EQ(shownNames().size(), 10u);
  EXPECT_FLOAT_EQ(scroll->normalizedY(), 0);
  EXPECT_TRUE(drawn(30));
}

TEST_F(FriendsScreenTest, TwoHundredRowsDrawOnlyTheFewInView) {
  std::vector<std::string> names(200);
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = "Friend " + std::to_string(i);
  fill(names);
  EXPECT_EQ(menu->shownRows().size(), 200u);
  EXPECT_LT(menu->drawnRows(), 9);
  // The content is as tall as all the rows together, drawn or not, otherwise the far end could not
  // be scrolled to. The tolerance allows for float rounding.
  EXPECT_NEAR(menu->scroll->contentSize.y, 200 * menu->rowSpacing, 0.2f);
}

TEST(FriendPictures, AreTheWholePictureInsideACircle) {
  Texture src(2, 1);
  src.set(0, 0, Color::rgb255(255, 0, 0));
  src.set(1, 0, Color::rgb255(0, 0, 255));
  // The source is twice as wide as it is high, red on the left and blue on the right. Cropping it
  // to a square could lose a colour, so the samples at x 4 and 35 sit near both edges, still
  // inside the circle of radius 20.
  TexturePtr round = menu::roundFriendPicture(src, 40);
  ASSERT_EQ(round->width(), 40);
  EXPECT_EQ(Texture::unpack(round->at(0, 0)).a, 0) << "corners are outside the circle";
  const Color left = Texture::unpack(round->at(4, 20)), right = Texture::unpack(round->at(35, 20));
  EXPECT_GT(left.r, 0.9f);
  EXPECT_GT(right.b, 0.9f) << "both halves of the source are in";
  // Leading spaces are skipped, and the é must come back whole although it takes two bytes in
  // UTF-8. A name with nothing in it falls back to a question mark.
  EXPECT_EQ(menu::friendInitial("  émile"), "é");
  EXPECT_EQ(menu::friendInitial(""), "?");
}

}  // namespace
}  // namespace rl::testing
