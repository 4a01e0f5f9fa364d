/*
 * Talks to the account service in JSON over HTTP and hands each result to a pair of callbacks, ok
 * or fail. The sign-in calls go through signIn, which stores the account id and session ticket;
 * calls that need an account go through authed, which sends that ticket and refuses to send
 * without one. Coin calls add a layer on top, coinCall, which repeats a request after a network
 * failure. Callbacks run later and use this object, so alive_ goes along with them.
 */
#include "platform/services/AccountClient.h"

#include <random>

#include "platform/services/JsonCall.h"
#include "platform/services/wire/HttpApi.h"

namespace rl::services {

namespace api = rl::wire::http;
using nlohmann::json;

AccountClient::AccountClient(HttpTransport& http, std::string baseUrl) : http_(http), base_(std::move(baseUrl)) {}

// Purely local: no request is sent. From here authed answers NotAuthenticated until a sign-in
// succeeds.
void AccountClient::signOut() {
  ticket_.clear();
  accountId_.clear();
}

void AccountClient::signIn(const char* path, const json& body, std::function<void(const SignInResult&)> ok,
                           FailureHandler fail) {
  detail::callJson(
      http_, alive_, "POST", base_ + path, "", &body,
      [this, ok = std::move(ok), fail](const json& j) {
        // Both fields are checked before either is stored, so a malformed reply leaves an earlier
        // sign-in as it was. The status stays 200 because the HTTP exchange itself worked; the
        // code tells the caller what went wrong.
        if (!j.contains("accountId") || !j["accountId"].is_string() || !j.contains("sessionTicket") ||
            !j["sessionTicket"].is_string()) {
          if (fail) fail({200, "InvalidReply", "sign-in reply without account or ticket"});
          return;
        }
        accountId_ = j["accountId"].get<std::string>();
        ticket_ = j["sessionTicket"].get<std::string>();
        // Called after the ticket is stored, so the handler can make an authed call at once. A
        // reply without newlyCreated counts as an existing account.
        if (ok) ok({accountId_, j.value("newlyCreated", false)});
      },
      fail);
}

void AccountClient::authed(const char* path, const json& body, std::function<void(const json&)> ok,
                           FailureHandler fail) {
  if (ticket_.empty()) {
    // The failure is handed to the transport's defer instead of being called from here. Its status
    // is 0, as for a network failure, but the code differs, so coinCall does not retry it.
    http_.defer(detail::guarded(alive_, [fail] {
      if (fail) fail({0, "NotAuthenticated", "sign in first"});
    }));
    return;
  }
  detail::callJson(http_, alive_, "POST", base_ + path, ticket_, &body, std::move(ok), std::move(fail));
}

std::string AccountClient::newRequestId() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char* const hex = "0123456789abcdef";
  std::string id = "r";
  // Each draw gives one digit from its low four bits: a draw ending in binary 1101 is 13 and adds
  // 'd'. The id is 25 characters long with the leading r.
  for (int i = 0; i < 24; ++i) id += hex[gen() & 15];
  return id;
}

void AccountClient::coinCall(const char* path, const json& body, int retries, std::function<void(const CoinReply&)> ok,
                             FailureHandler fail) {
  // With retries at 2 a request is sent at most three times, and the third NetworkError goes to
  // fail. This lambda copies ok, so it must be built before ok is moved into the parser below. It
  // keeps path as a bare pointer, so that text must outlive the last retry. Each retry passes
  // through authed again and uses the ticket held by then.
  auto again = [this, path, body, retries, ok, fail](const ServiceError& e) {
    // No answer reached us: the daemon may or may not have applied it; the same id tells it.
    if (e.httpStatus == 0 && e.code == "NetworkError" && retries > 0)
      return coinCall(path, body, retries - 1, ok, fail);
    if (fail) fail(e);
  };
  authed(path, body,
         detail::parsed<CoinReply>(
             [](const json& j) {
               CoinReply r;
               // The balance is required, and at throws if it is missing; the other fields fall
               // back to defaults.
               r.balance = j.at("balance").get<long long>();
               r.amount = j.value("amount", 0LL);
               r.replayed = j.value("replayed", false);
               r.owned = j.value("owned", std::string());
               return r;
             },
             std::move(ok), fail),
         detail::guarded(alive_, std::move(again)));
}

