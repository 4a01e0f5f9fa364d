/*
 * Drives the match-up screen frame by frame and by named timers. A search begins in MatchPlayer,
 * which resets the state; update then scrolls the tiles until AccountSession sets foundPlayer,
 * slows them and hands over to stopRoulette. From there either the stakes count into the pot and
 * startGame sends the ready event, or playerDisconnected leaves the room and closes the screen
 * after a delay. The timers and update share the match flags, so a new search must go through
 * reset before anything else runs.
 */
#include "accounts/ControlAvatars.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "match/MatchProtocol.h"
#include "state/CoinText.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"

namespace rl {

namespace {

GameSession& gm() { return session(); }

void show(const ScreenObject& o, bool on) {
  if (o) o->setActive(on);
}

std::string oneDecimal(double v, const char* suffix) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%s", v, suffix);
  return buf;
}

AccountSession* manager() { return sessionRef<AccountSession>(gm()).get(); }

}  // namespace

// The stake's unit is fixed by the full stake, so it doesn't change while counting down; the pot
// can move up one unit. For a stake of 500 the last step has current 0 and pot 1000, giving "0"
// and "1.0k".
ControlAvatars::CountLabels ControlAvatars::countLabels(long long count, long long current, long long centerCurrent) {
  CountLabels l;
  if (count < 1000) {
    l.stake = std::to_string(current);
    l.pot = centerCurrent < 1000 ? std::to_string(centerCurrent) : oneDecimal(centerCurrent / 1000.0, "k");
  } else if (count < 1000000) {
    l.stake = oneDecimal(current / 1000.0, "k");
    l.pot = centerCurrent < 1000000 ? oneDecimal(centerCurrent / 1000.0, "k") : oneDecimal(centerCurrent / 1e6, "M");
  } else {
    l.stake = oneDecimal(current / 1e6, "M");
    l.pot = oneDecimal(centerCurrent / 1e6, "M");
  }
  return l;
}

// Drops the decimal from a round total: 1000 becomes "1k", while 1500 keeps the "1.5k" already
// shown.
std::string ControlAvatars::finalPot(long long c, const std::string& shown) {
  if (c >= 1000 && c < 1000000 && c % 1000 == 0) return std::to_string(c / 1000) + "k";
  if (c >= 1000000 && c % 1000000 == 0) return std::to_string(c / 1000000) + "M";
  return shown;
}

void ControlAvatars::awake() {
  sceneRef<ControlAvatars>() = this;
  sceneObjects().MatchPlayersCanvas = &gameObject();
  speed1 = speed;
  // Each tile a different picture, drawn without putting any back.
  std::mt19937 random{std::random_device{}()};
  std::vector<engine::TexturePtr> pool = sprites;
  for (auto& tile : avatars) {
    // With fewer pictures than tiles, the remaining tiles keep the texture they had.
    if (pool.empty() || !tile) break;
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    const size_t r = pick(random);
    tile->texture = pool[r];
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(r));
  }
  if (!avatars.empty()) lastAvatar = avatars.back();
}

void ControlAvatars::start() { sceneRef<ControlAvatars>() = this; }

void ControlAvatars::setBackButton(bool active) { show(cancelGameButton, active); }

void ControlAvatars::MatchPlayer() {
  GameSession& g = gm();
  if (myNameText) myNameText->text = g.profile.nameMy;
  if (myAvatar && g.profile.avatarMy) myAvatar->texture = g.profile.avatarMy;
  gameObject().setActive(true);
  reset();
}

// Pending timers go first: a cancelGame left from the last search would otherwise close this one.
void ControlAvatars::reset() {
  cancelInvoke();
  stopAllRoutines();
  opponentActive = true;
  hideLongTimeMessage();
  invoke("showLongTimeMessage", 30.0, [this] { showLongTimeMessage(); });
  if (AccountSession* p = manager()) p->room().setBackgroundTimeout(StaticStrings::roomDisconnectTimeout);
  speed1 = speed;
  if (opponentNameText) opponentNameText->text = "";
  foundPlayer = false;
  startedGame = false;
  // The tile that showed the last opponent gets its own picture back. This has to happen before
  // OpponentAvatar is cleared, as nothing else remembers which tile it was.
  if (OpponentAvatar && restoreSprite) OpponentAvatar->texture = restoreSprite;
  playerRejected = false;
  OpponentAvatar = nullptr;
  changedAvatar = false;
  for (size_t i = 0; i < avatars.size(); ++i)
    if (auto* t = avatars[i].get()) {
      t->gameObject().setActive(true);
      // Tiles stack upwards from 0, at 1.3, 2.6 and so on with the default height, which makes the
      // last one the highest.
      t->gameObject().localPosition.y = static_cast<float>(i) * tileHeight;
    }
  if (!avatars.empty()) lastAvatar = avatars.back();
  show(stakes, false);
  show(cantPlayNowOppo, false);
  show(messageBubble, false);
  setBackButton(true);
  show(matchPlayersCanvas, true);
  gm().match.readyToAnimateCoins = false;
  gm().match.opponentDisconnected = false;
}

