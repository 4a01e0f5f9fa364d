// The power bar, the spin panel and the turn clock with its message bubble.
#include "table/TableControls.h"

#include <algorithm>
#include <cmath>

#include "platform/device/Preferences.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"
#include "table/FrameState.h"

namespace rl {

using engine::GameObject;

namespace {
GameSession& gm() { return session(); }
constexpr const char* kHintKey = "YD";

// Covers at most maxDistance of the gap and lands exactly on the target instead of passing it:
// with a gap of 2 and a limit of 0.5, a quarter of the way. The zero-length test keeps the
// division defined.
Vector3 moveTowards(Vector3 from, Vector3 to, float maxDistance) {
  Vector3 d = to - from;
  float len = d.magnitude();
  if (len <= maxDistance || len == 0) return to;
  return from + d * (maxDistance / len);
}

// Gives 0 when no camera serves the layer. A press and the drag after it then both read 0, so the
// slider stays at rest.
float pointerWorldYFor(const engine::Component& c) {
  engine::Engine& e = c.engine();
  engine::Camera* cam = e.cameraForLayer(c.gameObject().layer);
  if (!cam) return 0;
  Vector2 p = e.input().pointerPosition();
  return cam->screenToWorldPoint({p.x, p.y, 0}).y;
}
}  // namespace

// ---- power bar ----

int ShotPowerScript::stepsFor(float cueY, float restY, float endY) {
  // Travel keeps its sign, so a bar that runs downwards still gives a positive fraction: rest 0,
  // end -3 and slider -1.5 make f 0.5, and 0.25 x 50 truncates to 12 steps.
  float travel = endY - restY;
  if (travel == 0) return 0;
  const float f = std::min(std::abs((cueY - restY) / travel), 1.0f);
  // The dead zone is tested on the plain pull, before squaring. A pull of 0.1 passes it, squares
  // to half a step and is lifted to 1 by the clamp, so a pull beyond the dead zone still gives a
  // shot.
  if (static_cast<int>(f * 50.0f) == 0) return 0;
  // Power grows with the square of the pull: a full pull is a break, a quarter pull a gentle
  // positional shot, and the short pulls that fine play needs keep their resolution.
  return std::clamp(static_cast<int>(f * f * 50.0f), 1, 50);
}

float ShotPowerScript::pointerWorldY() const { return pointerWorldYFor(*this); }

// Builds both slide clips around the place the scene gave the bar, then parks the bar off screen.
// The position read here is taken as the shown one, so this must run before the bar has been
// moved.
void ShotPowerScript::ChangeAnimation() {
  engine::Animation* a = anim.get();
  GameObject* m = mainObject.get();
  if (!a || !m) return;
  Vector3 p = m->localPosition;
  shownX_ = p.x;
  hiddenX_ = p.x - 1.6f;  // fully off the screen's edge
  auto slide = [&](const char* name, float from, float to) {
    a->addClip({name,
                0.4f,
                false,
                {{engine::AnimProperty::Position,
                  "",
                  {engine::AnimKey::vec(0, {from, p.y, p.z}), engine::AnimKey::vec(0.4f, {to, p.y, p.z})}}},
                {}});
  };
  slide("MakeVisible", hiddenX_, shownX_);
  slide("ShotPowerAnimation", shownX_, hiddenX_);
  m->localPosition.x = hiddenX_;
}

void ShotPowerScript::slideIn() {
  if (anim) anim->play("MakeVisible");
  if (miniRotaion) miniRotaion->setActive(true);
}

void ShotPowerScript::slideOut() {
  if (anim) anim->play("ShotPowerAnimation");
  if (miniRotaion) miniRotaion->setActive(false);
}

// The clips must exist before slideIn or slideOut plays one by name, and initialPos must be read
// before setIndicatorColor measures the pull from it.
void ShotPowerScript::start() {
  if (!cueScript) cueScript = sceneRef<CueController>();
  ChangeAnimation();
  if (Tips) {
    StartPoint = Tips->localPosition;
    TargetPoint = StartPoint + Vector3{0, -3.3f, 0};
  }
  if (cue) {
    initialPos = cue->position();
    LocalInitialPos = cue->localPosition;
  }
  if (shotColorIndicator) initColor = shotColorIndicator->color;
  setIndicatorColor();
  // The room owner has the opening break, so that side starts with the bar on screen.
  if (gm().match.roomOwner)
    slideIn();
  else
    slideOut();
}

// Brightness follows the slider's distance from rest: 80/255 grey with no pull, and 45/255 more
// for each world unit, so a pull of 3 gives 215/255. Alpha is left alone.
void ShotPowerScript::setIndicatorColor() {
  if (!shotColorIndicator || !cue) return;
  float c = (std::abs(cue->position().y - initialPos.y) * 45 + 80) / 255;
  shotColorIndicator->color = {c, c, c, shotColorIndicator->color.a};
}

// Undoes a pull that led to no shot. initMainCuePos is recorded on press, so without the mouseDown
// test a call before the first press would throw the cue to the default position.
void ShotPowerScript::resetCue() {
  if (!mouseDown) return;
  if (cue) {
    Vector3 p = cue->position();
    cue->setPosition({p.x, initialPos.y, p.z});
  }
  if (cueMain) cueMain->setPosition(initMainCuePos);
  if (shotColorIndicator) shotColorIndicator->color = initColor;
}

// Records the zero points of the drag. The pull is measured from where the finger came down, so
// the slider does not jump to the finger.
void ShotPowerScript::onPointerDown(const engine::PointerEvent&) {
  mouseDown = true;
  deactivateDone = false;
  initYPos = pointerWorldY();
  if (cueMain) initMainCuePos = cueMain->position();
  if (cueMainMoveTo) initMainCouPositionDetector = cueMainMoveTo->position();
  if (GameObject* hand = sceneObjects().ballHand.get()) hand->setActive(false);
  Preferences& prefs = Preferences::device();
  // Using the bar once stores the key on the device, and update hides the hint when it finds that
  // key.
  if (prefs.getString(kHintKey) != kHintKey) {
    prefs.setString(kHintKey, kHintKey);
    (void)prefs.save();
  }
}

void ShotPowerScript::update() {
  CueController* cs = cueScript.get();
  // deactivateDone ends the drag at the moment of release, although mouseDown stays set for
  // another half second.
  if (mouseDown && !deactivateDone && cs && cs->isServer && cue) {
    Vector3 p = cue->position();
    float y = initialPos.y + (pointerWorldY() - initYPos);
    float lowest = posEnd ? posEnd->position().y : initialPos.y - 3;
    // The slider moves between the bar's end and its rest, so pushing above the rest counts as no
    // pull. Pressed at 1 and dragged to -1 with the rest at 0, it stands at -2, and the table's
    // cue draws back by up to 1.
    cue->setPosition({p.x, std::clamp(y, lowest, initialPos.y), p.z});
    float pull = initialPos.y - cue->position().y;
    if (cueMain) {
      cueMain->setPosition(moveTowards(initMainCuePos, initMainCouPositionDetector, 0.5f * pull));
      if (!gm().match.offlineMode) cs->raise<MatchEvent::CuePlace>({cueMain->position()});
    }
    setIndicatorColor();
  }
  // The first-use hint slides down the bar until the bar has been used once.
  if (GameObject* tips = Tips.get()) {
    if (!Preferences::device().hasKey(kHintKey) && tips->activeSelf()) {
      // The hint covers a share of the remaining distance per frame, so it slows down and only
      // creeps up on its target 3.3 below. The restart test at 3.28 lets the loop come round
      // instead of waiting for an arrival.
      if (tips->localPosition.y > StartPoint.y - 3.28f) {
        float f = static_cast<float>(engine().deltaTime()) * 0.8f;
        tips->localPosition = tips->localPosition + (TargetPoint - tips->localPosition) * f;
      } else {
        tips->localPosition = StartPoint;
      }
    } else {
      tips->setActive(false);
    }
  }
}

void ShotPowerScript::onPointerUp(const engine::PointerEvent&, bool) {
  // mouseDown is cleared half a second late, which leaves it set for the resetCue call just below;
  // that call does nothing once it is clear.
  invoke("deactivate", 0.5, [this] { deactivate(); });
  deactivateDone = true;
  CueController* cs = cueScript.get();
  // With the clock stopped, or when this side is not the shooter, the release puts the cue back
  // and plays nothing.
  if (frameOf(gm()).stopTimer || !cs || !cs->isServer) {
    resetCue();
    return;
  }
  float endY = posEnd ? posEnd->position().y : initialPos.y - 3;
  // The power must be read before the slider is put back at rest below, or it would come out as 0.
  // With 0 steps no shot starts and the bar stays out for another pull.
  cs->steps = cue ? stepsFor(cue->position().y, initialPos.y, endY) : 0;
  if (cs->steps >= 1) {
    slideOut();
    cs->shouldShot = true;
    cs->startShoot = true;
    cs->HideAllControllers();
  }
  if (cue) cue->localPosition = LocalInitialPos;
  if (cueMain) cueMain->setPosition(initMainCuePos);
  if (shotColorIndicator) shotColorIndicator->color = initColor;
}

// ---- spin panel ----

Vector3 SpinController::clampToFace(Vector3 p, Vector3 centre) {
  // A point outside the disc is drawn back along its own direction, so the spin keeps its angle:
  // an offset of (3, 4) is 5 long and becomes (0.99, 1.32). A zero offset returns before the
  // division.
  Vector2 d{p.x - centre.x, p.y - centre.y};
  float len = d.magnitude();
  if (len <= 1.65f) return p;
  Vector2 c = d * (1.65f / len);
  return {centre.x + c.x, centre.y + c.y, p.z};
}

// These resting places are the reference for zero spin: resetPositions returns the markers to
// them, and moveMarker measures the spin from initialPosStart.
void SpinController::start() {
  if (circle1) localPosInit = circle1->localPosition;
  if (circle2) initialPosStart = circle2->localPosition;
  if (!cueControllerScript) cueControllerScript = sceneRef<CueController>();
}

// Markers and spin are cleared together, so the panel does not show one spin while the cue applies
// another.
void SpinController::resetPositions() {
  if (circle1) circle1->localPosition = localPosInit;
  if (circle2) circle2->localPosition = initialPosStart;
  if (!cueControllerScript)
    if (GameObject* w = engine().find("WhiteBall")) cueControllerScript = w->getComponent<CueController>();
  if (CueController* c = cueControllerScript.get()) c->trickShotAdd = {};
}

void SpinController::open() {
  CueController* c = cueControllerScript ? cueControllerScript.get() : sceneRef<CueController>().get();
  // Only the shooter, and only before the strike: spin set later would go on no shot, or on
  // the next one unseen.
  if (!c || !c->isServer || c->shotMyTurnDone || c->shouldShot || c->ballsInMovement || !c->acceptsTouches) return;
  // This flag opens the panel to touches: onPointerDown refuses without it, and hideController
  // does nothing without it.
  c->spinShowed = true;
  gameObject().setActive(true);
  if (anim) anim->play("CueSpinFade");
  if (blackRect) blackRect->setActive(true);
  if (anim2) anim2->play("ChangeAlpha");
}

// The spinShowed test makes a second call harmless, so both the lifted finger and the time-out can
// close the panel without replaying the fade. Clearing firstTouchDone makes the next opening
// record its marker positions afresh.
void SpinController::hideController() {
  CueController* c = cueControllerScript.get();
  if (!c || !c->spinShowed) return;
  firstTouchDone = mouseDown = false;
  c->spinShowed = false;
  if (anim) anim->play("CueSpinFadeOut");
  if (anim2) anim2->play("ChangeAlphaBackwards");
  if (blackRect) blackRect->setActive(false);
}

// Moves the picture alone: trickShotAdd is left as it was.
void SpinController::changePositionOpponent(Vector3 pos) {
  if (circle2) circle2->localPosition = pos;
  if (circle1) circle1->localPosition = pos;
}

void SpinController::onPointerDown(const engine::PointerEvent& e) {
  CueController* c = cueControllerScript.get();
  // A face still fading out is closed.
  if (!c || !c->isServer || !c->spinShowed || !circle1 || !circle2) return;
  // The two markers' positions are taken as a pair at the first touch of an opening; moveMarker
  // then carries the large one's displacement over to the small one.
  if (!firstTouchDone) {
    firstTouchDone = true;
    initialPos = circle1->position();
    initialPosCircle2 = circle2->localPosition;
  }
  // The centre is taken once, at the first accepted touch, and kept. On later openings the large
  // marker may already stand off centre, and the limit disc would drift with it.
  if (!fT) {
    fT = true;
    centerStart = circle1->position();
  }
  mouseDown = true;
  // A tap sets the spin where it lands, even one that lifts in the same frame.
  moveMarker(e.screenPosition);
}

// Turns a screen point into a place on the face, moves both markers there and derives the spin
// from the small one. The small marker must move first, since the spin is read from its new
// position: one unit right of rest gives a y offset of -0.05.
void SpinController::moveMarker(Vector2 screen) {
  CueController* c = cueControllerScript.get();
  engine::Camera* cam = engine().cameraForLayer(gameObject().layer);
  if (!c || !cam || !circle1 || !circle2) return;
  Vector3 p = cam->screenToWorldPoint({screen.x, screen.y, 0});
  p.z = circle1->position().z;
  p = clampToFace(p, centerStart);
  circle1->setPosition(p);
  circle2->localPosition = initialPosCircle2 + Vector3{p.x - initialPos.x, p.y - initialPos.y, 0};
  c->raise<MatchEvent::SpinMark>({circle2->localPosition});
  c->trickShotAdd = spinOffset(circle2->localPosition - initialPosStart);
}

void SpinController::update() {
  CueController* c = cueControllerScript.get();
  // Without a held pointer nothing moves here; the lifting position comes with the event in
  // onPointerUp.
  if (!mouseDown || !c || !c->isServer || !engine().input().pointerHeld()) return;
  moveMarker(engine().input().pointerPosition());
}

void SpinController::onPointerUp(const engine::PointerEvent& e, bool) {
  CueController* c = cueControllerScript.get();
  // The finger may have moved since the last frame, so its lifting point is applied before the
  // panel closes. One press therefore sets the spin and closes the face.
  if (mouseDown && c && c->isServer) moveMarker(e.screenPosition);
  mouseDown = false;
  hideController();
}

// ---- clock and bubble ----

float GameControllerScript::turnSeconds(int ring, bool offline, float base, int cueTime, int opponentCueTime) {
  if (offline) return base;
  return base + static_cast<float>(ring == 1 ? cueTime : opponentCueTime);
}

void GameControllerScript::start() {
  GameSession& g = gm();
  audioSources.clear();
  for (auto* a : gameObject().getComponents<engine::AudioSource>()) audioSources.emplace_back(a);
  engine::Engine& e = engine();
  // Both lookups give null for an absent object, and the uses below test for it, so a scene may
  // leave out a name or an avatar. References already set by the scene are kept.
  auto text = [&](const char* name) -> engine::Text* {
    GameObject* o = e.find(name);
    return o ? o->getComponentInChildren<engine::Text>() : nullptr;
  };
  auto image = [&](const char* name) -> engine::Image* {
    GameObject* o = e.find(name);
    return o ? o->getComponent<engine::Image>() : nullptr;
  };
  if (!imageClock1) imageClock1 = image("AvatarClock1");
  if (!imageClock2) imageClock2 = image("AvatarClock2");
  if (!messageBubbleText) messageBubbleText = text("BubbleText");
  if (GameObject* b = e.find("MessageBubble"); b && !messageBubble)
    messageBubble = b->getComponent<engine::Animation>();
  engine::Text* name1 = text("Name1");
  engine::Text* name2 = text("Name2");
  engine::Image* avatar1 = image("Avatar1");
  engine::Image* avatar2 = image("Avatar2");
  if (!g.match.offlineMode) {
    if (name1) name1->text = g.profile.nameMy;
    if (avatar1 && g.profile.avatarMy) avatar1->texture = g.profile.avatarMy;
    if (name2) name2->text = g.match.nameOpponent;
    if (avatar2 && g.match.avatarOpponent) avatar2->texture = g.match.avatarOpponent;
  } else {
    if (name1) name1->text = offlineName1;
    if (name2) name2->text = offlineName2;
    if (avatar2) avatar2->color = Color{1, 0, 0, 1};
  }
  if (g.match.roomOwner) {
    showMessage(StaticStrings::youAreBreaking);
  } else {
    showMessage(g.match.nameOpponent + " " + StaticStrings::opponentIsBreaking);
    currentImage = 2;
  }
}

void GameControllerScript::update() {
  GameSession& g = gm();
  // The ring turns amber, then red, as the turn runs out.
  for (engine::Image* ring : {imageClock1.get(), imageClock2.get()}) {
    if (!ring) continue;
    // Colours are set before the stopped-clock test, so a ring refilled or halted while the clock
    // stands still shows the right one. Exactly 0.5 is already amber and 0.25 red.
    float f = ring->fillAmount;
    ring->color = f > 0.5f    ? Color::rgb255(80, 220, 120)
                  : f > 0.25f ? Color::rgb255(255, 190, 40)
                              : Color::rgb255(240, 60, 50);
  }
  if (frameOf(g).stopTimer) return;
  engine::Image* ring = currentImage == 1 ? imageClock1.get() : imageClock2.get();
  if (!ring) return;
  playerTime =
      turnSeconds(currentImage, g.match.offlineMode, g.match.playerTime, g.profile.cueTime, g.match.opponentCueTime);
  // The fill is the share of the turn left: a 0.5 second frame of a 60 second turn takes 1/120.
  // The floor at 0 is what makes the equality test below reliable.
  ring->fillAmount = std::max(0.0f, ring->fillAmount - static_cast<float>(engine().deltaTime()) / playerTime);
  // The warning starts once per turn, as the flag holds until resetTimers. Online it sounds for
  // the local player's ring alone, offline for both.
  if (ring->fillAmount < 0.25f && !timeSoundsStarted && (currentImage == 1 || g.match.offlineMode)) {
    if (!audioSources.empty() && audioSources[0]) audioSources[0]->play();
    timeSoundsStarted = true;
  }
  if (ring->fillAmount == 0) timeOut(currentImage == 1);
}

// Ends a turn whose ring ran out. Stopping the clock first keeps update from calling this again on
// the next frame, while the ring is still empty.
void GameControllerScript::timeOut(bool localRing) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  CueController* cc = sceneRef<CueController>().get();
  ShotPowerScript* power = shotPowerObject ? shotPowerObject->getComponent<ShotPowerScript>() : nullptr;
  frame.stopTimer = true;
  // Offline the turn passes without a judgement: no shot was played, and a judged miss would
  // speak over the time-out. The hand-over comes last, after its message and with the next
  // player's ball in hand showing.
  auto passOffline = [&] {
    frame.wasFault = true;
    if (cc) cc->timeOutOffline();
  };
  if (localRing) {
    stopSound();
    // The cue goes back before its position is sent, and before deactivate clears mouseDown,
    // without which resetCue would leave the pulled cue where it is.
    if (power) power->resetCue();
    if (!g.match.offlineMode && cc) cc->raise<MatchEvent::TurnPassed>({cc->cue ? cc->cue->position() : Vector3{}});
    if (power) {
      power->deactivate();
      power->resetCue();
    }
    if (cc) {
      if (cc->cueSpinObject)
        if (auto* spin = cc->cueSpinObject->getComponent<SpinController>()) spin->hideController();
      if (cc->whiteBallLimits) cc->whiteBallLimits->setActive(false);
    }
    if (GameObject* hand = sceneObjects().ballHand.get()) hand->setActive(false);
    showMessage("You " + StaticStrings::runOutOfTime);
    if (g.match.offlineMode)
      passOffline();
    else if (cc)
      cc->setOpponentTurn();
    return;
  }
  // Online, the opponent's time-out is only announced in this branch; the turn is not handed over
  // here.
  if (!g.match.offlineMode) {
    showMessage(g.match.nameOpponent + " " + StaticStrings::runOutOfTime);
  } else {
    showMessage("You " + StaticStrings::runOutOfTime);
    passOffline();
  }
}

