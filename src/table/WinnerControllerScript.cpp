/*
 * Runs the result screen after a frame and, when isGameScene is set, only the quick chat at the
 * table. awake binds the handlers and subscribes to the match channel, so incoming events pass
 * through OnEvent to the dispatcher; start then fills the screen from the shared session. A
 * rematch is a handshake of two flags: sentRematch marks this side's request, rematchRequest the
 * opponent's, and whichever request comes second reloads the table. Both ways out unsubscribe
 * before the session's data is reset.
 */
#include "table/WinnerControllerScript.h"

#include "state/CoinText.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"
#include "table/FrameState.h"

namespace rl {

namespace {
GameSession& gm() { return session(); }
void show(const ScreenObject& o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

std::vector<std::string> WinnerControllerScript::phrases(const std::string& ownedChats) {
  std::vector<std::string> out(StaticStrings::chatMessages.begin(), StaticStrings::chatMessages.end());
  // Pack k counts as owned when its index appears in single quotes. The quotes are part of the
  // search, so '12' doesn't also unlock pack 1 or 2.
  for (size_t k = 0; k < StaticStrings::chatPackCount; ++k)
    if (ownedChats.find("'" + std::to_string(k) + "'") != std::string::npos)
      out.insert(out.end(), StaticStrings::chatMessagesExtended[k].begin(),
                 StaticStrings::chatMessagesExtended[k].end());
  return out;
}

void WinnerControllerScript::awake() {
  // Handlers are bound before subscribing, so an event can't arrive at an empty dispatcher.
  bindEvents();
  if (channel) channelLife_ = channel->lifetime();
  if (channel)
    subscription_ =
        channel->subscribe([this](uint8_t code, const MatchValue& c, int sender) { OnEvent(code, c, sender); });
}

void WinnerControllerScript::start() {
  GameSession& g = gm();
  MatchAccount* p = g.account;
  if (g.match.playerDisconnected) {
    // The flag lives in the session and is used once: cleared here, it can't hide the button after
    // a later frame.
    g.match.playerDisconnected = false;
    if (!isGameScene) show(rematchButton, false);
  }
  if (!isGameScene) {
    if (p) p->clearRoomBackgroundTimeout();
    if (gameOverAdvert) gameOverAdvert();
    rematchRequest = sentRematch = false;
    show(shareButton, p && p->signedInWithFacebook());
    if (!g.match.iWon) {
      if (opponentObject) opponentObject->setActive(true);
      if (audioSources.size() > 1 && audioSources[1]) audioSources[1]->play();
    } else {
      if (myObject) myObject->setActive(true);
      if (audioSources.size() > 0 && audioSources[0]) audioSources[0]->play();
    }
    // The daemon pays the prize; the balance it answers is shown. A winner who staked every
    // coin can pay for the rematch with the prize on its way.
    if (p && !g.match.offlineMode) p->refreshCoins();
    // With a stake of 500, a loser holding 300 loses the button (500 > 300), while a winner
    // holding 0 keeps it (500 > 0 + 1000). This only ever hides, so a button hidden above for a
    // disconnect stays hidden.
    if (g.match.payoutCoins > g.profile.coinsCount + (g.match.iWon ? 2 * g.match.payoutCoins : 0))
      show(rematchButton, false);
    if (myName) myName->text = g.profile.nameMy;
    if (oppoText) oppoText->text = g.match.nameOpponent;
    if (myImage && g.profile.avatarMy) myImage->texture = g.profile.avatarMy;
    if (oppoImage && g.match.avatarOpponent) oppoImage->texture = g.match.avatarOpponent;
    if (prizeText) prizeText->text = shortCoinText(2LL * g.match.payoutCoins);
  }
  if (makePhraseButton) {
    int i = 0;
    for (const std::string& phrase : phrases(g.profile.ownedChats)) makePhraseButton(phrase, i++);
  }
}

void WinnerControllerScript::onDestroy() { unsubscribe(); }

void WinnerControllerScript::unsubscribe() {
  // The lifetime is tested before the raw channel pointer is used, as the pointer doesn't turn
  // null when the channel goes. Zeroing the id makes a repeat call do nothing, which happens when
  // onDestroy follows a scene change.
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
  resetAllData(gm());
  engine().loadScene("GameScene");
}

void WinnerControllerScript::sendRematchRequest() {
  const bool online = !gm().match.offlineMode && channel;
  show(rematchButton, false);
  // The opponent hasn't asked yet: send the request and stay here. The reload then comes from the
  // Rematch handler when their answer arrives.
  if (!rematchRequest) {
    sentRematch = true;
    if (online) sendMatchEvent<MatchEvent::Rematch>(*channel, {});
    bubble(myMessageBubble, StaticStrings::IWantPlayAgain);
    return;
  }
  if (online) {
    sendMatchEvent<MatchEvent::Rematch>(*channel, {});
    // Flushed before reloadTable, because the opponent's device reloads only on receiving this
    // answer.
    channel->flush();
  }
  reloadTable();
}

void WinnerControllerScript::loadMenuScene() {
  GameSession& g = gm();
  MatchAccount* p = g.account;
  if (g.match.offlineMode && leaveGameAdvert) leaveGameAdvert();
  engine().loadScene("Menu");
  if (p) p->clearRoomBackgroundTimeout();
  if (!g.match.offlineMode && channel) {
    // Goes out while still in the room; leaveMatchRoom follows below. The session reset comes
    // last, since offlineMode is read before it.
    sendMatchEvent<MatchEvent::LeftResult>(*channel, {});
    channel->flush();
  }
  unsubscribe();
  if (CueController* cc = sceneRef<CueController>().get()) cc->removeOnEventCall();
  if (p) {
    p->leaveMatchRoom();
  }
  g.match.roomOwner = false;
  resetAllData(g);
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
  if (!gm().match.offlineMode && channel) sendMatchEvent<MatchEvent::Phrase>(*channel, {phrase});
  hideMessageDialog();
  // On the result screen the phrase is sent without showing a bubble of one's own.
  if (isGameScene) {
    bubble(myMessageBubble, phrase);
    invoke("hideMyMessageBubble", 6.0, [this] { hideMyMessageBubble(); });
  }
}

void WinnerControllerScript::OnEvent(uint8_t code, const MatchValue& content, int sender) {
  events_.dispatch(code, content, sender);
}

void WinnerControllerScript::bindEvents() {
  events_.logTo([](const std::string& line) {
    if (const auto& log = session().log) log(line);
  });
  events_.on<MatchEvent::Phrase>([this](const match::Text& p, int) {
    bubble(oppoMessageBubble, p.text);
    // At the table the bubble hides itself; on the result screen it stays up.
    if (isGameScene) invoke("hideOppoMessageBubble", 6.0, [this] { hideOppoMessageBubble(); });
  });
  events_.on<MatchEvent::LeftResult>([this](const match::Signal&, int) {
    if (isGameScene) return;
    show(rematchButton, false);
    bubble(oppoMessageBubble, StaticStrings::cantPlayRightNow);
  });
  events_.on<MatchEvent::Rematch>([this](const match::Signal&, int) {
    if (isGameScene) return;
    // This side asked first, so the event is the opponent's acceptance and no further message is
    // needed.
    if (sentRematch) {
      reloadTable();
      return;
    }
    // Recorded even when the balance can't cover the stake; only the bubble is withheld then. A
    // balance equal to the stake is enough.
    rematchRequest = true;
    if (gm().match.payoutCoins <= gm().profile.coinsCount) bubble(oppoMessageBubble, StaticStrings::IWantPlayAgain);
  });
}

}  // namespace rl
