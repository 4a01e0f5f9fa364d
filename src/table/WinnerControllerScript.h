#pragma once
// The end of an online frame: both players, the prize, the winner's device paying it, chat
// phrases, a rematch (the second request reloads both tables) and the way back to the menu. With `isGameScene` the same
// component serves the table's quick chat only.

#include <functional>
#include <string>
#include <vector>

#include "match/MatchChannel.h"
#include "match/MatchProtocol.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "state/GameSession.h"

namespace rl {

class WinnerControllerScript : public engine::Component {
 public:
  MatchChannel* channel = nullptr;  // null offline
  bool isGameScene = false;
  ScreenObject myObject, opponentObject, rematchButton, shareButton;
  engine::Ref<engine::Image> myImage, oppoImage;
  engine::Ref<engine::Text> myName, oppoText, prizeText;
  ScreenObject myMessageBubble, oppoMessageBubble;             // the text is the bubble's first Text child
  ScreenObject ChatMessagesObject;                             // the phrase dialog
  std::vector<engine::Ref<engine::AudioSource>> audioSources;  // win, lose
  // Builds one phrase button under the dialog; the scene decides where and how it looks.
  std::function<void(const std::string& phrase, int index)> makePhraseButton;
  // The interstitials of the end-of-frame screen and of leaving the game for the menu (each
  // behind its own switch); empty: none.
  std::function<void()> gameOverAdvert, leaveGameAdvert;
  bool rematchRequest = false;
  bool sentRematch = false;
  bool messageDialogVisible = false;

  void awake() override;
  void start() override;
  void onDestroy() override;

  void sendRematchRequest();
  void loadMenuScene();
  void sendMessageButton();
  // Closes the phrase dialog without sending.
  void hideMessageDialog();
  void SendMessageEvent(const std::string& phrase);
  void hideMyMessageBubble();
  void hideOppoMessageBubble();
  void OnEvent(uint8_t code, const MatchValue& content, int sender);

  // The phrases this player may send: the free set, then each owned pack's.
  static std::vector<std::string> phrases(const std::string& ownedChats);

 private:
  void unsubscribe();
  void reloadTable();
  void bubble(const ScreenObject& b, const std::string& text);
  void bindEvents();
  std::weak_ptr<void> channelLife_;  // the channel may go before this does
  int subscription_ = 0;
  MatchDispatch events_;
};

}  // namespace rl