void AccountClient::coinBalance(std::function<void(const CoinReply&)> ok, FailureHandler fail) {
  coinCall(api::kCoinsBalance, json::object(), 2, std::move(ok), std::move(fail));
}

// The automatic retries repeat requestId unchanged. A caller who tries the same purchase again
// after a failure needs to pass the same id too, or it can't be matched with the first attempt.
void AccountClient::buyItem(bool cue, int index, const std::string& requestId, std::function<void(const CoinReply&)> ok,
                            FailureHandler fail) {
  coinCall(api::kCoinsPurchase, {{"requestId", requestId}, {"kind", cue ? "cue" : "chat"}, {"index", index}}, 2,
           std::move(ok), std::move(fail));
}

void AccountClient::claimCoins(CoinReward reward, const std::string& requestId, const std::string& invitee,
                               std::function<void(const CoinReply&)> ok, FailureHandler fail) {
  // Any reward other than the three tested takes the invite path, so a new kind of reward needs
  // its own branch here.
  const char* path = reward == CoinReward::Advert  ? api::kCoinsAdvert
                     : reward == CoinReward::Gift  ? api::kCoinsGift
                     : reward == CoinReward::Share ? api::kCoinsShare
                                                   : api::kCoinsInvite;
  json body{{"requestId", requestId}};
  if (reward == CoinReward::Invite && !invitee.empty()) body["invitee"] = invitee;
  coinCall(path, body, 2, std::move(ok), std::move(fail));
}

void AccountClient::loginWithCustomId(const std::string& customId, bool createAccount,
                                      std::function<void(const SignInResult&)> ok, FailureHandler fail) {
  signIn(api::kLoginCustom, {{"customId", customId}, {"createAccount", createAccount}}, std::move(ok), std::move(fail));
}

void AccountClient::loginWithEmail(const std::string& email, const std::string& password,
                                   std::function<void(const SignInResult&)> ok, FailureHandler fail) {
  signIn(api::kLoginEmail, {{"email", email}, {"password", password}}, std::move(ok), std::move(fail));
}

void AccountClient::registerEmail(const std::string& email, const std::string& password,
                                  std::function<void(const SignInResult&)> ok, FailureHandler fail) {
  signIn(api::kRegisterEmail, {{"email", email}, {"password", password}}, std::move(ok), std::move(fail));
}

void AccountClient::loginWithSocial(const std::string& accessToken, bool createAccount,
                                    std::function<void(const SignInResult&)> ok, FailureHandler fail) {
  signIn(api::kLoginSocial, {{"accessToken", accessToken}, {"createAccount", createAccount}}, std::move(ok),
         std::move(fail));
}

// Skips authed, so it works while signed out.
void AccountClient::sendRecoveryEmail(const std::string& email, Done ok, FailureHandler fail) {
  json body{{"email", email}};
  detail::callJson(
      http_, alive_, "POST", base_ + api::kRecovery, "", &body,
      [ok = std::move(ok)](const json&) {
        if (ok) ok();
      },
      std::move(fail));
}

void AccountClient::updateDisplayName(const std::string& name, Done ok, FailureHandler fail) {
  authed(
      api::kDisplayName, {{"displayName", name}},
      [ok = std::move(ok)](const json&) {
        if (ok) ok();
      },
      std::move(fail));
}

void AccountClient::updateUserData(const UserData& values, bool isPublic, Done ok, FailureHandler fail) {
  // Made an object explicitly, so an empty map is sent as {} and not as null. The one permission
  // goes with all the values of the call.
  json data = json::object();
  for (const auto& [k, v] : values) data[k] = v;
  authed(
      api::kUpdateData, {{"data", data}, {"permission", isPublic ? "Public" : "Private"}},
      [ok = std::move(ok)](const json&) {
        if (ok) ok();
      },
      std::move(fail));
}