// Starts a turn for the given ring. currentImage must be set before the message, because showNow
// picks the bubble's side from it, and the clock is released last, when both rings are full again.
void GameControllerScript::resetTimers(int currentTimer, bool showMessageBool) {
  GameSession& g = gm();
  stopSound();
  timeSoundsStarted = false;
  if (imageClock1) imageClock1->fillAmount = 1;
  if (imageClock2) imageClock2->fillAmount = 1;
  currentImage = currentTimer;
  if (!g.match.offlineMode) {
    if (currentTimer == 1 && showMessageBool) showMessage("It's your turn");
  } else if (showMessageBool) {
    showMessage((currentTimer == 2 ? offlineName2 : offlineName1) + " turn");
  }
  frameOf(g).stopTimer = false;
}

void GameControllerScript::stopSound() {
  if (!audioSources.empty() && audioSources[0]) audioSources[0]->stop();
}

void GameControllerScript::showMessage(const std::string& text) {
  double now = engine().time();
  double gap = now - messageTime;
  // The slot is booked at once, so a third message waits behind the second, not beside it.
  // A messageTime of 0 means none was shown yet, even on a table opened early in a session.
  double wait = messageTime > 0 && gap <= 6.0 ? 6.0 - gap : 0.0;
  // The opponent's absence cannot wait its turn, its count runs from now; what waited would
  // only speak over it.
  if (text.rfind(StaticStrings::waitingForOpponent, 0) == 0) {
    cancelInvoke("showMessage");
    wait = 0;
  }
  messageTime = now + wait;
  if (wait > 0)
    invoke("showMessage", wait, [this, text] { showNow(text); });
  else
    showNow(text);
}

