/*
 * Answers the account requests of HTTP clients: sign-in by custom id, e-mail or social token,
 * registration, recovery mail, records, friends and room tokens. The sign-in and registration
 * handlers end in signedIn, which issues the session ticket that caller later checks for the
 * routes acting on an account. Handlers validate their input before they change the store, and
 * refuse by throwing an HttpError with a status, a code and a text. Routes that hash passwords run
 * on a pool of their own, and some reading routes may run inline. The handlers capture this, so
 * the service must outlive the server's use of them.
 */
#include "server/accounts/AccountService.h"

#include <spdlog/spdlog.h>

#include <set>

#include "platform/services/wire/HttpApi.h"
#include "server/common/Http.h"

namespace rl::server {

namespace api = rl::wire::http;
using nlohmann::json;

namespace {
constexpr std::size_t kMaxCredential = 256;
constexpr std::size_t kMaxEmail = 254;
// Asked only at registration. Sign-in accepts any non-empty password, so a short one fails there
// as an ordinary wrong password.
constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kMaxPassword = 256;
constexpr std::size_t kMaxDisplayName = 64;
// Keys a record may hold in all: enough for the game's eight, small enough to bound a row set.
constexpr std::size_t kMaxRecordKeys = 128;
// Record keys no other player reads, whatever permission they were written with: the game reads
// none of them from another account, and they tie a player to a real identity.
const std::set<std::string> kOwnerOnlyKeys = {"FacebookID"};

// A plausibility check only; the game applies its own stricter pattern before it registers.
bool plausibleEmail(const std::string& e) {
  auto at = e.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= e.size() || e.find('@', at + 1) != std::string::npos)
    return false;
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they
  // could be negative and would be refused as below the space.
  for (unsigned char c : e)
    if (c <= ' ' || c == 0x7f) return false;
  return e.find('.', at) != std::string::npos;
}

// Addresses are compared without regard to case, as every mail provider does in practice;
// otherwise "Victim@Example.com" registers beside "victim@example.com".
std::string emailField(const json& body, std::size_t minLen) {
  // Only ASCII letters change below, byte for byte, so the length checked here still holds
  // afterwards. Registration and sign-in must both come through this function, or a stored address
  // would not be found again.
  std::string e = stringField(body, "email", minLen, kMaxEmail);
  for (auto& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e;
}

// Checks the form of the id only. Whether the account exists is left to the route, which asks the
// store where it matters.
std::string targetAccount(const json& body) {
  std::string id = stringField(body, "accountId", 1, 64);
  if (!isAccountId(id)) throw HttpError{400, "InvalidAccountId", "not an account id"};
  return id;
}
}  // namespace

// Settings, store, signer and directory are kept as references and must outlive the service. The
// hourly allowance is passed both as a rate per second and whole: 36 an hour becomes 0.01 and 36.
AccountService::AccountService(const Settings& settings, Store& store, const TokenSigner& signer,
                               SocialDirectory& social)
    : settings_(settings),
      store_(store),
      signer_(signer),
      social_(social),
      newAccounts_(settings.accountsPerSourcePerHour / 3600.0, settings.accountsPerSourcePerHour) {
  LoginLimits limits{settings.loginMaxFailures, settings.loginMaxFailuresPerSource, settings.loginMaxFailuresPerEmail};
  if (isPostgresUrl(settings.storeUrl))
    throttle_ = makeSharedLoginThrottle(settings.storeUrl, limits);
  else
    throttle_ = std::make_unique<LoginThrottle>(limits);
  // A zero in the settings keeps the interactive default, for each of the two limits separately.
  cost_ = PasswordCost::interactive();
  if (settings.passwordOpsLimit) cost_.opsLimit = settings.passwordOpsLimit;
  if (settings.passwordMemLimit) cost_.memLimit = settings.passwordMemLimit;
  // Made after the overrides above, so that checking against it costs the same as checking a hash
  // made at registration.
  dummyHash_ = hashPassword(randomHex(16), cost_);
}

std::string AccountService::caller(const HttpRequest& req) const {
  std::string ticket = bearerToken(req);
  if (ticket.empty()) throw HttpError{401, "NotAuthenticated", "a session ticket is required"};
  // The token kind is part of the check because the same signer also handles Social and Room
  // tokens.
  auto id = signer_.verify(ticket, TokenKind::Session);
  if (!id) throw HttpError{401, "InvalidSessionTicket", "the session ticket is invalid or expired"};
  // A store made anew under an old key leaves valid signatures on accounts that are gone.
  if (!store_.accountExists(*id))
    throw HttpError{401, "AccountNotFound", "the account of this session ticket no longer exists; sign in again"};
  return *id;
}

// Each call that passes uses up part of the source's share, so callers first make sure that an
// account is really about to be made.
void AccountService::allowNewAccount(const HttpRequest& req) {
  if (!newAccounts_.take(req.source))
    throw HttpError{429, "TooManyAccounts", "too many new accounts from this address; try again later"};
}

json AccountService::signedIn(const std::string& accountId, bool created, bool startingCoins) const {
  // Needs the account to be new, the route to allow coins and the configured amount to be above
  // zero; a returning player gets only a ticket.
  if (created && startingCoins && settings_.ledgerStartingCoins > 0) {
    // The game no longer writes its own balance: a new account's first coins are an entry. The
    // fixed request id pays them once, whatever asks again.
    CoinCredit c;
    c.accountId = accountId;
    c.requestId = "starting:coins";
    c.reason = coin_reason::Starting;
    c.amount = settings_.ledgerStartingCoins;
    store_.creditCoins(c);
  }
  return {{"accountId", accountId},
          {"newlyCreated", created},
          {"sessionTicket", signer_.issue(TokenKind::Session, accountId, settings_.sessionTtlSeconds)}};
}

void AccountService::registerRoutes(HttpServer& server) {
  // Routes that only read: on a local store they are answered by the event thread itself.
  const Pool reads = store_.localReads() ? Pool::Inline : Pool::General;

  server.postJson(api::kLoginCustom, [this](const HttpRequest& req, const json& body) {
    std::string customId = stringField(body, "customId", 1, kMaxCredential);
    bool create = boolField(body, "createAccount", false);
    // Stored only as a digest: a leaked store does not hand out guests' credentials.
    std::string digest = digestHex(customId);
    // Looks up without creating first, so a returning guest never touches the new-account
    // allowance. Only a miss with createAccount set goes on to spend it and create.
    auto r = store_.signInCustom(digest, false);
    if (!r && create) {
      allowNewAccount(req);
      r = store_.signInCustom(digest, true);
    }
    if (!r) throw HttpError{404, "AccountNotFound", "no account for this custom id"};
    spdlog::info("sign-in custom id: {} ({})", r->accountId, r->created ? "new account" : "existing account");
    // Passes on what the store reports, not the createAccount flag, so asking for creation on an
    // existing account pays no starting coins.
    return signedIn(r->accountId, r->created);
  });

  // The two routes that hash run on the password workers: however many arrive, other requests
  // keep their own workers.
  server.postJson(
      api::kRegisterEmail,
      [this](const HttpRequest& req, const json& body) {
        // Three is the shortest length that can pass plausibleEmail, as in "a@.".
        std::string email = emailField(body, 3);
        if (!plausibleEmail(email)) throw HttpError{400, "InvalidEmailAddress", "InvalidEmailAddress"};
        std::string password = stringField(body, "password", kMinPassword, kMaxPassword);
        // An early answer that saves the allowance and the costly hash when the address is already
        // taken.
        if (store_.findEmailAccount(email))
          throw HttpError{409, "EmailAddressNotAvailable", "EmailAddressNotAvailable"};
        allowNewAccount(req);
        auto id = store_.createEmailAccount(email, hashPassword(password, cost_));
        // Two registrations of one address can both pass the lookup above; the one the store then
        // turns down gets the same 409.
        if (!id) throw HttpError{409, "EmailAddressNotAvailable", "EmailAddressNotAvailable"};
        spdlog::info("registered e-mail account {}", *id);
        // As the game always had it: a registered e-mail account starts without coins.
        return signedIn(*id, true, /*startingCoins=*/false);
      },
      Pool::Password);

  server.postJson(
      api::kLoginEmail,
      [this](const HttpRequest& req, const json& body) {
        // The form is not checked here: a malformed address finds no account and ends in the same
        // 401 as a wrong password.
        std::string email = emailField(body, 1);
        std::string password = stringField(body, "password", 1, kMaxPassword);
        // Asked before the lookup and the hash, so a refused attempt costs neither.
        if (!throttle_->allowed(email, req.source))
          throw HttpError{429, "TooManyAttempts", "too many wrong passwords; try again in a minute"};
        auto acc = store_.findEmailAccount(email);
        // The verification must stay on the left of the &&. With acc first, an unknown address
        // would skip the hash and be answered sooner. The trailing acc keeps the dummy hash from
        // ever signing anyone in.
        bool ok = verifyPassword(acc ? acc->passwordHash : dummyHash_, password) && acc;
        if (!ok) {
          // Unknown addresses count as failures too, since ok is false for them as well.
          throttle_->failed(email, req.source);
          throw HttpError{401, "InvalidEmailOrPassword", "wrong e-mail address or password"};
        }
        throttle_->succeeded(email, req.source);
        spdlog::info("sign-in e-mail: {}", acc->accountId);
        return signedIn(acc->accountId, false);
      },
      Pool::Password);

  server.postJson(api::kLoginSocial, [this](const HttpRequest& req, const json& body) {
    std::string token = stringField(body, "accessToken", 1, 1024);
    bool create = boolField(body, "createAccount", false);
    auto user = signer_.verify(token, TokenKind::Social);
    // A valid signature is not enough; the user must also still be in the social directory.
    if (!user || !social_.user(*user)) throw HttpError{401, "InvalidAccessToken", "the access token is not valid"};
    // The same order as for custom ids: look up, then spend the allowance, then create.
    auto r = store_.signInSocial(*user, false);
    if (!r && create) {
      allowNewAccount(req);
      r = store_.signInSocial(*user, true);
    }
    if (!r) throw HttpError{404, "AccountNotFound", "no account for this social user"};
    spdlog::info("sign-in social: {} ({})", r->accountId, r->created ? "new account" : "existing account");
    return signedIn(r->accountId, r->created);
  });

  server.postJson(api::kRecovery, [this](const HttpRequest&, const json& body) {
    std::string email = emailField(body, 1);
    auto acc = store_.findEmailAccount(email);
    if (!acc) throw HttpError{404, "AccountNotFound", "no account with this e-mail address"};
    // The mail is only put in the store's outbox here, so the reply does not wait for its
    // delivery.
    store_.addOutbox({email, "Rackline account recovery",
                      "Someone asked to recover the Rackline account registered with this address.\n"
                      "If it was you, contact support from the game; otherwise ignore this mail.\n"});
    spdlog::info("recovery mail queued for account {}", acc->accountId);
    return json::object();
  });

  server.postJson(api::kDisplayName, [this](const HttpRequest& req, const json& body) {
    std::string me = caller(req);
    std::string name = stringField(body, "displayName", 1, kMaxDisplayName);
    store_.setDisplayName(me, name);
    return json{{"displayName", name}};
  });

  server.postJson(api::kUpdateData, [this](const HttpRequest& req, const json& body) {
    std::string me = caller(req);
    // Compared as JSON, so a number or null is also unequal and gets the 403. The contains test
    // must come first, because body is const and reading a missing key through [] is undefined.
    if (body.contains("accountId") && body["accountId"] != me)
      throw HttpError{403, "NotOwner", "a record is written only by its owner"};
    auto data = body.find("data");
    if (data == body.end() || !data->is_object() || data->empty())
      throw HttpError{400, "InvalidParameter", "\"data\" must be a non-empty object"};
    if (data->size() > api::kMaxDataKeys) throw HttpError{400, "DataLimitExceeded", "too many keys in one write"};
    // A missing or null permission means Public. The one value applies to every key of this write.
    std::string permission = "Public";
    if (body.contains("permission") && !body["permission"].is_null())
      permission = stringField(body, "permission", 1, 16);
    if (permission != "Public" && permission != "Private")
      throw HttpError{400, "InvalidParameter", "\"permission\" must be Public or Private"};
    // Every pair is checked and collected before the store is touched, so one bad key or value
    // refuses the whole write.
    std::map<std::string, std::string> values;
    for (const auto& [k, v] : data->items()) {
      if (k.empty() || k.size() > api::kMaxKey) throw HttpError{400, "InvalidKey", "a key must be 1 to 64 bytes"};
      if (!v.is_string()) throw HttpError{400, "InvalidParameter", "every value must be a string"};
      // Takes a reference to the string, so an oversized value is measured without being copied.
      if (v.get_ref<const std::string&>().size() > api::kMaxDataValue)
        throw HttpError{400, "DataLimitExceeded", "a value is too large"};
      values[k] = v.get<std::string>();
    }
    if (values.count(kCoinsKey) && settings_.ledgerRefuseClientCoinWrites)
      throw HttpError{403, "CoinsReadOnly", "coins change only through the daemon's coin requests"};
    auto existing = store_.userData(me);
    std::size_t total = existing.size();
    // Only keys new to the record count. With 126 stored, a write of three keys of which one
    // exists gives 128 and passes; three new ones give 129 and are refused.
    for (const auto& kv : values) total += existing.count(kv.first) ? 0 : 1;
    if (total > kMaxRecordKeys) throw HttpError{400, "DataLimitExceeded", "the record holds too many keys"};
    try {
      store_.updateUserData(me, values, permission);
    } catch (const LedgerRefused& e) {
      // Carries the ledger's own status and code to the client as an ordinary refusal.
      throw HttpError{e.status, e.code, e.what()};
    }
    return json::object();
  });

  server.postJson(
      api::kGetData,
      [this](const HttpRequest& req, const json& body) {
        std::string me = caller(req);
        std::string who = body.contains("accountId") ? targetAccount(body) : me;
        // The caller's own account was already confirmed by caller, so only another id needs the
        // lookup.
        if (who != me && !store_.accountExists(who)) throw HttpError{404, "AccountNotFound", "no such account"};
        json data = json::object();
        // The owner sees every key. For anyone else the withheld keys are left out without notice,
        // so they look the same as keys never written.
        for (const auto& [k, e] : store_.userData(who))
          if (who == me || (e.permission == "Public" && !kOwnerOnlyKeys.count(k)))
            data[k] = {{"value", e.value}, {"permission", e.permission}};
        return json{{"accountId", who}, {"data", data}};
      },
      reads);

  server.postJson(
      api::kFriends,
      [this](const HttpRequest& req, const json& body) {
        std::string me = caller(req);
        bool withSocial = boolField(body, "includeSocialFriends", false);
        json list = json::array();
        std::set<std::string> seen;
        for (const auto& f : store_.friends(me)) {
          seen.insert(f);
          // Account id and display name only: a social user id would let anyone who adds a player
          // link them to their real identity.
          list.push_back({{"accountId", f}, {"displayName", store_.displayName(f)}});
        }
        // Social friends follow the account's own list, and seen drops repeats: with friends A and
        // B and social friends B and C the reply is A, B, C. Social friends without an account
        // here are skipped.
        if (withSocial)
          if (auto mine = store_.socialUserOf(me))
            for (const auto& u : social_.friendsOf(*mine))
              if (auto acc = store_.accountForSocialUser(u.id); acc && seen.insert(*acc).second)
                list.push_back({{"accountId", *acc}, {"displayName", store_.displayName(*acc)}});
        return json{{"friends", list}};
      },
      reads);

  server.postJson(api::kAddFriend, [this](const HttpRequest& req, const json& body) {
    std::string me = caller(req);
    std::string other = targetAccount(body);
    if (other == me) throw HttpError{400, "CannotAddSelf", "an account cannot befriend itself"};
    if (!store_.accountExists(other)) throw HttpError{404, "AccountNotFound", "no such account"};
    // The store's false means the entry was already there, so a repeated request gets a 409 and
    // not a second entry.
    if (!store_.addFriend(me, other)) throw HttpError{409, "UsersAlreadyFriends", "already a friend"};
    return json::object();
  });

  server.postJson(api::kRemoveFriend, [this](const HttpRequest& req, const json& body) {
    std::string me = caller(req);
    std::string other = targetAccount(body);
    // The existence of the other account is not asked, so an entry can be removed even if that
    // account is gone.
    if (!store_.removeFriend(me, other)) throw HttpError{404, "NotFriends", "not in the friends list"};
    return json::object();
  });

  server.postJson(
      api::kRoomToken,
      [this](const HttpRequest& req, const json& body) {
        std::string me = caller(req);
        // A minimum of 0 lets an empty id reach the blank test below, which covers both cases. The
        // id is checked only; it goes into neither the token nor the reply.
        std::string app = stringField(body, "appId", 0, 128);
        // The game trims the id itself; white space alone is no id.
        if (app.find_first_not_of(" \t\r\n") == std::string::npos)
          throw HttpError{400, "InvalidParameter", "\"appId\" is empty"};
        json out{{"token", signer_.issue(TokenKind::Room, me, settings_.roomTokenTtlSeconds)},
                 {"expiresIn", settings_.roomTokenTtlSeconds}};
        // The first is room_port, where clients that know no better enter.
        if (!roomPorts_.empty()) out["roomPorts"] = roomPorts_;
        // Left out of the reply when no ports were set, so clients must treat both port lists as
        // optional.
        if (!chatPorts_.empty()) out["chatPorts"] = chatPorts_;  // likewise, chat_port first
        return out;
      },
      reads);
}

}  // namespace rl::server
