// The turn cycle: table start, aiming, the strike, the replay and the hand-overs.
#include "table/CueController.h"

#include <cmath>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "rules/RackLayout.h"
#include "rules/ShotJudge.h"
#include "state/CoinText.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/BallBodies.h"
#include "table/FrameState.h"
#include "table/TableControls.h"
#include "table/TableDisplays.h"

namespace rl {

using engine::GameObject;
using engine::Routine;
using engine::WaitForSeconds;

namespace {
GameSession& gm() { return session(); }
rigidbody::Rigidbody* bodyOf(const engine::Ref<GameObject>& g) {
  return g ? g->getComponent<rigidbody::Rigidbody>() : nullptr;
}
void setRenderersOn(GameObject* g, bool on) {
  for (auto* r : g->getComponents<engine::Renderer>()) r->setEnabled(on);
  for (GameObject* c : g->children()) setRenderersOn(c, on);
}
// The cue's pictures hang below it (the stick), so showing it reaches its children.
void setRendererOn(const engine::Ref<GameObject>& g, bool on) {
  if (g) setRenderersOn(g.get(), on);
}
void setActive(const engine::Ref<GameObject>& g, bool on) {
  if (g) g->setActive(on);
}
}  // namespace

Vector3 CueController::cueBallPosition() const { return gameObject().position(); }

GameControllerScript* CueController::clock() const { return sceneRef<GameControllerScript>().get(); }

// Sends nothing offline. channelLife_ is tested before channel is used, so a channel that has gone
// away is not called.
void CueController::raiseValue(uint8_t code, const MatchValue& content) {
  if (gm().match.offlineMode || !channel || channelLife_.expired()) return;
  channel->raiseEvent(code, content);
}

// The handler captures this, so the subscription must not outlive the controller; onDestroy
// removes it through removeOnEventCall.
void CueController::awake() {
  bindEvents();
  if (channel) channelLife_ = channel->lifetime();
  if (channel)
    subscription_ =
        channel->subscribe([this](uint8_t code, const MatchValue& c, int sender) { OnEvent(code, c, sender); });
}

void CueController::removeOnEventCall() {
  if (channel && subscription_ && !channelLife_.expired()) channel->unsubscribe(subscription_);
  // Zero stands for no subscription, so calling this twice unsubscribes once.
  subscription_ = 0;
}

void CueController::onDestroy() { removeOnEventCall(); }

void CueController::start() {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  SceneObjects& objects = sceneObjects();
  changeCueImage(g.match.roomOwner ? g.profile.cueIndex : g.match.opponentCueIndex);
  if (g.match.offlineMode) setActive(chatButton, false);
  // Online the daemon takes the stakes into escrow as the frame starts and pays the winner.
  objects.audioSources.clear();
  if (audioController)
    for (auto* a : audioController->getComponents<engine::AudioSource>()) objects.audioSources.emplace_back(a);
  audioSources.clear();
  for (auto* a : gameObject().getComponents<engine::AudioSource>()) audioSources.emplace_back(a);
  // Cleared before play, since the turn code holds back the controls and the clock while either
  // flag is set.
  g.match.iWon = g.match.iLost = false;
  setPrizeText();

  engine::Engine& e = engine();
  if (GameObject* o = e.find("PottedBalls")) pottedBallsDisplay = o->getComponent<PottedBallsDisplay>();
  if (GameObject* o = e.find("Circle")) circle = o;
  if (GameObject* o = e.find("TargetLine")) targetLine = o;
  if (GameObject* o = e.find("TargetLine/Line")) lineRenderer = o->getComponent<engine::LineRenderer>();
  if (GameObject* o = e.find("TargetLine/Line2")) lineRenderer2 = o->getComponent<engine::LineRenderer>();
  if (GameObject* o = e.find("TargetLine/Line3")) lineRenderer3 = o->getComponent<engine::LineRenderer>();

  objects.ballHand = ballHand;
  // The balls find this controller through sceneRef. Until it is set, LockZPosition::isShooter
  // answers true for them.
  sceneRef<CueController>() = this;
  if (gameControllerObject)
    sceneRef<GameControllerScript>() = gameControllerObject->getComponent<GameControllerScript>();
  if (ShotPowerInd) ShotPowerIndicator = ShotPowerInd->getComponent<ShotPowerScript>();

  // The tables get harder by number: table 2 asks for a called pocket on the black, table 4 and up
  // on every turn, and from table 7 the second and third guide lines are switched off.
  frame.showTargetLines = g.match.tableNumber < 7;
  frame.callPocketBlack = g.match.tableNumber > 1;
  frame.callPocketAll = g.match.tableNumber > 3;
  if (!frame.showTargetLines) {
    if (lineRenderer2) lineRenderer2->setEnabled(false);
    if (lineRenderer3) lineRenderer3->setEnabled(false);
  }

  myRigidbody = gameObject().getComponent<rigidbody::Rigidbody>();
  if (myRigidbody) radius = myRigidbody->radius * gameObject().lossyScale().x;
  if (cue) {
    Vector3 p = cue->position();
    cue->setPosition({cueBallPosition().x, cueBallPosition().y, p.z});
  }

  // The room owner opens the frame with the cue ball in hand; the other device starts as the
  // watcher.
  isServer = false;
  if (g.match.roomOwner) {
    setActive(ballHand, true);
    frame.hasCueInHand = true;
    opponentBallsStoped = true;
    isServer = true;
    playTableSound(0);
  }
  playTableSound(1);
  canCount = false;
}

void CueController::update() {
  // Tried every frame, but the flag lets only one cueRotation run at a time.
  if (!spinShowed && canCheckAnotherCueRotation) startRoutine(cueRotation());
  if (!isServer) drawTargetLines();
  engine::Input& in = engine().input();
  // A touch that lands on the spin panel is the panel's, also once the panel closes under it.
  if (in.pointerDown() && acceptsTouches && !spinShowed) {
    steps = 0;
    displayTouched = true;
    isFirstTouch = true;
    touchMousePos = {};
  }
  if (in.pointerUp()) {
    displayTouched = false;
    canRun = true;
  }
  if (!acceptsTouches) displayTouched = false;
}

// The correction and the replay go before a possible strike, so a new shot is first examined on
// the step after it. strike clears shouldShot, which keeps one release from striking twice.
void CueController::fixedUpdate() {
  firstContactCorrection();
  replayStep();
  GameSession& g = gm();
  if (g.match.opponentActive && !frameOf(g).stopTimer && shouldShot && steps > 0 && isServer) {
    strike();
    if (GameControllerScript* c = clock()) c->dropMessages();
  }
}

// Reads the drag, waits briefly, then applies the turn to the rotation read before the wait. Each
// way out must set canCheckAnotherCueRotation back to true, or update would never start the
// routine again and the cue would stop turning.
Routine CueController::cueRotation() {
  canCheckAnotherCueRotation = false;
  if (movingWhiteBall || ballsInMovement || !isServer || !cue) {
    canCheckAnotherCueRotation = true;
    co_return;
  }
  float ang = 0;
  const Quaternion initRot = cue->rotation();
  const bool pressingPower = ShotPowerIndicator && ShotPowerIndicator->mouseDown;
  // The first pass of a touch only clears isFirstTouch, so putting a finger down does not itself
  // swing the cue. Setting the power also leaves the aim alone.
  if (pressingPower || !displayTouched || isFirstTouch) {
    isFirstTouch = false;
  } else if (engine::Camera* cam = engine().mainCamera()) {
    engine::Input& in = engine().input();
    Vector2 d = in.pointerDelta();
    Vector3 p = cam->screenToWorldPoint({in.pointerPosition().x, in.pointerPosition().y, 0});
    Vector3 ball = cueBallPosition();
    // A drag around the ball turns the cue the way the finger goes, wherever it is.
    if (std::abs(d.x) > std::abs(d.y))
      ang = p.y > ball.y ? -d.x : d.x;
    else
      ang = p.x < ball.x ? -d.y : d.y;
    float dist = (Vector2{touchMousePos.x, touchMousePos.y} - Vector2{p.x, p.y}).magnitude();
    // The factor grows with the distance moved since the last pass: 0.1 units gives 30 x 0.05 =
    // 1.5, tiny moves bottom out at 0.075, and from 0.4 units on it stays at 6.
    ang *= std::min(std::max(300 * dist, 1.5f) * 0.05f, 6.0f);
    touchMousePos = p;
  }
  co_await WaitForSeconds{0.01};
  if (IsMiniRotaion) ang *= 0.1f;
  // Tested again after the wait, because the finger may have lifted meanwhile. The aim is sent
  // only when the angle changed, which spares the channel idle repeats.
  if (displayTouched && cue) {
    Quaternion rot = Quaternion::eulerZ(initRot.eulerZ() + ang);
    cue->setRotation(rot);
    if (isServer && ang != 0) raise<MatchEvent::Aim>({rot});
  }
  canCheckAnotherCueRotation = true;
  drawTargetLines();
}

// Turns steps and the cue's direction into a force on the cue ball, predicts the first contact for
// firstContactCorrection, and tells the other side. The prediction has to be made while the balls
// still stand as the player saw them, before the force is added.
void CueController::strike() {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  if (!cueBallInPlay()) {
    // A body out of play keeps what it is given without moving, and the watcher would replay
    // it rolling for ever: nothing is struck, and the ball comes back in hand for this turn.
    shouldShot = false;
    steps = 0;
    returnCueBall(true);
    ShowAllControllers();
    return;
  }
  shotMyTurnDone = true;
  restReported = false;
  struckAt = engine().time();
  // The cap is set before the force, so that the spin from an off-centre hit is not cut by a lower
  // limit.
  for (auto& b : sceneObjects().balls)
    if (auto* rb = bodyOf(b)) rb->setMaxAngularVelocity(kBallSpinCap);
  opponentBallsStoped = false;
  if (!myRigidbody || !posDetector) return;
  myRigidbody->setVelocity({});
  Vector3 ball = cueBallPosition();
  // The shot runs from posDetector through the ball's centre, with the height difference dropped
  // so that the force stays in the cloth's plane.
  Vector3 u = (ball - posDetector->position()).normalized();
  u.z = 0;
  // The marker's side offset is across the shot, whichever way the cue points (aiming +x
  // takes it as it is).
  const Vector3 tip{trickShotAdd.x * u.x - trickShotAdd.y * u.y, trickShotAdd.x * u.y + trickShotAdd.y * u.x,
                    trickShotAdd.z};
  // Aiming along +y, an offset of (x, y) becomes (-y, x). Adding the force at this point and not
  // at the centre is what gives the ball spin.
  Vector3 c = ball + tip;
  // With cuePower 0, 100 steps give 100 x 0.031 = 3.1; each further point of cuePower adds 0.001
  // per step.
  Vector3 force = u * (static_cast<float>(steps) * (0.03f + 0.001f * static_cast<float>(g.profile.cuePower + 1)));
  // Only a strike made before ballsStruck is set, the break, gets the extra strength.
  if (!frame.ballsStruck) force = force * rack::kBreakStrength;
  // The first-contact correction follows the strike's own line, from what the strike event
  // carries, so that a judge given only that event corrects the shot alike.
  const Vector3 line = force.normalized();
  std::optional<Vector3> contact;
  if (rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine()))
    contact = rules::firstContactPoint(w->world(), ball, line, frame.playersHaveTypes, frame.ownSolids);
  // With no predicted contact the correction stays off and the shot is left to the simulation
  // alone.
  ballCollideFirst = contact.has_value();
  if (ballCollideFirst) myRigidbody->setLayer(rules::kArmedCueBallLayer);
  initShotPos = ball;
  circleShotPos = contact.value_or(ball);
  shotDirection = line;
  if (!audioSources.empty() && audioSources.back()) {
    audioSources.back()->setVolume((std::abs(force.x) + std::abs(force.y) + std::abs(force.z)) / 1.8f);
    audioSources.back()->play();
  }
  if (GameControllerScript* c2 = clock()) c2->stopSound();
  // The last hook before the force, when the cue ball has been stopped but not yet struck.
  if (beforeStrike) beforeStrike();
  myRigidbody->addForceAtPosition(force, c);
  ballsInMovement = true;
  frame.hasCueInHand = false;
  // The force and the point it acts on are sent as they were used here, so a receiver need not
  // know the cue's power or the spin offset.
  raise<MatchEvent::Strike>({force, c});
  if (struck) struck({force, c});
  setActive(targetLine, false);
  // Besides halting the clock, this keeps fixedUpdate from striking again until a hand-over resets
  // it.
  frame.stopTimer = true;
  shouldShot = false;
  dataSent = true;
}

