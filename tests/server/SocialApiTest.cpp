// The social-network stand-in, social sign-in at the back end, remote configuration and static files.

#include <fstream>
#include <thread>

#include "TestDaemon.h"
#include "server/common/Crypto.h"
#include "server/social/SocialDirectory.h"

namespace rl::test {
namespace {

// Drives the daemon over HTTP against a small seeded social network, on both stores. tweak()
// writes the users and one friendship to a seed file and sets the remote configuration; the tests
// lean on those exact ids, names and passwords. logIn() yields a social access token, which either
// goes straight to the /social endpoints or is exchanged at /account/login/social for a session
// ticket, the credential the account calls take. The configuration and static file tests need
// neither.
class SocialApi : public StoreTest {
 protected:
  void tweak(server::Settings& s) override {
    s.socialSeed = tmp / "social.json";
    // Comes ahead of hashedPassword(), which does its hashing on the first call, while the seed is
    // being built.
    server::initCrypto();
    // 1002's password is written by hand in clear, 1004's hashed as the add-user command writes it.
    json seed = json::parse(R"({"users": [
        {"id": "1001", "name": "Ann Smith", "picture": "pictures/ann.png"},
        {"id": "1002", "name": "Bob Jones", "first_name": "Bobby", "password": "pw"},
        {"id": "1003", "name": "Cy Lone"}],
      "friendships": [["1001", "1002"]]})");
    seed["users"].push_back({{"id", "1004"}, {"name", "Di Hash"}, {"password", hashedPassword()}});
    // The temporary stream closes at the end of this statement, so the seed is complete on disk
    // before tweak() returns.
    std::ofstream(s.socialSeed) << seed.dump();
    // One entry is given as a JSON object and the other as a string already holding JSON;
    // RemoteConfigurationEntriesAreJsonTexts expects both to come out as texts that parse once.
    s.remoteConfig = {{"FreeCoin", {{"Android", {{"IsOpen", true}, {"Number", 300}}}}},
                      {"VersionUpdate", R"({"Android": {"IsOpenUpdate": false}})"}};
  }
  // Hashed once per process, so the seed and the log-in case that offers the stored hash as a
  // password use the very same string.
  static const std::string& hashedPassword() {
    static const std::string h = server::hashPassword("hashed-pw", {1, 64 * 1024});
    return h;
  }
  std::string logIn(const std::string& user, const std::string& password = "") {
    json body{{"userId", user}, {"permissions", {"public_profile", "email", "user_friends", "publish_actions"}}};
    // An empty password leaves the field out of the request altogether.
    if (!password.empty()) body["password"] = password;
    auto r = d->post("/social/login", body);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body["accessToken"].value("tokenString", "");
  }
};

