// The account back end, against the real daemon over loopback HTTP.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <map>
#include <sstream>

#include "TestDaemon.h"
#include "server/store/Store.h"

namespace rl::test {
namespace {

using server::TokenKind;

// Drives the account endpoints of a running daemon over HTTP, and looks into its store directly
// where a reply cannot show what was written. Signing in or registering yields a session ticket,
// which later calls pass as their last argument; the guest helper gives the account id and ticket
// at once. Requests can also be sent as raw bodies, or from a chosen loopback address so that
// throttles see different sources. The tests reuse the same e-mail addresses, so each one needs to
// start with an empty store. The suites run once on sqlite and once on postgres.
class AccountApi : public StoreTest {};

TEST_P(AccountApi, CustomIdSignInCreatesOnceAndOnlyWhenAsked) {
  auto absent = d->post("/account/login/custom", {{"customId", "device-1"}, {"createAccount", false}});
  EXPECT_EQ(absent.status, 404);
  EXPECT_EQ(absent.body["error"], "AccountNotFound");

  // newlyCreated can be true here only if the refused request above left no account behind for
  // device-1.
  auto first = d->post("/account/login/custom", {{"customId", "device-1"}, {"createAccount", true}});
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.body["newlyCreated"].get<bool>());
  EXPECT_TRUE(server::isAccountId(first.body["accountId"]));
  // Asking to create an account that exists is a plain sign-in: the same id comes back and
  // newlyCreated is false, so a client may send createAccount on every start.
  auto again = d->post("/account/login/custom", {{"customId", "device-1"}, {"createAccount", true}});
  EXPECT_FALSE(again.body["newlyCreated"].get<bool>());
  EXPECT_EQ(again.body["accountId"], first.body["accountId"]);
  auto other = d->post("/account/login/custom", {{"customId", "device-2"}, {"createAccount", true}});
  EXPECT_NE(other.body["accountId"], first.body["accountId"]);
}

TEST_P(AccountApi, EmailRegistrationAndSignIn) {
  json cred{{"email", "a@b.co"}, {"password", "secret1"}};
  auto reg = d->post("/account/register", cred);
  ASSERT_EQ(reg.status, 200) << reg.body.dump();
  // The password differs from the first one and is long enough, so the 409 rests on the address
  // alone.
  auto taken = d->post("/account/register", {{"email", "a@b.co"}, {"password", "other12"}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.body["message"], "EmailAddressNotAvailable");

  auto in = d->post("/account/login/email", cred);
  ASSERT_EQ(in.status, 200);
  EXPECT_EQ(in.body["accountId"], reg.body["accountId"]);
  EXPECT_FALSE(in.body["newlyCreated"].get<bool>());

  // A wrong password and an unknown address fail alike, so the reply does not reveal which.
  for (const json& bad :
       {json{{"email", "a@b.co"}, {"password", "secret2"}}, json{{"email", "x@b.co"}, {"password", "secret1"}}}) {
    auto r = d->post("/account/login/email", bad);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body["error"], "InvalidEmailOrPassword");
  }
  // Addresses differ in case only in how they are typed.
  auto shouting = d->post("/account/register", {{"email", "A@B.Co"}, {"password", "other12"}});
  EXPECT_EQ(shouting.status, 409);
  auto mixed = d->post("/account/login/email", {{"email", "a@B.CO"}, {"password", "secret1"}});
  EXPECT_EQ(mixed.status, 200);
  EXPECT_EQ(mixed.body["accountId"], reg.body["accountId"]);
  // The store is read directly because no reply carries the password hash.
  auto stored = d->daemon().store().findEmailAccount("a@b.co");
  ASSERT_TRUE(stored);
  // rfind with position 0 can match only at the very start, so this is a prefix test: it gives 0
  // if the hash begins with the argon2id tag and npos otherwise.
  EXPECT_EQ(stored->passwordHash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(stored->passwordHash.find("secret1"), std::string::npos);

  // Each body has one defect, so the error can be tied to it: an address without an at sign, a
  // password of five characters, and no password at all.
  struct Case {
    json body;
    const char* error;
  } cases[] = {
      {{{"email", "no-at-sign"}, {"password", "secret1"}}, "InvalidEmailAddress"},
      {{{"email", "c@d.co"}, {"password", "short"}}, "InvalidParameter"},
      {{{"email", "c@d.co"}}, "InvalidParameter"},
  };
  for (const auto& c : cases) {
    auto r = d->post("/account/register", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.body["error"], c.error) << c.body.dump();
  }
}

// Failures count against the pair of source and e-mail address. The last two checks vary one half
// of the pair at a time: the owner's source with the same address, then the failing source with
// another address. Both must get in.
TEST_P(AccountApi, WrongPasswordsLockOnlyTheirSourceOutOfThatAddress) {
  json good{{"email", "a@b.co"}, {"password", "secret1"}};
  ASSERT_EQ(d->post("/account/register", good).status, 200);
  ASSERT_EQ(d->post("/account/register", {{"email", "c@d.co"}, {"password", "secret1"}}).status, 200);
  const std::string attacker = "127.0.0.2";
  // The limit comes from the running daemon's settings, so the loop follows a changed default. The
  // guess that reaches the limit is still answered 401; only the next request is refused. With a
  // limit of 5, guesses 0 to 4 give 401 and the sixth request gives 429.
  for (int i = 0; i < d->daemon().settings().loginMaxFailures; ++i)
    EXPECT_EQ(
        d->postFrom(attacker, "/account/login/email", {{"email", "a@b.co"}, {"password", "guess" + std::to_string(i)}})
            .status,
        401);
  // The password is right this time, so a 429 shows that the lock holds whatever password is sent.
  auto locked = d->postFrom(attacker, "/account/login/email", good);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.body["error"], "TooManyAttempts");
  // Once, five wrong guesses from anyone locked the owner out, right password and all.
  EXPECT_EQ(d->post("/account/login/email", good).status, 200) << "the owner's own source has not failed";
  // This passes only while the limit per source lies above the limit per pair, since this source
  // already has loginMaxFailures failures in total.
  EXPECT_EQ(d->postFrom(attacker, "/account/login/email", {{"email", "c@d.co"}, {"password", "secret1"}}).status, 200);
}

// Every guess names a different address, so no pair of source and address fails twice, and only
// the total per source can stop the run.
TEST_P(AccountApi, OnePasswordSprayedOverManyAddressesIsThrottledBySource) {
  json good{{"email", "victim@b.co"}, {"password", "secret1"}};
  ASSERT_EQ(d->post("/account/register", good).status, 200);
  const int perSource = d->daemon().settings().loginMaxFailuresPerSource;
  // Counts replies by status. Comparing the whole map demands exactly these two codes and these
  // two counts: with a limit of 20, 40 requests must give 20 times 401 and 20 times 429. A failure
  // forgotten during the loop would show up as an extra 401.
  std::map<int, int> statuses;
  for (int i = 0; i < 2 * perSource; ++i)
    ++statuses[d->postFrom("127.0.0.3", "/account/login/email",
                           {{"email", "user" + std::to_string(i) + "@b.co"}, {"password", "Password1"}})
                   .status];
  EXPECT_EQ(statuses, (std::map<int, int>{{401, perSource}, {429, perSource}}));
  EXPECT_EQ(d->postFrom("127.0.0.3", "/account/login/email", good).status, 429) << "the sprayer is refused everywhere";
  EXPECT_EQ(d->postFrom("127.0.0.4", "/account/login/email", good).status, 200);
}

// PostgreSQL cut text at a NUL: "a@b.cd\0x" was stored and looked up as "a@b.cd", so it slipped
// past the throttle of "a@b.cd", and "k\0x" overwrote "k". Both stores now refuse such text.
TEST_P(AccountApi, TextWithANulOrBadUtf8IsRefusedEverywhereAndChangesNothing) {
  json good{{"email", "a@b.cd"}, {"password", "secret1"}};
  auto reg = d->post("/account/register", good);
  ASSERT_EQ(reg.status, 200);
  std::string ticket = reg.body["sessionTicket"];
  // The name and the record key get known values first, so that the checks after the loop can tell
  // an overwrite from an untouched account.
  ASSERT_EQ(d->post("/account/display-name", {{"displayName", "Ann"}}, ticket).status, 200);
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"k", "kept"}}}}, ticket).status, 200);
  // The length is given because the constructor would otherwise stop at the NUL and leave just
  // "a".
  const std::string nul("a\0b", 3);
  struct Case {
    const char* name;
    const char* path;
    // Bodies are ready-made strings because the last two rows hold bytes that are not valid UTF-8,
    // on which dump() would throw. In the dumped rows the NUL travels as a JSON escape, so the
    // JSON is well formed and the refusal has to come from a check of the decoded text.
    std::string body;
    bool signedIn;
  } cases[] = {
      {"e-mail sign-in", "/account/login/email", json{{"email", "a@b.cd" + nul}, {"password", "secret1"}}.dump(),
       false},
      {"registration", "/account/register", json{{"email", "n" + nul + "@b.cd"}, {"password", "secret1"}}.dump(),
       false},
      {"recovery", "/account/recovery", json{{"email", "a@b.cd" + nul}}.dump(), false},
      {"custom id", "/account/login/custom", json{{"customId", "dev" + nul}, {"createAccount", true}}.dump(), false},
      {"display name", "/account/display-name", json{{"displayName", nul}}.dump(), true},
      {"record key", "/account/data/update", json{{"data", {{"k" + nul, "over"}}}}.dump(), true},
      {"record value", "/account/data/update", json{{"data", {{"k", "over" + nul}}}}.dump(), true},
      {"permission", "/account/data/update", json{{"data", {{"k", "over"}}}, {"permission", "Public" + nul}}.dump(),
       true},
      {"room app id", "/account/room-token", json{{"appId", "app" + nul}}.dump(), true},
      {"unknown field", "/account/friends/list", json{{"note", nul}}.dump(), true},
      {"raw bad UTF-8", "/account/display-name", "{\"displayName\": \"\xff\xfe\"}", true},
      {"overlong UTF-8", "/account/display-name", "{\"displayName\": \"\xc0\xaf\"}", true},
  };
  for (const auto& c : cases) {
    auto r = d->postRaw(c.path, c.body, c.signedIn ? ticket : "");
    EXPECT_EQ(r.status, 400) << c.name;
    // Either code will do, since bytes that are not UTF-8 can already fail in the JSON parser,
    // before any check of single fields. The default of value() makes a missing error field a
    // failed check instead of an exception.
    EXPECT_TRUE(r.body.value("error", "") == "InvalidText" || r.body.value("error", "") == "InvalidJson") << c.name;
  }
  // Five such guesses are no five wrong passwords for "a@b.cd", and nothing was written.
  EXPECT_EQ(d->post("/account/login/email", good).status, 200);
  auto own = d->post("/account/data/get", json::object(), ticket);
  // The size catches an added key and the next line an overwritten one. Cut at the NUL, the key of
  // the "record key" row would have been stored as "ka", and the value of the next row would have
  // turned "kept" into "overa".
  EXPECT_EQ(own.body["data"].size(), 1u) << own.body.dump();
  EXPECT_EQ(own.body["data"]["k"]["value"], "kept");
  // Cut at the NUL, the refused display name would have become "a".
  EXPECT_EQ(d->daemon().store().displayName(reg.body["accountId"]), "Ann");
  EXPECT_FALSE(d->daemon().store().findEmailAccount("n"));
  EXPECT_TRUE(d->daemon().store().outbox().empty());
  // Calls the store without going through HTTP, so the check on request bodies cannot be what
  // refuses the text here.
  EXPECT_THROW(d->daemon().store().setDisplayName(reg.body["accountId"], nul), std::invalid_argument)
      << "the store itself refuses what one engine would cut";
}

