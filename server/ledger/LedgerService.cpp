/*
 * Turns each JSON request of the coin ledger into one store operation. A handler that moves coins
 * first settles whose they are through the ticket, then reads the request id; the reward routes
 * add limits before credit() passes the whole to the store. Amounts come from the settings, the
 * catalogue or the remote settings, never from the body. A store refusal of a purchase or a credit
 * becomes an HTTP error with the same status and code. The service holds references, so what it
 * was built from must outlive it.
 */
#include "server/ledger/LedgerService.h"

#include <spdlog/spdlog.h>

#include "platform/services/wire/JsonDepth.h"
#include "server/common/Http.h"
#include "server/config/RemoteConfig.h"
#include "server/ledger/LedgerApi.h"

namespace rl::server {

using nlohmann::json;

// One bad character rejects the whole id and nothing is stripped: "buy-7" comes back unchanged,
// "buy 7" is a 400.
std::string requestIdField(const json& body) {
  std::string id = stringField(body, "requestId", 1, 64);
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      throw HttpError{400, "InvalidRequestId", "a request id is 1 to 64 letters, digits, '.', '_' or '-'"};
  return id;
}

HttpError httpError(const LedgerRefused& r) { return {r.status, r.code, r.what()}; }

LedgerService::LedgerService(const Settings& settings, Store& store, const Catalogue& catalogue,
                             const RemoteConfigEntries& remoteConfig,
                             std::function<std::string(const HttpRequest&)> caller)
    : settings_(settings),
      store_(store),
      catalogue_(catalogue),
      remoteConfig_(remoteConfig),
      caller_(std::move(caller)) {}

// The ticket's account is what is returned; the body's accountId is only compared with it. A body
// without the field passes, while one holding 7 or null gets the 403, since a JSON value of
// another type never equals a string.
std::string LedgerService::owner(const HttpRequest& req, const json& body) const {
  std::string me = caller_(req);
  // Identity comes from the ticket; a body naming someone else is a mistake or an attempt.
  if (body.contains("accountId") && body["accountId"] != me)
    throw HttpError{403, "NotOwner", "coins are moved only by their owner"};
  return me;
}

// The owner is settled before the request id is read, so a bad ticket is reported ahead of a bad
// id. Limits and reference are left for the route to fill in.
CoinCredit LedgerService::creditFor(const HttpRequest& req, const json& body, const char* reason,
                                    std::int64_t amount) const {
  CoinCredit c;
  c.accountId = owner(req, body);
  c.requestId = requestIdField(body);
  c.reason = reason;
  c.amount = amount;
  return c;
}

// A replayed credit is answered as a success with its flag set, so a client that retries gets a
// normal reply; only the log line is left out.
json LedgerService::credit(CoinCredit c) const {
  try {
    CoinResult r = store_.creditCoins(c);
    if (!r.replayed) spdlog::info("ledger: {} {:+} for {} (balance {})", c.reason, r.amount, c.accountId, r.balance);
    return {{"balance", r.balance}, {"amount", r.amount}, {"replayed", r.replayed}};
  } catch (const LedgerRefused& e) {
    throw httpError(e);
  }
}

std::int64_t LedgerService::giftCoins() const {
  auto texts = remoteConfig_.texts();
  auto it = texts->find("FreeCoin");
  if (it == texts->end() || !it->is_string()) return 0;
  // The entry is JSON text inside a JSON string, hence the second parse.
  // {"Android":{"IsOpen":true,"Number":500}} gives 500; a Number of -5, "500" or more than
  // kMaxCoins gives 0, which the gift route takes as closed.
  json entry = wire::parseJson(it->get<std::string>());
  if (!entry.is_object() || !entry.contains("Android") || !entry["Android"].is_object()) return 0;
  const json& a = entry["Android"];
  if (!a.value("IsOpen", false) || !a.contains("Number") || !a["Number"].is_number_integer()) return 0;
  const auto n = a["Number"].get<std::int64_t>();
  return n > 0 && n <= kMaxCoins ? n : 0;
}

void LedgerService::registerRoutes(HttpServer& server) {
  server.postJson(ledger_api::kBalance, [this](const HttpRequest& req, const json& body) {
    std::string me = owner(req, body);
    return json{{"balance", store_.coinBalance(me)}};
  });

  server.postJson(ledger_api::kPurchase, [this](const HttpRequest& req, const json& body) {
    std::string me = owner(req, body);
    CoinPurchase p;
    p.accountId = me;
    p.requestId = requestIdField(body);
    std::string kind = stringField(body, "kind", 1, 8);
    if (!body.contains("index") || !body["index"].is_number_integer())
      throw HttpError{400, "InvalidParameter", "\"index\" must be an integer"};
    const auto index = body["index"].get<std::int64_t>();
    // Any "price" the client sends is ignored: the catalogue's is charged.
    std::optional<std::int64_t> price;
    // Tested on the 64-bit value, before the casts to int: 4294967296 would otherwise narrow to 0
    // and sell item 0. Out of range, the price stays empty and the reply is the 404 below.
    if (index >= 0 && index <= 1000000) {
      if (kind == "cue")
        price = catalogue_.cuePrice(static_cast<int>(index)), p.recordKey = "Cues";
      else if (kind == "chat")
        price = catalogue_.chatPrice(static_cast<int>(index)), p.recordKey = "Chats";
      else
        throw HttpError{400, "InvalidParameter", "\"kind\" must be cue or chat"};
    }
    if (!price) throw HttpError{404, "UnknownItem", "no such item in the shop"};
    p.index = static_cast<int>(index);
    p.price = *price;
    try {
      CoinResult r = store_.buyItem(p);
      if (!r.replayed)
        spdlog::info("ledger: purchase of {} {} for {} by {} (balance {})", kind, index, *price, me, r.balance);
      return json{{"balance", r.balance},
                  {"amount", r.amount},
                  {"price", *price},
                  {"owned", r.owned},
                  {"replayed", r.replayed}};
    } catch (const LedgerRefused& e) {
      throw httpError(e);
    }
  });

  server.postJson(ledger_api::kAdvert, [this](const HttpRequest& req, const json& body) {
    CoinCredit c = creditFor(req, body, coin_reason::Advert, settings_.ledgerAdvertReward);
    // Both windows apply, and they share one code, so the reply does not tell the client which of
    // them was full.
    c.limits = {{3600, settings_.ledgerAdvertsPerHour, 429, "AdvertLimit"},
                {24 * 3600, settings_.ledgerAdvertsPerDay, 429, "AdvertLimit"}};
    return credit(std::move(c));
  });

  server.postJson(ledger_api::kGift, [this](const HttpRequest& req, const json& body) {
    CoinCredit c = creditFor(req, body, coin_reason::Gift, giftCoins());
    // Tested after creditFor, so a bad ticket or request id is reported first, and before the
    // store, which is never asked for a credit of 0.
    if (c.amount == 0) throw HttpError{409, "GiftClosed", "there is no gift at the moment"};
    c.limits = {{0, 1, 409, "GiftAlreadyTaken"}};
    return credit(std::move(c));
  });

  server.postJson(ledger_api::kShare, [this](const HttpRequest& req, const json& body) {
    CoinCredit c = creditFor(req, body, coin_reason::Share, settings_.ledgerShareReward);
    c.limits = {{24 * 3600, settings_.ledgerSharesPerDay, 429, "ShareLimit"}};
    return credit(std::move(c));
  });

  server.postJson(ledger_api::kInvite, [this](const HttpRequest& req, const json& body) {
    CoinCredit c = creditFor(req, body, coin_reason::Invite, settings_.ledgerInviteReward);
    c.reference = optionalString(body, "invitee", 128);
    // Without an invitee there is no friend to tell apart, so the credit is left to the daily
    // limit alone.
    c.oncePerReference = !c.reference.empty();  // each invited friend pays once
    c.limits = {{24 * 3600, settings_.ledgerInvitesPerDay, 429, "InviteLimit"}};
    return credit(std::move(c));
  });
}

}  // namespace rl::server
