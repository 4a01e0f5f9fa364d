// The social-network stand-in, social sign-in at the back end, remote configuration and static files.

#include <fstream>
#include <thread>

#include "TestDaemon.h"
#include "server/social/SocialDirectory.h"

namespace rl::test {
namespace {

class SocialApi : public StoreTest {
 protected:
  void tweak(server::Settings& s) override {
    s.socialSeed = tmp / "social.json";
    std::ofstream(s.socialSeed) << R"({"users": [
        {"id": "1001", "name": "Ann Smith", "picture": "pictures/ann.png"},
        {"id": "1002", "name": "Bob Jones", "first_name": "Bobby", "password": "pw"},
        {"id": "1003", "name": "Cy Lone"}],
      "friendships": [["1001", "1002"]]})";
    s.remoteConfig = {{"FreeCoin", {{"Android", {{"IsOpen", true}, {"Number", 300}}}}},
                      {"VersionUpdate", R"({"Android": {"IsOpenUpdate": false}})"}};
  }
  std::string logIn(const std::string& user, const std::string& password = "") {
    json body{{"userId", user}, {"permissions", {"public_profile", "email", "user_friends", "publish_actions"}}};
    if (!password.empty()) body["password"] = password;
    auto r = d->post("/social/login", body);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body["accessToken"].value("tokenString", "");
  }
};