TEST_P(AccountApi, RecoveryMailGoesToTheOutbox) {
  auto none = d->post("/account/recovery", {{"email", "nobody@b.co"}});
  EXPECT_EQ(none.status, 404);
  // An unknown address must queue nothing. This also makes the count of one further down belong to
  // the registered address alone.
  EXPECT_TRUE(d->daemon().store().outbox().empty());
  ASSERT_EQ(d->post("/account/register", {{"email", "a@b.co"}, {"password", "secret1"}}).status, 200);
  ASSERT_EQ(d->post("/account/recovery", {{"email", "a@b.co"}}).status, 200);
  auto mails = d->daemon().store().outbox();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].email, "a@b.co");
  // npos means not found: the password registered above must not be written into the mail.
  EXPECT_EQ(mails[0].body.find("secret1"), std::string::npos);
}

TEST_P(AccountApi, RecordWritesReplaceNamedKeysOnlyAndOnlyTheOwnerWrites) {
  auto [me, ticket] = d->guest("me");
  auto [other, otherTicket] = d->guest("other");
  // No permission is given here, yet the other player reads Score further down, so keys written
  // without one are public.
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Score", "100"}, {"Cues", "'0'"}}}}, ticket).status, 200);
  // Names Score only. Cues must keep its value, which shows that an update merges into the record
  // and does not replace it.
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Score", "150"}}}}, ticket).status, 200);
  // The permission covers just the keys of its own update: Secret becomes private while Score
  // stays readable to others.
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Secret", "x"}}}, {"permission", "Private"}}, ticket).status,
            200);

  // Without an accountId the caller's own record is read, private keys included.
  auto own = d->post("/account/data/get", json::object(), ticket);
  ASSERT_EQ(own.status, 200);
  EXPECT_EQ(own.body["data"]["Score"]["value"], "150");
  EXPECT_EQ(own.body["data"]["Cues"]["value"], "'0'");
  EXPECT_TRUE(own.body["data"].contains("Secret"));

  // Another signed-in player reads the public keys only.
  auto seen = d->post("/account/data/get", {{"accountId", me}}, otherTicket);
  ASSERT_EQ(seen.status, 200);
  EXPECT_EQ(seen.body["data"]["Score"]["value"], "150");
  EXPECT_FALSE(seen.body["data"].contains("Secret"));

  // Refused writes change nothing.
  struct Case {
    // All rows are sent with the other player's ticket. Only the first names someone else's
    // account; the rest aim at the sender's own record, which is checked after the loop. The row
    // with a good Score and an array for Cues shows that an update is refused as a whole: applied
    // key by key, it would leave Score behind.
    json body;
    int status;
    const char* error;
  } cases[] = {
      {{{"accountId", me}, {"data", {{"Score", "999999"}}}}, 403, "NotOwner"},
      {{{"data", {{"Score", 5}}}}, 400, "InvalidParameter"},
      {{{"data", {{"Score", "1"}, {"Cues", json::array()}}}}, 400, "InvalidParameter"},
      {{{"data", json::object()}}, 400, "InvalidParameter"},
      {{{"data", {{"Score", std::string(20 * 1024, '9')}}}}, 400, "DataLimitExceeded"},
      {{{"data", {{std::string(65, 'k'), "v"}}}}, 400, "InvalidKey"},
      {{{"data", {{"Score", "1"}}}, {"permission", "Everyone"}}, 400, "InvalidParameter"},
      {{{"data", {{"Score", "1"}}}, {"permission", 1}}, 400, "InvalidParameter"},
      {{{"data", {{"Score", "1"}}}, {"permission", {{"Public", true}}}}, 400, "InvalidParameter"},
  };
  for (const auto& c : cases) {
    auto r = d->post("/account/data/update", c.body, otherTicket);
    // The dump is cut to 80 characters because one row carries a value of 20,480 digits.
    EXPECT_EQ(r.status, c.status) << c.body.dump().substr(0, 80);
    EXPECT_EQ(r.body["error"], c.error) << c.body.dump().substr(0, 80);
  }
  auto after = d->post("/account/data/get", {{"accountId", me}}, otherTicket);
  EXPECT_EQ(after.body["data"]["Score"]["value"], "150");
  // The other's own record holds only the starting coins the ledger paid it.
  auto others = d->post("/account/data/get", json::object(), otherTicket).body["data"];
  EXPECT_EQ(others.size(), 1u) << others.dump();
  EXPECT_EQ(others["Coins"]["value"], "100");

  // The id is well formed but belongs to nobody, so the answer is 404 and not the 400 that a
  // malformed id gets.
  auto missing = d->post("/account/data/get", {{"accountId", "0000000000000000"}}, ticket);
  EXPECT_EQ(missing.status, 404);
}