void AccountClient::getUserData(const std::string& accountId, std::function<void(const UserData&)> ok,
                                FailureHandler fail) {
  json body = json::object();
  // Without an id the key is left out altogether instead of being sent empty.
  if (!accountId.empty()) body["accountId"] = accountId;
  // fail is copied into both places: the arguments of a call are evaluated in no fixed order, so
  // moving it into one could leave the other empty.
  authed(api::kGetData, body,
         detail::parsed<UserData>(
             [](const json& j) {
               UserData out;
               // Each entry wraps its text in an object: {"level": {"value": "3"}} becomes level =
               // "3". An entry without a string value throws, which ends the parse for the whole
               // reply.
               for (const auto& [k, e] : j.at("data").items()) out[k] = e.at("value").get<std::string>();
               return out;
             },
             std::move(ok), fail),
         fail);
}

void AccountClient::getFriends(bool includeSocialFriends, std::function<void(const std::vector<FriendInfo>&)> ok,
                               FailureHandler fail) {
  authed(api::kFriends, {{"includeSocialFriends", includeSocialFriends}},
         detail::parsed<std::vector<FriendInfo>>(
             [](const json& j) {
               std::vector<FriendInfo> out;
               // Only accountId is required of each friend; a missing name or social id becomes an
               // empty string.
               for (const auto& f : j.at("friends"))
                 out.push_back(
                     {f.at("accountId").get<std::string>(), f.value("displayName", ""), f.value("socialUserId", "")});
               return out;
             },
             std::move(ok), fail),
         fail);
}

void AccountClient::addFriend(const std::string& accountId, Done ok, FailureHandler fail) {
  authed(
      api::kAddFriend, {{"accountId", accountId}},
      [ok = std::move(ok)](const json&) {
        if (ok) ok();
      },
      std::move(fail));
}

void AccountClient::removeFriend(const std::string& accountId, Done ok, FailureHandler fail) {
  authed(
      api::kRemoveFriend, {{"accountId", accountId}},
      [ok = std::move(ok)](const json&) {
        if (ok) ok();
      },
      std::move(fail));
}

namespace {
// Optional, and only a hint: anything but a list of ports is ignored.
std::vector<std::uint16_t> portList(const json& j, const char* key) {
  std::vector<std::uint16_t> out;
  // The range is tested on the 64-bit value, before the cast: 70000 cut to 16 bits would pass as
  // port 4464. A list of 5000, 0, 70000 and "x" gives just 5000, and a missing key gives an empty
  // list.
  if (auto it = j.find(key); it != j.end() && it->is_array())
    for (const auto& p : *it)
      if (p.is_number_unsigned() && p.get<std::uint64_t>() > 0 && p.get<std::uint64_t>() <= 65535)
        out.push_back(static_cast<std::uint16_t>(p.get<std::uint64_t>()));
  return out;
}
}  // namespace

// Asks for the full ticket and passes on the token alone, so this call refreshes chatPorts_ as
// well.
void AccountClient::getRoomToken(const std::string& appId, std::function<void(const std::string&)> ok,
                                 FailureHandler fail) {
  getRoomTicket(
      appId,
      [ok = std::move(ok)](const RoomTicket& t) {
        if (ok) ok(t.token);
      },
      std::move(fail));
}

void AccountClient::getRoomTicket(const std::string& appId, std::function<void(const RoomTicket&)> ok,
                                  FailureHandler fail) {
  authed(api::kRoomToken, {{"appId", appId}},
         detail::parsed<RoomTicket>(
             [](const json& j) {
               return RoomTicket{j.at("token").get<std::string>(), portList(j, "roomPorts"), portList(j, "chatPorts")};
             },
             [this, ok = std::move(ok)](const RoomTicket& t) {
               // Stored before ok runs, so the handler already sees the new ports. A reply without
               // chat ports empties the list instead of keeping the old one.
               chatPorts_ = t.chatPorts;
               if (ok) ok(t);
             },
             fail),
         fail);
}

}  // namespace rl::services