// Sweeps the ball's sphere from where the shot began to where it is now. Once that path meets
// another body, the ball is put back at the contact point strike predicted, so the first hit does
// not depend on where a physics step happened to end. Changing the layer afterwards makes this
// happen once per shot.
void CueController::firstContactCorrection() {
  if (!ballCollideFirst || !myRigidbody || gameObject().layer != 11) return;
  // A shot that rests without the correction would leave it armed, and the cue ball placed in
  // hand next would be sent back to that shot's contact point.
  if (!ballsInMovement) {
    myRigidbody->setLayer(8);
    return;
  }
  rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine());
  if (!w) return;
  Vector3 now = cueBallPosition();
  float travelled = Vector3::distance(initShotPos, now);
  // Before the ball has moved there is no path to sweep.
  if (travelled <= 0) return;
  auto hit = w->sphereCast(firstContactCast_, initShotPos, shotDirection, radius, travelled, layerMask, true);
  // The ball's own collider and the pocket triggers do not count as a first contact.
  if (hit && hit->tag != gameObject().tag && !hit->isTrigger) {
    // The height is kept from the moving ball; only x and y come from the prediction.
    myRigidbody->setPosition({circleShotPos.x, circleShotPos.y, now.z});
    myRigidbody->setLayer(8);
  }
}