TEST_P(AccountApi, FriendsAreOneSided) {
  auto [a, ta] = d->guest("a");
  auto [b, tb] = d->guest("b");
  // The display name is set to b's own id, so one string serves as the expected value for both
  // fields of the list entry.
  ASSERT_EQ(d->post("/account/display-name", {{"displayName", b}}, tb).status, 200);
  ASSERT_EQ(d->post("/account/friends/add", {{"accountId", b}}, ta).status, 200);
  auto list = d->post("/account/friends/list", {{"includeSocialFriends", true}}, ta);
  ASSERT_EQ(list.body["friends"].size(), 1u);
  EXPECT_EQ(list.body["friends"][0]["accountId"], b);
  EXPECT_EQ(list.body["friends"][0]["displayName"], b);
  EXPECT_TRUE(d->post("/account/friends/list", json::object(), tb).body["friends"].empty());

  // The first row depends on b being a friend of a already, so the loop has to run before the
  // removal below. The hexadecimal id is well formed but unknown: adding it reports a missing
  // account, while removing it only reports that there is no such friend.
  struct Case {
    const char* path;
    std::string target;
    int status;
    const char* error;
  } cases[] = {
      {"/account/friends/add", b, 409, "UsersAlreadyFriends"},
      {"/account/friends/add", a, 400, "CannotAddSelf"},
      {"/account/friends/add", "0123456789ABCDEF", 404, "AccountNotFound"},
      {"/account/friends/add", "not-an-id", 400, "InvalidAccountId"},
      {"/account/friends/remove", "0123456789ABCDEF", 404, "NotFriends"},
  };
  for (const auto& c : cases) {
    auto r = d->post(c.path, {{"accountId", c.target}}, ta);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.target;
    EXPECT_EQ(r.body["error"], c.error) << c.path << " " << c.target;
  }
  ASSERT_EQ(d->post("/account/friends/remove", {{"accountId", b}}, ta).status, 200);
  EXPECT_TRUE(d->post("/account/friends/list", json::object(), ta).body["friends"].empty());
}