void GameControllerScript::showNow(const std::string& text) {
  if (messageBubbleText) messageBubbleText->text = text;
  if (messageBubble) {
    // The bubble speaks from the side of the player whose turn it is.
    engine::GameObject& b = messageBubble->gameObject();
    const BubbleFrame& f = currentImage == 1 ? bubbleFrame1 : bubbleFrame2;
    b.localPosition.x = f.x;
    if (auto* img = b.getComponent<engine::Image>()) {
      img->size = {f.width, f.height};
      if (f.picture) img->texture = f.picture;
    }
    if (messageBubbleText) {
      messageBubbleText->fontSize = f.fontSize;
      // The text wraps 0.3 short of the bubble's width, so a bubble of 6.2 wraps at 5.9.
      messageBubbleText->wrapWidth = f.width - 0.3f;
    }
    b.setActive(true);
    messageBubble->play("ShowBubble");
  }
  // The waiting message stays up, so its hiding is cancelled. If a countdown is already running it
  // goes on from the renewed time, since a second routine would take off two seconds for each one
  // that passes.
  if (text.find(StaticStrings::waitingForOpponent) != std::string::npos) {
    waitingOpponentTime = StaticStrings::roomDisconnectTimeout;
    cancelInvoke("hideBubble");
    if (!counting_) startRoutine(countdown());
  } else {
    // Five seconds fall within the six-second slot that showMessage books, so the bubble is sent
    // away before a queued message appears.
    invoke("hideBubble", 5.0, [this] { hideBubble(); });
  }
}

