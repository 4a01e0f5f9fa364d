#include "table/WinnerControllerScript.h"

#include "accounts/AccountsEnvironment.h"
#include "accounts/PlayFabManager.h"
#include "state/CoinText.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"

namespace rl {

namespace {
GameManager& gm() { return GameManager::Instance(); }
void show(const ScreenObject& o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

std::vector<std::string> WinnerControllerScript::phrases(const std::string& ownedChats) {
  std::vector<std::string> out(StaticStrings::chatMessages.begin(), StaticStrings::chatMessages.end());
  for (size_t k = 0; k < StaticStrings::chatPackCount; ++k)
    if (ownedChats.find("'" + std::to_string(k) + "'") != std::string::npos)
      out.insert(out.end(), StaticStrings::chatMessagesExtended[k].begin(), StaticStrings::chatMessagesExtended[k].end());
  return out;
}

void WinnerControllerScript::awake() {
  bindEvents();
  if (channel) channelLife_ = channel->lifetime();
  if (channel)
    subscription_ = channel->subscribe([this](uint8_t code, const MatchValue& c, int sender) { OnEvent(code, c, sender); });
}

void WinnerControllerScript::start() {
  GameManager& g = gm();
  PlayFabManager* p = g.playfabManager.get();
  if (g.playerDisconnected) {
    g.playerDisconnected = false;
    if (!isGameScene) show(rematchButton, false);
  }
  if (!isGameScene) {
    if (p) p->room().setBackgroundTimeout(0);
    if (gameOverAdvert) gameOverAdvert();
    rematchRequest = sentRematch = false;
    show(shareButton, accounts::preferences().getString(PrefKeys::LoggedType) == PrefValues::Facebook);
    if (!g.iWon) {
      if (opponentObject) opponentObject->setActive(true);
      if (audioSources.size() > 1 && audioSources[1]) audioSources[1]->play();
    } else {
      if (myObject) myObject->setActive(true);
      if (audioSources.size() > 0 && audioSources[0]) audioSources[0]->play();
      if (p) p->addCoinsRequest(2 * g.payoutCoins);
    }
    // After the prize is in: a winner who staked every coin can pay for the rematch.
    if (g.payoutCoins > g.coinsCount) show(rematchButton, false);
    if (myName) myName->text = g.nameMy;
    if (oppoText) oppoText->text = g.nameOpponent;
    if (myImage && g.avatarMy) myImage->texture = g.avatarMy;
    if (oppoImage && g.avatarOpponent) oppoImage->texture = g.avatarOpponent;
    if (prizeText) prizeText->text = shortCoinText(2LL * g.payoutCoins);
  }
  if (makePhraseButton) {
    int i = 0;
    for (const std::string& phrase : phrases(g.ownedChats)) makePhraseButton(phrase, i++);
  }
}

void WinnerControllerScript::onDestroy() { unsubscribe(); }

void WinnerControllerScript::unsubscribe() {
  if (channel && subscription_ && !channelLife_.expired()) channel->unsubscribe(subscription_);
  subscription_ = 0;
}

void WinnerControllerScript::bubble(const ScreenObject& b, const std::string& text) {
  if (!b) return;
  if (auto* t = b->getComponentInChildren<engine::Text>()) t->text = text;
  b->setActive(true);
}

void WinnerControllerScript::hideMyMessageBubble() { show(myMessageBubble, false); }
void WinnerControllerScript::hideOppoMessageBubble() { show(oppoMessageBubble, false); }

void WinnerControllerScript::reloadTable() {
  unsubscribe();
  gm().resetAllData();
  engine().loadScene("GameScene");
}

void WinnerControllerScript::sendRematchRequest() {
  const bool online = !gm().offlineMode && channel;
  show(rematchButton, false);
  if (!rematchRequest) {
    sentRematch = true;
    if (online) sendMatchEvent<MatchEvent::Rematch>(*channel, {});
    bubble(myMessageBubble, StaticStrings::IWantPlayAgain);
    return;
  }
  if (online) {
    sendMatchEvent<MatchEvent::Rematch>(*channel, {});
    channel->flush();
  }
  reloadTable();
}

void WinnerControllerScript::loadMenuScene() {
  GameManager& g = gm();
  PlayFabManager* p = g.playfabManager.get();
  if (g.offlineMode && leaveGameAdvert) leaveGameAdvert();
  engine().loadScene("Menu");
  if (p) p->room().setBackgroundTimeout(0);
  if (!g.offlineMode && channel) {
    sendMatchEvent<MatchEvent::LeftResult>(*channel, {});
    channel->flush();
  }
  unsubscribe();
  if (CueController* cc = g.cueController.get()) cc->removeOnEventCall();
  if (p) {
    p->leaveRoom();
    p->roomOwner = false;
  }
  g.roomOwner = false;
  g.resetAllData();
}

void WinnerControllerScript::sendMessageButton() {
  show(ChatMessagesObject, true);
  messageDialogVisible = true;
}

void WinnerControllerScript::hideMessageDialog() {
  show(ChatMessagesObject, false);
  messageDialogVisible = false;
}

void WinnerControllerScript::SendMessageEvent(const std::string& phrase) {
  if (!gm().offlineMode && channel) sendMatchEvent<MatchEvent::Phrase>(*channel, {phrase});
  hideMessageDialog();
  if (isGameScene) {
    bubble(myMessageBubble, phrase);
    invoke("hideMyMessageBubble", 6.0, [this] { hideMyMessageBubble(); });
  }
}

void WinnerControllerScript::OnEvent(uint8_t code, const MatchValue& content, int sender) {
  events_.dispatch(code, content, sender);
}

void WinnerControllerScript::bindEvents() {
  events_.logTo([](const std::string& line) { accounts::log(line); });
  events_.on<MatchEvent::Phrase>([this](const match::Text& p, int) {
    bubble(oppoMessageBubble, p.text);
    if (isGameScene) invoke("hideOppoMessageBubble", 6.0, [this] { hideOppoMessageBubble(); });
  });
  events_.on<MatchEvent::LeftResult>([this](const match::Signal&, int) {
    if (isGameScene) return;
    show(rematchButton, false);
    bubble(oppoMessageBubble, StaticStrings::cantPlayRightNow);
  });
  events_.on<MatchEvent::Rematch>([this](const match::Signal&, int) {
    if (isGameScene) return;
    if (sentRematch) {
      reloadTable();
      return;
    }
    rematchRequest = true;
    if (gm().payoutCoins <= gm().coinsCount) bubble(oppoMessageBubble, StaticStrings::IWantPlayAgain);
  });
}

}  // namespace rl