TEST_P(AccountApi, RoomTokenIsSignedForTheCallerAndIsNoSessionTicket) {
  auto [a, ta] = d->guest("a");
  std::string token = d->roomToken(ta);
  // verify takes the expected kind along with the token and gives back the account id it was
  // issued for, which ties the token to the caller.
  EXPECT_EQ(d->daemon().signer().verify(token, TokenKind::Room), a);
  // Short-lived tokens for ENet cannot stand in for a session ticket.
  EXPECT_EQ(d->post("/account/data/get", json::object(), token).status, 401);
  // An app id of nothing but spaces is refused, just like other invalid parameters.
  EXPECT_EQ(d->post("/account/room-token", {{"appId", "  "}}, ta).status, 400);
}

TEST_P(AccountApi, BadRequestsGetClearErrors) {
  auto [a, ta] = d->guest("a");
  const auto& signer = d->daemon().signer();
  // A negative lifetime makes a ticket that has run out when it is issued, so the test need not
  // wait.
  std::string expired = signer.issue(TokenKind::Session, a, -5);
  std::string forged = ta;
  // Changes one character and keeps the length. The condition guarantees a real change: an 'A'
  // becomes 'B', and anything else becomes 'A'.
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    // Bodies are raw text because some are not JSON. An empty bearer means no ticket, which has
    // its own error, distinct from that of a bad ticket. The oversized body is 71,680 spaces and
    // no valid JSON either, so its 413 shows that the size is judged before the content is parsed.
    std::string path, body, bearer;
    int status;
    const char* error;
  } cases[] = {
      {"malformed JSON", "/account/login/custom", "{\"customId\": ", "", 400, "InvalidJson"},
      {"not an object", "/account/login/custom", "[1,2]", "", 400, "InvalidJson"},
      {"wrong type", "/account/login/custom", R"({"customId": 7})", "", 400, "InvalidParameter"},
      {"unknown operation", "/account/teleport", "{}", ta, 404, "UnknownOperation"},
      {"oversized body", "/account/login/custom", std::string(70 * 1024, ' '), "", 413, "RequestTooLarge"},
      {"no ticket", "/account/data/get", "{}", "", 401, "NotAuthenticated"},
      {"forged ticket", "/account/data/get", "{}", forged, 401, "InvalidSessionTicket"},
      {"expired ticket", "/account/data/get", "{}", expired, 401, "InvalidSessionTicket"},
      {"garbage ticket", "/account/data/get", "{}", "....", 401, "InvalidSessionTicket"},
  };
  for (const auto& c : cases) {
    auto r = d->postRaw(c.path, c.body, c.bearer);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body.value("error", ""), c.error) << c.name;
  }
  // Still serving, and the account is intact.
  EXPECT_EQ(d->guest("a").first, a);
}

