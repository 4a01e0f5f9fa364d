#pragma once
// The menu's share, rate and quit controls, and the share of a won game with its reward.

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/services/SocialClient.h"

namespace rl::menu {

inline const std::string kLinkCopied = "Link copied to the clipboard";
inline const std::string kLinkNotCopied = "Could not copy the link";

class ShareBtn : public engine::Component {
 public:
  std::string subject = "Rackline- Online Pool Game";
  std::string body;  // the store page link; the deployment's, when left empty
  // Where the share sheet says what happened (a desktop has no system sheet for text).
  std::function<void(const std::string& message)> tell;

  void awake() override;
  void OnAndroidTextSharingClick();
  void OniOSTextSharingClick() {}
  void RateUs();
};

class QuitButton : public engine::Component {
 public:
  void QuitGame();
};

// The share of a won game from the end-of-frame screen: only after a social sign-in; the reward is paid
// for a success that carries no post id (what the network's dialog reports when a post was
// made through its app), never for a cancel, an error or a reply with a post id.
bool shareRewardDue(const services::DialogResult& r);
// Shares the store link through the social network and credits the reward when due; `done`
// says whether it was paid.
void shareWonGame(std::function<void(bool paid)> done = {});

}  // namespace rl::menu