// Plays the other player's shot on the watching device from the queued snapshots. The first step
// only makes the sound of the cue, and the snapshots start on later steps.
void CueController::replayStep() {
  if (!startMovement) return;
  if (!firstShotDone) {
    firstShotDone = true;
    const Vector3& f = multiFirstShotPower;
    if (!audioSources.empty() && audioSources.back()) {
      audioSources.back()->setVolume((std::abs(f.x) + std::abs(f.y) + std::abs(f.z)) / 1.8f);
      audioSources.back()->play();
    }
    if (GameControllerScript* c = clock()) c->stopSound();
    return;
  }
  // While canCount is set the counter runs 0 to 15 and wraps, so one snapshot is taken every 16
  // physics steps. An empty queue at that moment ends the replay.
  if (fixedCounter == 1) {
    if (multiplayerDataArray.empty()) {
      startMovement = false;
    } else {
      Snapshot s = multiplayerDataArray.pop();
      // The snapshot is taken off the queue even on the shooter's device, but its own balls are
      // not overwritten.
      if (!isServer) applySnapshot(s);
    }
  }
  if (canCount) fixedCounter = fixedCounter >= 15 ? 0 : fixedCounter + 1;
}

// Each ball has three vectors in a row: position, velocity, spin. Ball 2 reads entries 6, 7 and 8,
// and a snapshot that ends partway through a ball stops the loop before it.
void CueController::applySnapshot(const Snapshot& s) {
  auto& balls = sceneObjects().balls;
  for (size_t i = 0; i < balls.size() && 3 * i + 2 < s.size(); ++i) {
    auto* rb = bodyOf(balls[i]);
    if (!rb) continue;
    // This must precede the setters below: a restored ball needs its body switched on again, and a
    // fresh drop sets a velocity of its own that the streamed one should replace.
    if (auto* l = balls[i]->getComponent<LockZPosition>())
      l->followShooter(LockZPosition::inPlay(s[3 * i], s[3 * i + 1]));
    rb->setVelocity(s[3 * i + 1]);
    rb->setAngularVelocity(s[3 * i + 2]);
    rb->setPosition(s[3 * i]);
  }
}