TEST_P(AccountApi, RecordsSurviveARestart) {
  auto [a, ta] = d->guest("keeper");
  ASSERT_EQ(d->post("/account/data/update", {{"data", {{"Score", "4242"}}}}, ta).status, 200);
  d->restart();
  // Same secret after the restart, so the old ticket still holds.
  auto r = d->post("/account/data/get", json::object(), ta);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["data"]["Score"]["value"], "4242");
  // The link from custom id to account has to be stored as well: had it been lost, this sign-in
  // would create an account with a new id.
  EXPECT_EQ(d->guest("keeper").first, a);
}

TEST_P(AccountApi, SecretsNeverReachTheLog) {
  // The global logger may only be swapped while no daemon thread can log.
  d.reset();
  // The sink keeps a reference to this stream, so the stream is declared first and outlives the
  // logger.
  std::ostringstream captured;
  auto previous = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured));
  // The lowest level lets every message through, so a secret in a debug line is caught too.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  // Created after the swap, so its start-up lines are captured as well. It gets a store of its
  // own, apart from the first daemon's.
  d = std::make_unique<TestDaemon>(freshStoreUrl(GetParam(), tmp / "again"));
  auto [a, ta] = d->guest("custom-id-credential");
  d->post("/account/register", {{"email", "log@b.co"}, {"password", "password-credential"}});
  d->post("/account/login/email", {{"email", "log@b.co"}, {"password", "password-credential"}});
  // A failed sign-in takes another path than a good one, so the wrong password is looked for too.
  d->post("/account/login/email", {{"email", "log@b.co"}, {"password", "wrong-credential"}});
  std::string token = d->roomToken(ta);
  // The daemon has to stop before the logger is put back and the stream is read, because its
  // threads may write until then.
  d.reset();
  spdlog::set_default_logger(previous);
  std::string log = captured.str();
  // Guards the checks below: an empty log would pass every one of them.
  EXPECT_NE(log.find(a), std::string::npos) << "the sign-in is logged by account id";
  for (const std::string& secret : {std::string("custom-id-credential"), std::string("password-credential"),
                                    std::string("wrong-credential"), ta, token})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

