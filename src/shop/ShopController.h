#pragma once
// One entry of the cue shop and one of the chat-pack shop. Each reads the player record when
// it starts; a purchase goes to the back end as one write and the entry changes only when the
// write succeeded.

#include <array>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Texture.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "state/StaticStrings.h"

namespace rl::menu {

inline const std::string kNotEnoughCoins = "Not Enough Coins!";
inline const std::string kPurchaseFailed = "Purchase failed, try again";

class CueShopController : public engine::Component {
 public:
  int index = 0;
  int additionalPower = 0;
  int additionalAim = 0;
  int additionalTime = 0;
  int price = 25;
  engine::Ref<engine::Text> priceText;
  std::vector<engine::Ref<engine::Image>> forceIndicators, aimIndicators, timeIndicators;
  engine::Ref<engine::Button> button;
  engine::Ref<engine::Text> buttonText;
  engine::TexturePtr blueSprite;
  bool own = false;

  void start() override;
  void buyCue();

 private:
  void showOwned();
  bool waiting_ = false;
};

class ChatShopController : public engine::Component {
 public:
  engine::Ref<engine::Text> priceText, chatName;
  engine::Ref<engine::Button> button;
  engine::Ref<engine::Text> buttonText;
  int price = 0;
  int index = 0;
  std::array<engine::Ref<engine::GameObject>, StaticStrings::maxPhrasesPerPack> bubbles;

  void fillData(int i);
  void buyChat();

 private:
  void showOwned();
  bool waiting_ = false;
};

}  // namespace rl::menu