// The panel's marker and the stored offset are reset together, so the next strike matches what the
// panel shows.
void CueController::resetSpin() {
  if (cueSpinObject)
    if (auto* spin = cueSpinObject->getComponent<SpinController>()) spin->resetPositions();
  trickShotAdd = {};
}

// Wipes what the last shot left behind. Call it only once those facts have been used;
// handOverOffline reads wasFault first.
void CueController::clearTurnFacts() {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.noTypesPottedSolid = frame.noTypesPottedStriped = frame.firstBallTouched = frame.wasFault = frame.validPot =
      false;
  frame.ballTouchedBand = 0;
}

// Gives this device the turn. When a pocket must be called, the controls stay hidden and the
// routine polls every 0.2 seconds until calledPocket is set, so the cue cannot appear before the
// call is made.
Routine CueController::myTurn(bool showTurnMessage) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  playTableSound(0);
  changeCueImage(g.profile.cueIndex);
  hidePocketButtons();
  if (GameControllerScript* c = clock()) c->resetTimers(1, showTurnMessage);
  resetSpin();
  clearTurnFacts();
  ballsInMovement = false;
  canShowControllers = true;
  isServer = true;
  hideCalledPockets();
  frame.calledPocket = true;
  auto mustCall = [&] {
    frame.calledPocket = false;
    canShowControllers = false;
    callPocket();
  };
  if (frame.callPocketAll) mustCall();
  // Where only the black is called, the call is due once the player's own group is down.
  if (frame.callPocketBlack && rules::groupComplete(g)) mustCall();
  while (!frame.calledPocket) co_await WaitForSeconds{0.2};
  canShowControllers = true;
  // The frame may have been decided during the wait, in which case no controls are brought back.
  if (!g.match.iWon && !g.match.iLost) {
    invoke("ShowAllControllers", 0.25, [this] { ShowAllControllers(); });
    if (ShotPowerIndicator) ShotPowerIndicator->slideIn();
  }
}

