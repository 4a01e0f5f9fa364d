// Shop purchases: the daemon's ledger prices them, takes the coins and extends the owned list
// in one entry.
#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/PlayerRecord.h"
#include "state/SceneObjects.h"

namespace rl {

void AccountSession::buyCue(int index, int price, std::function<void(bool)> done) {
  buyGoods(true, index, price, std::move(done));
}

void AccountSession::buyChat(int index, int price, std::function<void(bool)> done) {
  buyGoods(false, index, price, std::move(done));
}

void AccountSession::buyGoods(bool cue, int index, int price, std::function<void(bool)> done) {
  GameSession& g = session();
  const std::string& owned = cue ? g.profile.ownedCues : g.profile.ownedChats;
  const char* what = cue ? "cue " : "chat ";
  auto refuse = [&](const char* why) {
    accounts::log(std::string("Purchase of ") + what + std::to_string(index) + " refused: " + why);
    if (done) done(false);
  };
  if (index < 0 || price < 0) return refuse("not for sale");
  if (accounts::holdsQuotedIndex(owned, index)) return refuse("owned already");
  if (g.profile.coinsCount < price) return refuse("not enough coins");
  if (g.match.offlineMode || tornDown_) return refuse("offline");
  // Another write of the balance in flight would race this one for the stored total.
  if (purchaseInFlight_) return refuse("another purchase is under way");
  purchaseInFlight_ = true;
  ++balanceReads_;  // this answer is newer than any read on its way
  account_->buyItem(
      cue, index, services::AccountClient::newRequestId(),
      [this, cue, done, what, index](const services::CoinReply& r) {
        purchaseInFlight_ = false;
        GameSession& gg = session();
        (cue ? gg.profile.ownedCues : gg.profile.ownedChats) = r.owned;
        showBalance(r.balance);
        accounts::log(std::string("Bought ") + what + std::to_string(index) + " for " + std::to_string(-r.amount));
        if (done) done(true);
      },
      [this, done, what, index](const services::ServiceError& e) {
        purchaseInFlight_ = false;
        accounts::log(std::string("Purchase of ") + what + std::to_string(index) + " failed " + e.code);
        if (done) done(false);
      });
}

}  // namespace rl