INSTANTIATE_TEST_SUITE_P(Stores, AccountApi, ::testing::Values("sqlite", "postgres"), storeName);

// Limits lowered so a test reaches them in a few requests.
class AccountLimits : public StoreTest {
 protected:
  // The tests below hard-code 3 accounts and 6 guesses, so these values and the tests have to
  // change together.
  void tweak(server::Settings& s) override {
    s.loginMaxFailuresPerEmail = 6;
    s.accountsPerSourcePerHour = 3;
  }
};

// 3,000 guest accounts from one address in 2.4 s, once; registration the same.
TEST_P(AccountLimits, OneSourceCreatesOnlyItsShareOfNewAccounts) {
  const std::string src = "127.0.3.1";
  auto guest = [&](const std::string& from, const std::string& id) {
    return d->postFrom(from, "/account/login/custom", {{"customId", id}, {"createAccount", true}});
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(guest(src, "g" + std::to_string(i)).status, 200) << i;
  auto refused = guest(src, "g3");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body["error"], "TooManyAccounts");
  // Registration draws on the same share as guest accounts, which the three guests above have used
  // up.
  EXPECT_EQ(d->postFrom(src, "/account/register", {{"email", "n@b.co"}, {"password", "secret1"}}).status, 429);
  EXPECT_EQ(guest(src, "g0").status, 200) << "signing in to an existing account creates nothing";
  EXPECT_EQ(guest("127.0.3.2", "g3").status, 200) << "another source has its own share";
  // A 200 here, and not a 409, shows that the refused registration did not reserve the address. It
  // is this source's second new account of three.
  EXPECT_EQ(d->postFrom("127.0.3.2", "/account/register", {{"email", "n@b.co"}, {"password", "secret1"}}).status, 200);
}

TEST_P(AccountLimits, ManySourcesGuessingOneAddressLeaveItOpenToSourcesThatHaveNotFailed) {
  json good{{"email", "a@b.co"}, {"password", "secret1"}};
  ASSERT_EQ(d->post("/account/register", good).status, 200);
  // Six sources fail once each, which together reaches the limit of 6 for the address.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(d->postFrom("127.0.1." + std::to_string(i + 1), "/account/login/email",
                          {{"email", "a@b.co"}, {"password", "guess"}})
                  .status,
              401);
  // This source has a single failure of its own. It is refused because the address has reached its
  // total and the source is among those that failed.
  EXPECT_EQ(d->postFrom("127.0.1.1", "/account/login/email", good).status, 429) << "a guessing source, even if right";
  EXPECT_EQ(d->postFrom("127.0.2.1", "/account/login/email", good).status, 200) << "a source that never failed";
}

INSTANTIATE_TEST_SUITE_P(Stores, AccountLimits, ::testing::Values("sqlite", "postgres"), storeName);

}  // namespace
}  // namespace rl::test