void CueController::setMyTurn(bool showTurnMessage) {
  // No replay of the other's shot is left to report on.
  opponentShotStart = false;
  opponentStruckAt = -1;
  // Before the routine: it would not go on under a switched-off cue ball.
  returnCueBall(true);
  startRoutine(myTurn(showTurnMessage));
}

// Makes this device the watcher. Emptying the queue and clearing startMovement keep leftovers of
// an earlier shot from being replayed as part of the next one.
void CueController::setOpponentTurn() {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  returnCueBall(false);  // where the other device's hand picks it up
  // The other's shot to come is a new one; whatever this side still had to report is settled.
  opponentShotStart = false;
  opponentStruckAt = -1;
  int last = static_cast<int>(cueTextures.size()) - 1;
  // An index beyond the pictures held here falls back to the last one: with 4 textures, 9 becomes
  // 3. With none loaded it becomes 0, which changeCueImage ignores.
  changeCueImage(std::min(g.match.opponentCueIndex, std::max(last, 0)));
  hidePocketButtons();
  canShowControllers = true;
  hideCalledPockets();
  frame.noTypesPottedSolid = frame.noTypesPottedStriped = false;
  resetSpin();
  ballsInMovement = false;
  setRendererOn(cue, true);
  invoke("ShowAllControllers", 0.25, [this] { ShowAllControllers(); });
  isServer = false;
  multiplayerDataArray.clear();
  startMovement = false;
  if (ShotPowerIndicator) ShotPowerIndicator->slideOut();
  if (GameControllerScript* c = clock()) c->resetTimers(2, false);
  frame.stopTimer = false;
}

// checkShot goes first, because the hand-over reads the fault and win flags and then clears the
// facts of the shot.
void CueController::setTurnOffline(bool showTurnMessage) {
  checkShot();
  handOverOffline(showTurnMessage);
}

// Running out of time counts as a fault, which is what makes handOverOffline change players; there
// is no shot to check.
void CueController::timeOutOffline() {
  frameOf(gm()).wasFault = true;
  handOverOffline(true);
}

float CueController::shotSeconds(bool mine) const {
  const GameSession& g = gm();
  return GameControllerScript::turnSeconds(mine ? 1 : 2, g.match.offlineMode, g.match.playerTime, g.profile.cueTime,
                                           g.match.opponentCueTime);
}

// Puts the strike's flags back as if no shot were under way, then passes the turn: directly
// between the two players offline, or by an event to the other device online.
void CueController::shotTimedOut() {
  GameSession& g = gm();
  struckAt = -1;
  ballsInMovement = false;
  canRun = false;
  dataSent = false;
  shotMyTurnDone = false;
  if (GameControllerScript* c = clock()) c->showMessage("You " + StaticStrings::runOutOfTime);
  if (g.match.offlineMode) {
    timeOutOffline();
    return;
  }
  raise<MatchEvent::TurnPassed>({cue ? cue->position() : Vector3{}});
  setOpponentTurn();
}