TEST_P(SocialApi, LogInGrantsOnlyReadPermissions) {
  auto r = d->post("/social/login", {{"userId", "1001"},
                                     {"permissions", {"public_profile", "email", "user_friends", "publish_actions"}}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["accessToken"]["userId"], "1001");
  // publish_actions was asked for and is silently left out of the grant rather than failing the
  // log-in. JSON arrays compare in order, so the order of the rest is pinned too.
  EXPECT_EQ(r.body["accessToken"]["permissions"], json({"public_profile", "email", "user_friends"}));
  struct Case {
    const char* user;
    std::string password;
    int status;
  };
  // 1001 has no password in the seed and gets in without one; 1002 and 1004 have one, so leaving
  // it out is refused just like a wrong one. An unknown user gets the same 401.
  const Case cases[] = {
      {"9999", "", 401},          {"1001", "", 200}, {"1002", "pw", 200},
      {"1002", "wrong", 401},     {"1002", "", 401}, {"1004", "hashed-pw", 200},
      {"1004", "hashed-px", 401}, {"1004", "", 401}, {"1004", hashedPassword(), 401},  // the stored hash is no password
  };
  for (const Case& c : cases) {
    json body{{"userId", c.user}};
    if (!c.password.empty()) body["password"] = c.password;
    EXPECT_EQ(d->post("/social/login", body).status, c.status) << c.user << " " << c.password;
  }
}

TEST_P(SocialApi, GraphRepliesHaveTheShapesTheGameReads) {
  std::string t = logIn("1001");
  auto name = d->get("/social/graph/me?fields=first_name", t);
  ASSERT_EQ(name.status, 200);
  // The seed gives 1001 no first_name, so this one has to come from the full name "Ann Smith".
  EXPECT_EQ(name.body["first_name"], "Ann");

  auto pic = d->get("/social/graph/me?fields=picture.width(200).height(200)", t);
  ASSERT_EQ(pic.status, 200);
  std::string url = pic.body["picture"]["data"]["url"];
  // The seed holds the relative path "pictures/ann.png"; the reply must turn it into a link under
  // /files/. Only the link is checked, as no such file is created here.
  EXPECT_NE(url.find("/files/pictures/ann.png"), std::string::npos) << url;
  EXPECT_EQ(pic.body["picture"]["data"]["width"], 200);

  auto friends = d->get("/social/graph/me/friends?limit=5000&fields=id,name,picture.width(100).height(100)", t);
  ASSERT_EQ(friends.status, 200);
  // The seed's only friendship is the pair 1001 and 1002, so 1003 and 1004 must not show up.
  ASSERT_EQ(friends.body["data"].size(), 1u);
  EXPECT_EQ(friends.body["data"][0]["id"], "1002");
  EXPECT_EQ(friends.body["data"][0]["name"], "Bob Jones");
  // 1002 has no picture in the seed, yet the reply must still carry a url string.
  EXPECT_TRUE(friends.body["data"][0]["picture"]["data"]["url"].is_string());

  EXPECT_EQ(d->get("/social/graph/me?fields=first_name").status, 401);
  EXPECT_EQ(d->get("/social/graph/me?fields=first_name", "forged.token").status, 401);
  // A valid token does not open every field: asking for the password is a bad request, not an
  // empty answer.
  EXPECT_EQ(d->get("/social/graph/me?fields=password", t).status, 400);

  // Bad text in the query once answered 500 with the exception's text in a response header.
  httplib::Client c("127.0.0.1", d->daemon().httpPort());
  // In turn: bytes that never occur in UTF-8, an encoded NUL, an overlong encoding of "/", a
  // three-byte sequence cut after two, and an escape that is not hexadecimal.
  for (const char* query : {"fields=%FF%FE", "fields=first_name%00", "fields=%C0%AF", "fields=%E2%82", "fields=%zz"}) {
    auto r = c.Get((std::string("/social/graph/me?") + query).c_str(), {{"Authorization", "Bearer " + t}});
    ASSERT_TRUE(r) << query;
    EXPECT_EQ(r->status, 400) << query;
    EXPECT_EQ(json::parse(r->body, nullptr, false).value("error", ""), "InvalidText") << query;
    // A list of permitted headers rather than a search for one bad one: any header added to these
    // replies fails here until it is listed.
    for (const auto& [header, value] : r->headers)
      EXPECT_TRUE(header == "Content-Type" || header == "Content-Length" || header == "Date" ||
                  header == "Connection" || header == "Keep-Alive")
          << query << ": " << header << ": " << value;
  }
}

TEST_P(SocialApi, GameRequestsAndShares) {
  std::string t = logIn("1001");
  auto req = d->post("/social/apprequests", {{"message", "Come play this great game!"}, {"to", {"1002"}}}, t);
  ASSERT_EQ(req.status, 200);
  EXPECT_TRUE(req.body["request"].is_string());
  EXPECT_EQ(req.body["to"], json({"1002"}));
  // 1003 exists but is no friend of 1001, so the request is refused; an empty recipient list is
  // refused as well.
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
  // A token from a second log-in must lead to the same account: what identifies the player is the
  // social user, not the token.
  auto again = d->post("/account/login/social", {{"accessToken", logIn("1001")}, {"createAccount", true}});
  EXPECT_FALSE(again.body["newlyCreated"].get<bool>());
  EXPECT_EQ(again.body["accountId"], ann.body["accountId"]);

  // Bob needs an account of his own before Ann lists him, since the entry is matched by account
  // id. Neither adds the other; the seed's friendship alone puts him there.
  auto bob = d->post("/account/login/social", {{"accessToken", logIn("1002", "pw")}, {"createAccount", true}});
  ASSERT_EQ(bob.status, 200);
  std::string annTicket = ann.body["sessionTicket"];
  auto with = d->post("/account/friends/list", {{"includeSocialFriends", true}}, annTicket);
  ASSERT_EQ(with.body["friends"].size(), 1u);
  EXPECT_EQ(with.body["friends"][0]["accountId"], bob.body["accountId"]);
  // Any player can add another one-sidedly; what the list shows must not link them to a real identity.
  std::string bobTicket = bob.body["sessionTicket"];
  // Bob stores the id in his own record, so there is something to leak when the stranger reads it
  // below.
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"FacebookID", "1002"}}}}, bobTicket).status, 200);
  auto [stranger, strangerTicket] = d->guest("stranger");
  ASSERT_EQ(d->post("/account/friends/add", {{"accountId", bob.body["accountId"]}}, strangerTicket).status, 200);
  auto seenByStranger = d->post("/account/friends/list", json::object(), strangerTicket);
  ASSERT_EQ(seenByStranger.body["friends"].size(), 1u);
  for (const auto& list : {with.body, seenByStranger.body})
    EXPECT_EQ(list["friends"][0].size(), 2u) << "account id and display name only: " << list.dump();
  auto record = d->post("/account/data/get", {{"accountId", bob.body["accountId"]}}, strangerTicket);
  EXPECT_FALSE(record.body["data"].contains("FacebookID")) << record.body.dump();
  // Shows that only the one key is withheld, not the whole record.
  EXPECT_TRUE(record.body["data"].contains("Coins"));
  EXPECT_EQ(d->post("/account/data/get", json::object(), bobTicket).body["data"]["FacebookID"]["value"], "1002")
      << "its owner still reads it";
  // Ann never added anyone, so without the social friends her list is empty; listing Bob earlier
  // did not save him as an added friend.
  EXPECT_TRUE(d->post("/account/friends/list", {{"includeSocialFriends", false}}, annTicket).body["friends"].empty());
}

