#pragma once
// The match-up screen: the own frame, a roulette of avatar tiles that scrolls until the
// opponent is known, then slows and stops on the opponent's picture; both stakes count over
// into the pot and the screen reports itself ready (event 199). Lives on the menu scene's
// "MatchPlayersCanvas"; `AccountSession` sets `foundPlayer` and `playerRejected`.

#include <string>
#include <vector>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/Texture.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "state/GameSession.h"

namespace rl {

class ControlAvatars : public engine::Component {
 public:
  // Tiles in creation order; each shows a different picture of `sprites`.
  std::vector<engine::Ref<engine::Image>> avatars;
  std::vector<engine::TexturePtr> sprites;
  engine::Ref<engine::Image> lastAvatar, OpponentAvatar;
  engine::TexturePtr restoreSprite, noAvatarSprite;
  int addAvatars = 10;
  float tileHeight = 1.3f;  // overlay units between two tiles
  float wrapBelow = -2.0f;  // a tile lower than this goes back to the top
  float speed = 0.35f;      // overlay units per frame at full speed
  float speed1 = 0;
  bool foundPlayer = false;
  bool playerRejected = false;
  bool opponentActive = true;
  bool changedAvatar = false;
  bool startedGame = false;
  float waitingOpponentTime = 0;

  engine::Ref<engine::Text> opponentNameText, myNameText;
  engine::Ref<engine::Image> myAvatar, myCoinImage, oppontentCoinImage;  // coins fade with the stakes
  ScreenObject cancelGameButton, matchPlayersCanvas, stakes, cantPlayNowOppo, longTimeMessage;
  ScreenObject messageBubble;
  engine::Ref<engine::Text> messageBubbleText, myPayoutCoins, oppontentPayoutCoins, centerPayoutCoins;
  std::vector<engine::Ref<engine::AudioSource>> audioSources;  // tile tick, roulette stop, coins counting

  void awake() override;
  void start() override;
  void update() override;
  void onApplicationPause(bool paused) override;

  // Fills in the own side and starts a new search (SetMyData.MatchPlayer).
  void MatchPlayer();
  void reset();
  void showLongTimeMessage();
  void hideLongTimeMessage();
  void playerDisconnected();
  void hideMessageBubble();
  void showMessageBubble(const std::string& text);
  // One step of the opponent-away countdown every 2 s.
  void updateMessageBubbleText();
  void cancelMatching();
  void cancelGameInvoke();
  void cancelGame();
  void startGame();
  void setBackButton(bool active);

  // The labels of one step of the stake count: both stakes and the pot, for a stake `count`.
  struct CountLabels {
    std::string stake, pot;
  };
  static CountLabels countLabels(long long count, long long current, long long centerCurrent);
  static std::string finalPot(long long centerCurrent, const std::string& shown);

 private:
  void stopRoulette();
  void coinsAnimate();
  void countStep(int step);
  void play(int index);
  long long count_ = 0, minus_ = 0, current_ = 0, centerCurrent_ = 0;
};

}  // namespace rl