TEST_P(SocialApi, LogInGrantsOnlyReadPermissions) {
  auto r = d->post("/social/login", {{"userId", "1001"}, {"permissions", {"public_profile", "email", "user_friends",
                                                                          "publish_actions"}}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["accessToken"]["userId"], "1001");
  EXPECT_EQ(r.body["accessToken"]["permissions"], json({"public_profile", "email", "user_friends"}));
  EXPECT_EQ(d->post("/social/login", {{"userId", "9999"}}).status, 401);
  EXPECT_EQ(d->post("/social/login", {{"userId", "1002"}, {"password", "wrong"}}).status, 401);
  EXPECT_FALSE(logIn("1002", "pw").empty());
}

TEST_P(SocialApi, GraphRepliesHaveTheShapesTheGameReads) {
  std::string t = logIn("1001");
  auto name = d->get("/social/graph/me?fields=first_name", t);
  ASSERT_EQ(name.status, 200);
  EXPECT_EQ(name.body["first_name"], "Ann");

  auto pic = d->get("/social/graph/me?fields=picture.width(200).height(200)", t);
  ASSERT_EQ(pic.status, 200);
  std::string url = pic.body["picture"]["data"]["url"];
  EXPECT_NE(url.find("/files/pictures/ann.png"), std::string::npos) << url;
  EXPECT_EQ(pic.body["picture"]["data"]["width"], 200);

  auto friends = d->get("/social/graph/me/friends?limit=5000&fields=id,name,picture.width(100).height(100)", t);
  ASSERT_EQ(friends.status, 200);
  ASSERT_EQ(friends.body["data"].size(), 1u);
  EXPECT_EQ(friends.body["data"][0]["id"], "1002");
  EXPECT_EQ(friends.body["data"][0]["name"], "Bob Jones");
  EXPECT_TRUE(friends.body["data"][0]["picture"]["data"]["url"].is_string());

  EXPECT_EQ(d->get("/social/graph/me?fields=first_name").status, 401);
  EXPECT_EQ(d->get("/social/graph/me?fields=first_name", "forged.token").status, 401);
  EXPECT_EQ(d->get("/social/graph/me?fields=password", t).status, 400);
}

TEST_P(SocialApi, GameRequestsAndShares) {
  std::string t = logIn("1001");
  auto req = d->post("/social/apprequests", {{"message", "Come play this great game!"}, {"to", {"1002"}}}, t);
  ASSERT_EQ(req.status, 200);
  EXPECT_TRUE(req.body["request"].is_string());
  EXPECT_EQ(req.body["to"], json({"1002"}));
  EXPECT_EQ(d->post("/social/apprequests", {{"message", "hi"}, {"to", {"1003"}}}, t).status, 400);
  EXPECT_EQ(d->post("/social/apprequests", {{"message", "hi"}, {"to", json::array()}}, t).status, 400);

  auto share = d->post("/social/share", {{"link", "https://example.org/rackline"}}, t);
  ASSERT_EQ(share.status, 200);
  EXPECT_TRUE(share.body["postId"].is_string());
  EXPECT_EQ(d->post("/social/share", {{"link", "javascript:alert(1)"}}, t).status, 400);
}

TEST_P(SocialApi, SocialSignInAndSocialFriendsInTheFriendsList) {
  auto bad = d->post("/account/login/social", {{"accessToken", "nope"}, {"createAccount", true}});
  EXPECT_EQ(bad.status, 401);
  EXPECT_EQ(bad.body["error"], "InvalidAccessToken");
  // A session ticket is no access token.
  auto [g, gt] = d->guest("guest");
  EXPECT_EQ(d->post("/account/login/social", {{"accessToken", gt}, {"createAccount", true}}).status, 401);

  auto ann = d->post("/account/login/social", {{"accessToken", logIn("1001")}, {"createAccount", true}});
  ASSERT_EQ(ann.status, 200);
  EXPECT_TRUE(ann.body["newlyCreated"].get<bool>());
  auto again = d->post("/account/login/social", {{"accessToken", logIn("1001")}, {"createAccount", true}});
  EXPECT_FALSE(again.body["newlyCreated"].get<bool>());
  EXPECT_EQ(again.body["accountId"], ann.body["accountId"]);

  auto bob = d->post("/account/login/social", {{"accessToken", logIn("1002", "pw")}, {"createAccount", true}});
  ASSERT_EQ(bob.status, 200);
  std::string annTicket = ann.body["sessionTicket"];
  auto with = d->post("/account/friends/list", {{"includeSocialFriends", true}}, annTicket);
  ASSERT_EQ(with.body["friends"].size(), 1u);
  EXPECT_EQ(with.body["friends"][0]["accountId"], bob.body["accountId"]);
  EXPECT_EQ(with.body["friends"][0]["socialUserId"], "1002");
  EXPECT_TRUE(d->post("/account/friends/list", {{"includeSocialFriends", false}}, annTicket).body["friends"].empty());
}

TEST_P(SocialApi, AddedUsersAppearWithoutARestart) {
  EXPECT_EQ(d->post("/social/login", {{"userId", "2001"}}).status, 401);
  // File times may be coarse; make sure the rewrite gets a later stamp.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server::addSeedUser(tmp / "social.json", {"2001", "Dee New", "", "", ""}, {"1003"});
  std::string t = logIn("2001");
  auto friends = d->get("/social/graph/me/friends?fields=id,name", t);
  ASSERT_EQ(friends.body["data"].size(), 1u);
  EXPECT_EQ(friends.body["data"][0]["id"], "1003");
}

TEST_P(SocialApi, RemoteConfigurationEntriesAreJsonTexts) {
  auto r = d->get("/config");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["source"], "remote");
  auto coin = json::parse(r.body["entries"]["FreeCoin"].get<std::string>());
  EXPECT_EQ(coin["Android"]["Number"], 300);
  EXPECT_FALSE(json::parse(r.body["entries"]["VersionUpdate"].get<std::string>())["Android"]["IsOpenUpdate"]);
  EXPECT_FALSE(r.body["entries"].contains("RecommendGame"));  // absent: the caller's default applies
}

TEST_P(SocialApi, StaticFilesAreServedAndConfinedToTheirFolder) {
  auto dir = d->daemon().settings().staticDir / "pictures";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ann.png") << "PNGDATA";
  httplib::Client c("127.0.0.1", d->daemon().httpPort());
  auto ok = c.Get("/files/pictures/ann.png");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "PNGDATA");
  auto escape = c.Get("/files/../secret.key");
  ASSERT_TRUE(escape);
  EXPECT_NE(escape->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Stores, SocialApi, ::testing::Values("sqlite", "postgres"), storeName);

}  // namespace
}  // namespace rl::test
