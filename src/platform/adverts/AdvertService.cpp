/*
 * Keeps the listeners to be told of finished rewarded adverts, and simulates adverts with two
 * flags: a show call sets them when one is ready, and finish() clears the showing state before it
 * reports, so a listener may already start the next advert.
 */
#include "platform/adverts/AdvertService.h"

#include <vector>

namespace rl::adverts {

int AdvertService::addRewardedListener(Completed fn) {
  listeners_[nextId_] = std::move(fn);
  return nextId_++;
}

void AdvertService::removeRewardedListener(int id) { listeners_.erase(id); }

void AdvertService::reportRewardedCompleted(const std::string& network, const std::string& placement) {
  // A listener may remove itself (its scene going) while being told.
  std::vector<Completed> now;
  // Erasing from the map while looping over it would break the loop, so the calls run from copies.
  for (auto& [id, fn] : listeners_) now.push_back(fn);
  for (auto& fn : now)
    if (fn) fn(network, placement);
}

void NullAdvertService::showRewarded() {
  if (!isRewardedReady()) return;
  showing_ = rewarded_ = true;
  ++rewardedShown;
}

void NullAdvertService::showInterstitial() {
  if (!isInterstitialReady()) return;
  showing_ = true;
  rewarded_ = false;
  ++interstitialsShown;
}

void NullAdvertService::finish(bool watched) {
  if (!showing_) return;
  showing_ = false;
  if (watched && rewarded_) reportRewardedCompleted("Null", "rewardedVideo");
}

}  // namespace rl::adverts
