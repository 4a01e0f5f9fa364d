// Shop purchases: one record write carrying the balance and the owned list together.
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
  if (purchaseInFlight_ || coinWritesInFlight_ > 0) return refuse("another coin write is under way");
  const int coins = g.profile.coinsCount - price;
  std::string list = accounts::appendQuotedIndex(owned, index);
  purchaseInFlight_ = true;
  account_->updateUserData(
      {{accounts::RecordKeys::Coins, std::to_string(coins)},
       {cue ? accounts::RecordKeys::Cues : accounts::RecordKeys::Chats, list}},
      /*isPublic=*/true,
      [this, cue, coins, list, done, what, index] {
        purchaseInFlight_ = false;
        GameSession& gg = session();
        SceneObjects& objects = sceneObjects();
        gg.profile.coinsCount = coins;
        (cue ? gg.profile.ownedCues : gg.profile.ownedChats) = list;
        if (objects.coinsTextMenu) updateCoinsTextMenu();
        if (objects.coinsTextShop) updateCoinsTextShop();
        accounts::log(std::string("Bought ") + what + std::to_string(index));
        if (done) done(true);
      },
      [this, done, what, index](const services::ServiceError& e) {
        purchaseInFlight_ = false;
        accounts::log(std::string("Purchase of ") + what + std::to_string(index) + " failed " + e.message);
        if (done) done(false);
      });
}

}  // namespace rl