TEST_P(SocialApi, AddedUsersAppearWithoutARestart) {
  // The refusal first shows that the later log-in succeeds because of the rewritten seed.
  EXPECT_EQ(d->post("/social/login", {{"userId", "2001"}}).status, 401);
  // File times may be coarse; make sure the rewrite gets a later stamp.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Writes to the same path tweak() put in socialSeed, while the daemon keeps running; the new
  // user's one friend is 1003.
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
  // Each entry is a string inside the JSON reply, so it needs a second parse before its fields can
  // be read.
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

  // Links inside the folder once led outside it, and "%00" cut a name short.
  auto outside = tmp / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "SECRET";
  // One link stands for a file and the other for a folder, so a path is tested both when its last
  // part is a link and when a part in the middle is.
  std::filesystem::create_symlink(outside / "secret.txt", dir / "link.png");
  std::filesystem::create_symlink(outside, dir / "linked");
  // Encoded NULs are malformed and get 400, while links, encoded dot segments and a bare folder
  // get 404 as if nothing were there. The last row guards against refusing too much: "%2E" is just
  // an encoded dot and must still find ann.png.
  struct Case {
    const char* path;
    int status;
  } cases[] = {
      {"/files/pictures/link.png", 404},
      {"/files/pictures/linked/secret.txt", 404},
      {"/files/pictures/ann.png%00.txt", 400},
      {"/files/pictures/ann.png%00", 400},
      {"/files/pictures/%2e%2e/%2e%2e/secret.key", 404},
      {"/files/pictures/..%2f..%2fsecret.key", 404},
      {"/files/pictures", 404},
      {"/files/pictures/ann%2Epng", 200},
  };
  for (const auto& k : cases) {
    auto r = c.Get(k.path);
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, k.status) << k.path;
    // Checked apart from the status, so an error reply that carried the outside file's text would
    // fail too.
    EXPECT_EQ(r->body.find("SECRET"), std::string::npos) << k.path;
  }
}

// Runs every SocialApi test once per store; the parameter picks the store and storeName labels the
// runs.
INSTANTIATE_TEST_SUITE_P(Stores, SocialApi, ::testing::Values("sqlite", "postgres"), storeName);

}  // namespace
}  // namespace rl::test