void ControlAvatars::update() {
  if (startedGame || !gameObject().activeInHierarchy()) return;
  // The roulette's speeds are per frame at 60 a second: scaled by this frame's time, it spins and
  // slows for as long whatever the frame rate.
  const float frames = std::clamp(static_cast<float>(engine().deltaTime() * 60.0), 0.0f, 4.0f);
  if (foundPlayer) {
    // Loses 1/200 of full speed per 60 Hz frame, down to about a hundredth of it. From 0.35 that
    // is 0.00175 a frame, so the picture swap below at 0.245 comes after about 60 frames, or one
    // second.
    if (speed1 > speed * 0.01f) speed1 -= speed / 200 * frames;
    if (speed1 < 0.7f * speed && !changedAvatar && lastAvatar) {
      changedAvatar = true;
      // The highest tile has the longest way left to fall, so the opponent's picture goes there
      // and the roulette runs on until that tile reaches 0.
      OpponentAvatar = lastAvatar;
      restoreSprite = OpponentAvatar->texture;
      OpponentAvatar->texture = gm().match.avatarOpponent ? gm().match.avatarOpponent : noAvatarSprite;
    }
    // A long frame can take the speed past zero; a small positive value keeps the tile moving down
    // to its stop.
    if (speed1 <= 0) speed1 = speed / 100;
    if (OpponentAvatar && OpponentAvatar->gameObject().localPosition.y <= 0) {
      stopRoulette();
      return;
    }
  }
  for (size_t i = 0; i < avatars.size(); ++i) {
    engine::Image* t = avatars[i].get();
    if (!t) continue;
    // At the default speed and the cap of 4 frames a step is at most 1.4 units, slightly more than
    // one tile.
    const float step = speed1 * frames;
    float y = t->gameObject().localPosition.y - step;
    if (y < wrapBelow && lastAvatar) {
      // The highest tile has not moved yet this frame when it is tile 0's turn to wrap.
      y = lastAvatar->gameObject().localPosition.y + tileHeight - (i == 0 ? step : 0);
      // The wrapped tile is now the top one, so the next to wrap is stacked above it.
      lastAvatar = t;
      play(0);
    }
    t->gameObject().localPosition.y = y;
  }
}

// Needs OpponentAvatar set, which update checks before calling. Setting startedGame ends the
// scrolling until the next reset.
void ControlAvatars::stopRoulette() {
  speed1 = 0;
  for (auto& t : avatars)
    if (t) t->gameObject().setActive(false);
  play(1);
  OpponentAvatar->gameObject().setActive(true);
  OpponentAvatar->gameObject().localPosition.y = 0;
  if (opponentNameText) opponentNameText->text = gm().match.nameOpponent;
  startedGame = true;
  AccountSession* p = manager();
  // The opponent may have left, or its record may have been refused, while the roulette was still
  // slowing down.
  if (!p || p->room().playerCount() < 2 || playerRejected) {
    playerDisconnected();
    return;
  }
  setBackButton(false);
  coinsAnimate();
}

void ControlAvatars::coinsAnimate() {
  GameSession& g = gm();
  // From here a departing opponent makes AccountSession call playerDisconnected directly; before
  // this it sets playerRejected, which stopRoulette reads.
  g.match.readyToAnimateCoins = true;
  show(stakes, true);
  const std::string stake = shortCoinText(g.match.payoutCoins);
  if (myPayoutCoins) myPayoutCoins->text = stake;
  if (oppontentPayoutCoins) oppontentPayoutCoins->text = stake;
  if (centerPayoutCoins) centerPayoutCoins->text = "0";
  for (auto* t : {myPayoutCoins.get(), oppontentPayoutCoins.get()})
    if (t) t->color.a = 1;
  for (auto* c : {myCoinImage.get(), oppontentCoinImage.get()})
    if (c) c->color.a = 1;
  count_ = g.match.payoutCoins;
  invoke("countCoins", 2.0, [this] {
    play(2);
    // Fifty equal whole steps. A stake of 2500 moves 50 from each side per step, so the pot gains
    // 100 a step and ends at 5000, shown as "5k".
    minus_ = count_ / 50;
    current_ = count_;
    centerCurrent_ = 0;
    countStep(0);
  });
}

// Step runs from 0 to 49 and the alpha from 0.98 to 0, so the stakes have faded out at the last
// step.
void ControlAvatars::countStep(int step) {
  current_ -= minus_;
  centerCurrent_ += 2 * minus_;
  CountLabels l = countLabels(count_, current_, centerCurrent_);
  const float alpha = 1.0f - 0.02f * static_cast<float>(step + 1);
  for (auto* t : {myPayoutCoins.get(), oppontentPayoutCoins.get()})
    if (t) {
      t->text = l.stake;
      t->color.a = alpha;
    }
  for (auto* c : {myCoinImage.get(), oppontentCoinImage.get()})
    if (c) c->color.a = alpha;
  if (centerPayoutCoins) centerPayoutCoins->text = l.pot;
  if (step + 1 < 50) {
    // Once nothing is left to count, as with a stake of 0, the remaining steps run at once without
    // the 0.04 s waits.
    if (current_ > 0)
      invoke("countCoins", 0.04, [this, step] { countStep(step + 1); });
    else
      countStep(step + 1);
    return;
  }
  if (centerPayoutCoins) centerPayoutCoins->text = finalPot(centerCurrent_, l.pot);
  invoke("countCoins", 0.2, [this] { startGame(); });
}