// Both players share this device, so isServer stays true and only offlinePlayerTurn and ownSolids
// change. Without a fault the same player goes on with a fresh clock; with one, the other player
// gets the table and the cue ball in hand.
void CueController::handOverOffline(bool showTurnMessage) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  // However the shot or the turn ended, a cue ball that left play is a foul and comes back in
  // the next player's hand.
  if (!g.match.iWon && !g.match.iLost && returnCueBall(true)) frame.wasFault = true;
  playTableSound(0);
  hidePocketButtons();
  GameControllerScript* c = clock();
  if (!frame.wasFault) {
    if (!g.match.iWon && !g.match.iLost && c) c->resetTimers(frame.offlinePlayerTurn, false);
  } else {
    if (!frame.faultMessage.empty() && c) c->showMessage(frame.faultMessage);
    if (frame.offlinePlayerTurn == 1) {
      // Only player 1's group is stored and player 2 has the opposite: if player 1 owns solids,
      // ownSolids turns false here.
      frame.ownSolids = !frame.offlinePlayer1OwnSolid;
      frame.offlinePlayerTurn = 2;
    } else {
      frame.ownSolids = frame.offlinePlayer1OwnSolid;
      frame.offlinePlayerTurn = 1;
    }
    if (!g.match.iWon && !g.match.iLost) {
      if (c) c->resetTimers(frame.offlinePlayerTurn, showTurnMessage);
      if (ballHand) {
        ballHand->setActive(true);
        Vector3 b = cueBallPosition();
        ballHand->setPosition({b.x, b.y, ballHand->position().z});
      }
      frame.hasCueInHand = true;
    }
  }
  // Cleared only now, since the branches above needed wasFault and faultMessage.
  resetSpin();
  clearTurnFacts();
  frame.faultMessage.clear();
  ballsInMovement = false;
  canShowControllers = true;
  isServer = true;
  hideCalledPockets();
  frame.calledPocket = true;
  if (!g.match.iWon && !g.match.iLost) {
    invoke("ShowAllControllers", 0.25, [this] { ShowAllControllers(); });
    if (ShotPowerIndicator) ShotPowerIndicator->slideIn();
  }
}

// Usually runs from a delayed call, so it asks canShowControllers again: a pocket call may have
// begun since it was booked.
void CueController::ShowAllControllers() {
  if (!canShowControllers) return;
  setActive(targetLine, true);
  // The cue is brought to balls[0] at each showing, keeping its own depth so that it is still
  // drawn at the same layer.
  if (cue && !sceneObjects().balls.empty() && sceneObjects().balls[0]) {
    Vector3 b = sceneObjects().balls[0]->position();
    cue->setPosition({b.x, b.y, cue->position().z});
  }
  setRendererOn(cue, true);
}

void CueController::HideAllControllers() {
  setActive(targetLine, false);
  setRendererOn(cue, false);
}

// An index outside the loaded pictures leaves the cue looking as it did.
void CueController::changeCueImage(int index) {
  if (!cue || index < 0 || index >= static_cast<int>(cueTextures.size())) return;
  if (auto* img = cue->getComponentInChildren<engine::Image>()) img->texture = cueTextures[static_cast<size_t>(index)];
}

void CueController::setPrizeText() {
  if (prizeText) prizeText->text = rl::prizeText(gm().match.payoutCoins, gm().match.offlineMode);
}

// A sound that is not there is skipped, so a table without its audio objects still plays.
void CueController::playTableSound(int index) {
  auto& a = sceneObjects().audioSources;
  if (index >= 0 && index < static_cast<int>(a.size()) && a[static_cast<size_t>(index)])
    a[static_cast<size_t>(index)]->play();
}

void CueController::onApplicationPause(bool paused) {
  if (paused)
    raise<MatchEvent::TablePaused>({});
  else
    raise<MatchEvent::TableResumed>({});
  // Flushed at once, because a paused app may get no further frame in which to send the event.
  if (channel) channel->flush();
}

}  // namespace rl