void GameControllerScript::hideBubble() {
  if (messageBubble) messageBubble->play("HideBubble");
}

void GameControllerScript::dropMessages() {
  cancelInvoke("showMessage");
  cancelInvoke("hideBubble");
  // Nothing is left to read, so the next message need not wait behind this one.
  messageTime = 0;
  // The hide animation starts from full size: an already hidden bubble would flash.
  if (messageBubble && messageBubble->gameObject().localScale.x > 0) hideBubble();
}

// Rewrites the bubble with the seconds left until time runs out, the opponent is active again or
// is given up. It waits before its first test, so it lasts at least a second, and clearing
// counting_ at the end lets showNow start a new one.
engine::Routine GameControllerScript::countdown() {
  counting_ = true;
  GameSession& g = gm();
  do {
    // One a second: the count is the seconds left until the daemon gives the opponent up.
    co_await engine::WaitForSeconds{1.0};
    waitingOpponentTime -= 1;
    // A notice that the opponent has left must not be overwritten by the count.
    if (!g.match.opponentDisconnected && messageBubbleText &&
        messageBubbleText->text.find("disconnected from room") == std::string::npos)
      messageBubbleText->text =
          StaticStrings::waitingForOpponent + " " + std::to_string(static_cast<int>(waitingOpponentTime));
  } while (waitingOpponentTime > 0 && !g.match.opponentActive && !g.match.opponentDisconnected);
  counting_ = false;
}

}  // namespace rl