// Marks this side ready and sends the cue as "index-time", for example "3-20", which the
// opponent's Ready handler parses. Offline play sends nothing.
void ControlAvatars::startGame() {
  GameSession& g = gm();
  AccountSession* p = manager();
  if (p) p->imReady = true;
  if (!g.match.offlineMode && p) {
    sendMatchEvent<MatchEvent::Ready>(p->matchChannel(),
                                      {std::to_string(g.profile.cueIndex) + "-" + std::to_string(g.profile.cueTime)});
    p->matchChannel().flush();
    p->waitAndStartGame();
  }
  // Comes last because playerDisconnected takes imReady back if the opponent left during the
  // count.
  if (!p || p->room().playerCount() < 2) playerDisconnected();
}

void ControlAvatars::showLongTimeMessage() {
  if (foundPlayer || !gameObject().activeInHierarchy()) return;
  show(longTimeMessage, true);
}

void ControlAvatars::hideLongTimeMessage() { show(longTimeMessage, false); }

void ControlAvatars::playerDisconnected() {
  // Stops the coin count and any earlier timer before cancelGame is scheduled below; in the other
  // order the screen would never close.
  cancelInvoke();
  stopAllRoutines();
  show(stakes, false);
  show(cantPlayNowOppo, true);
  if (AccountSession* p = manager()) {
    p->imReady = false;
    p->leaveRoom();
  }
  invoke("cancelGame", 5.0, [this] { cancelGame(); });
}

void ControlAvatars::cancelGame() {
  show(cantPlayNowOppo, false);
  gameObject().setActive(false);
  if (AccountSession* p = manager()) p->room().setBackgroundTimeout(0);
  accounts::log("Timeout 1");
}

// The search isn't dropped at once: an opponent may be joining, and the 3 s wait lets
// cancelGameInvoke see it.
void ControlAvatars::cancelMatching() {
  setBackButton(false);
  invoke("cancelGameInvoke", 3.0, [this] { cancelGameInvoke(); });
}

void ControlAvatars::cancelGameInvoke() {
  AccountSession* p = manager();
  const int others = p ? static_cast<int>(p->room().otherPlayers().size()) : 0;
  accounts::log("Length: " + std::to_string(others));
  // An opponent found or already in the room wins over the cancel, and the match goes on.
  if (foundPlayer || others > 0) return;
  cancelInvoke("showLongTimeMessage");
  if (p) {
    p->leaveRoom();
    p->room().setBackgroundTimeout(0);
    p->imReady = false;
  }
  gameObject().setActive(false);
  accounts::log("Timeout 2");
}

void ControlAvatars::showMessageBubble(const std::string& text) {
  if (messageBubbleText) messageBubbleText->text = text;
  show(messageBubble, true);
}

void ControlAvatars::hideMessageBubble() { show(messageBubble, false); }

void ControlAvatars::updateMessageBubbleText() {
  // One a second: the count is the seconds left until the daemon gives the opponent up.
  invoke("updateMessageBubbleText", 1.0, [this] {
    GameSession& g = gm();
    waitingOpponentTime -= 1;
    if (!g.match.opponentDisconnected && messageBubbleText)
      messageBubbleText->text =
          StaticStrings::waitingForOpponent + " " + std::to_string(static_cast<int>(waitingOpponentTime));
    // Reschedules itself until the count runs out, the opponent resumes or it disconnects.
    // Starting at 3 it shows 2, 1, 0 and stops.
    if (waitingOpponentTime > 0 && !opponentActive && !g.match.opponentDisconnected) updateMessageBubbleText();
  });
}

// The opponent's screen answers these events by starting or ending its countdown.
void ControlAvatars::onApplicationPause(bool paused) {
  AccountSession* p = manager();
  if (!p || !gameObject().activeInHierarchy()) return;
  if (paused)
    sendMatchEvent<MatchEvent::MatchUpPaused>(p->matchChannel(), {});
  else
    sendMatchEvent<MatchEvent::MatchUpResumed>(p->matchChannel(), {});
  p->matchChannel().flush();
  accounts::log(paused ? "Application pause" : "Application resume");
}

// A missing or empty source is skipped, so the screen also works without sounds.
void ControlAvatars::play(int index) {
  if (index >= 0 && index < static_cast<int>(audioSources.size()))
    if (auto* a = audioSources[static_cast<size_t>(index)].get()) a->play();
}

}  // namespace rl
