/*
 * Records each shot and later replays it with a separate set of pictures. While nothing is being
 * watched, update() keeps copying the aimed cue and guide into aim_. beginShot() moves that copy
 * to shotAim_, notes how each ball looked and starts the recorder, and endShot() closes the
 * recording and publishes the starts. watch() builds a playback from the last recording, hides the
 * live layers and leads update() through Address, Stroke, Run and Hold, with stepReplay()
 * advancing the copied world and placeBalls() drawing it. finish() undoes what watch() changed, so
 * every way out of a replay has to go through it.
 */
#include "table/ShotReplay.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Image.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "platform/rigidbody/Rigidbody.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/BallBodies.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/SpawnBallsScript.h"

namespace rl {

using engine::GameObject;

namespace {
GameSession& gm() { return session(); }
// Touches the object only when its state really changes, so refreshControls() can run every frame
// at no cost. An empty reference is ignored.
void setActive(const engine::Ref<GameObject>& g, bool on) {
  if (g && g->activeSelf() != on) g->setActive(on);
}
// An object can be active and still unseen with its renderers switched off, so visibility is
// tested with this as well as activeInHierarchy(). One enabled renderer is enough.
bool renderersOn(const GameObject& g) {
  for (const auto& c : g.components())
    if (auto* r = dynamic_cast<const engine::Renderer*>(c.get()); r && r->enabled()) return true;
  return false;
}
}  // namespace

// Null when the engine has no physics world; callers check for it before they use the recorder.
physics::World* ShotReplay::liveWorld() const {
  rigidbody::PhysicsWorld* w = rigidbody::PhysicsWorld::of(engine());
  return w ? &w->world() : nullptr;
}

void ShotReplay::awake() {
  // Only a weak hold on the channel's lifetime: it lets onDestroy() tell whether the raw channel
  // pointer may still be used.
  if (channel) channelLife_ = channel->lifetime();
  // The other device's strike starts its shot here (when the table takes it); its hand-over
  // ends it.
  auto watcher = [this] {
    // Looked up at each event, not once here, because isServer is a state of the table that can
    // differ from one shot to the next.
    CueController* c = table.get();
    return c && !c->isServer;
  };
  events_.on<MatchEvent::Strike>([this, watcher](const match::Strike& p, int) {
    // A strike with a fault in its impulse or point starts no recording.
    if (!watcher() || peer::strikeFault({p.impulse, p.at})) return;
    beginShot();
    // Set after beginShot(), which clears it. Left false, update() would end the recording as soon
    // as the local balls rest instead of waiting for the hand-over.
    watcherShot_ = true;
  });
  // Either turn event ends the recording, but only one begun by the other side's strike.
  auto handOver = [this, watcher](const match::Place&, int) {
    if (watcher() && watcherShot_) endShot();
  };
  events_.on<MatchEvent::TurnKept>(handOver);
  events_.on<MatchEvent::TurnPassed>(handOver);
  if (channel)
    subscription_ = channel->subscribe(
        [this](uint8_t code, const MatchValue& content, int sender) { events_.dispatch(code, content, sender); });
  for (auto& b : balls) setActive(b, false);
  for (auto& b : shadows) setActive(b, false);
  showAim(false);
  setActive(shield, false);
  setActive(banner, false);
  refreshControls();
}

// The channel is told to forget the handler, which captures this, but only while the channel still
// exists. A recording under way is cancelled, since nobody is left to end it.
void ShotReplay::onDestroy() {
  if (channel && subscription_ && !channelLife_.expired()) channel->unsubscribe(subscription_);
  subscription_ = 0;
  if (physics::World* w = liveWorld()) recorder_.cancel(*w);
}

void ShotReplay::beginShot() {
  if (watching()) stop();
  physics::World* w = liveWorld();
  if (!w) return;
  watcherShot_ = false;
  // The aim is moved out and aim_ emptied. captureAim() leaves the old picture alone while the
  // guide is hidden, so without the reset a shot struck with no guide would replay with the cue of
  // the one before.
  shotAim_ = aim_;
  aim_ = {};
  shotStarts_.clear();
  // An entry is pushed even for a missing ball, so index i means the same rack place here, in
  // balls and in rotations_.
  for (const auto& ref : sceneObjects().balls) {
    BallStart s;
    if (GameObject* b = ref.get()) {
      s.shown = b->activeInHierarchy() && renderersOn(*b);
      if (auto* l = b->getComponent<LockZPosition>()) s.shadow = s.shown && l->ballActive;
      s.rotation = b->rotation();
      if (auto* rb = b->getComponent<rigidbody::Rigidbody>(); rb && rb->attached()) {
        s.body = rb->id();
        // The id alone can't say that there is no body, as its default 0 may be a real one.
        s.hasBody = true;
      }
    }
    shotStarts_.push_back(s);
  }
  // Begun last, once the starts are read, and before the caller applies the impulse, so the strike
  // itself falls inside the recording.
  recorder_.begin(*w);
}

void ShotReplay::endShot() {
  physics::World* w = liveWorld();
  // Without a running recording this does nothing, so a hand-over that comes late changes nothing.
  if (!w || !recorder_.recording()) return;
  recorder_.end(*w);
  // Published only now, together with the finished recording. Until then starts_ still belongs to
  // the previous shot.
  starts_ = shotStarts_;
  watcherShot_ = false;
}

// Refuses while a shot is being recorded, the frame is decided, or the table is busy with a
// strike, moving balls or the cue ball in hand. Offline that is enough; online the player must
// also be the one not to act, with no shot of the opponent's starting.
bool ShotReplay::canWatch() const {
  auto shot = recorder_.last();
  CueController* c = table.get();
  if (!shot || !shot->replayable() || recorder_.recording() || !c) return false;
  GameSession& g = gm();
  if (g.match.iWon || g.match.iLost || c->resultShown) return false;
  if (c->ballsInMovement || c->shouldShot || c->dataSent || c->movingWhiteBall) return false;
  if (g.match.offlineMode) return true;
  return !c->isServer && !c->opponentShotStart && !c->startMovement;
}

// Runs every frame outside a replay, because at the strike itself the cue and guide may already be
// changing. If the guide or the stick is hidden it returns early and keeps the last picture seen.
void ShotReplay::captureAim() {
  CueController* c = table.get();
  if (!c || !c->cue || c->ballsInMovement) return;
  GameObject* liveStick = c->cue->findChild("CueStick");
  const bool guideOn = c->targetLine && c->targetLine->activeInHierarchy();
  if (!guideOn || !liveStick || !renderersOn(*liveStick)) return;
  // Written over the last frame's picture, every field, so its line buffers are reused.
  AimPicture& a = aim_;
  a.shown = true;
  a.cuePosition = c->cue->position();
  a.cueRotation = c->cue->rotation();
  a.stickLocal = liveStick->localPosition;
  if (auto* img = liveStick->getComponent<engine::Image>())
    a.stickTexture = img->texture;
  else
    a.stickTexture.reset();
  const engine::LineRenderer* lines[3] = {c->lineRenderer.get(), c->lineRenderer2.get(), c->lineRenderer3.get()};
  for (int i = 0; i < 3; ++i) {
    const engine::LineRenderer* l = lines[i];
    a.lineShown[static_cast<size_t>(i)] = l && l->isActiveAndEnabled();
    a.lines[static_cast<size_t>(i)].clear();
    if (l)
      for (int k = 0; k < l->positionCount(); ++k) a.lines[static_cast<size_t>(i)].push_back(l->getPosition(k));
  }
  // Cleared first, since the circle or the wrong-ball mark may be missing and last frame's values
  // would otherwise stay.
  a.ghostShown = a.wrongShown = false;
  a.ghostPosition = a.wrongPosition = {};
  if (GameObject* circle = c->circle.get()) {
    a.ghostShown = circle->activeInHierarchy() && renderersOn(*circle);
    a.ghostPosition = circle->position();
  }
  if (GameObject* wrong = c->wrongBall.get()) {
    a.wrongShown = wrong->activeInHierarchy();
    a.wrongPosition = wrong->position();
  }
}

void ShotReplay::showAim(bool on) {
  const AimPicture& a = shotAim_;
  // Asking to show a shot that had no captured aim hides the cue and guide instead.
  const bool cueOn = on && a.shown;
  setActive(cue, cueOn);
  setActive(guide, cueOn);
  if (!cueOn) return;
  cue->setPosition(a.cuePosition);
  cue->setRotation(a.cueRotation);
  if (GameObject* s = stick.get()) {
    s->localPosition = a.stickLocal;
    // With no captured texture the replay's stick keeps the one it has.
    if (auto* img = s->getComponent<engine::Image>(); img && a.stickTexture) img->texture = a.stickTexture;
  }
  engine::LineRenderer* lines[3] = {aimLine.get(), cueBallLine.get(), objectBallLine.get()};
  for (size_t i = 0; i < 3; ++i) {
    if (!lines[i]) continue;
    lines[i]->setPositions(a.lines[i]);
    lines[i]->setEnabled(a.lineShown[i]);
  }
  setActive(ghost, a.ghostShown);
  if (ghost) ghost->setPosition(a.ghostPosition);
  setActive(wrongBall, a.wrongShown);
  if (wrongBall) wrongBall->setPosition(a.wrongPosition);
}

void ShotReplay::watch(float speed) {
  if (!canWatch()) return;
  speed_ = speed;
  // recorder_.last() can't be null here, as canWatch() has just checked it.
  playback_.emplace(recorder_.last());
  // Sized to the pictures, not to the recorded starts: a picture without a start keeps the neutral
  // rotation and -1, meaning not dropped.
  rotations_.assign(balls.size(), Quaternion{});
  droppedAt_.assign(balls.size(), -1);
  for (size_t i = 0; i < balls.size() && i < starts_.size(); ++i) rotations_[i] = starts_[i].rotation;
  placeBalls();
  showAim(true);
  if (engine::Camera* cam = engine().mainCamera()) {
    // The mask is saved before the live layers are taken out. With the default liveLayers, bits 8,
    // 9 and 11 (0xB00), a mask of 0xF00 becomes 0x400.
    savedMask_ = cam->cullingMask;
    cam->cullingMask &= ~liveLayers;
  }
  // Offline nobody else is waiting: the clock, the bot and the controls hold until it ends.
  pausedTable_ = gm().match.offlineMode;
  if (pausedTable_) {
    // The clock may already be stopped for another reason, so its state is saved and put back
    // rather than simply started again.
    savedStopTimer_ = frameOf(gm()).stopTimer;
    frameOf(gm()).stopTimer = true;
    if (CueController* c = table.get()) c->acceptsTouches = false;
  }
  setActive(shield, true);
  // Without an aim picture there is no cue to show, so the balls run at once and Address and
  // Stroke are skipped.
  phase_ = shotAim_.shown ? Phase::Address : Phase::Run;
  phaseTime_ = runClock_ = 0;
  refreshControls();
}

void ShotReplay::stop() {
  if (!watching()) return;
  finish();
}

void ShotReplay::dropShot() {
  stop();
  if (physics::World* w = liveWorld(); w && recorder_.recording()) recorder_.cancel(*w);
  watcherShot_ = false;
}

void ShotReplay::finish() {
  // Set first, because refreshControls() below reads watching() to choose captions and banner.
  phase_ = Phase::Idle;
  playback_.reset();
  for (auto& b : balls) setActive(b, false);
  for (auto& b : shadows) setActive(b, false);
  showAim(false);
  setActive(shield, false);
  // Puts the saved layers back and keeps other layers switched on meanwhile. Saved 0xF00, with the
  // camera now at 0x1400, gives 0xF00 | 0x1400 = 0x1F00.
  if (engine::Camera* cam = engine().mainCamera()) cam->cullingMask = savedMask_ | (cam->cullingMask & ~liveLayers);
  // Tests what watch() did rather than the current mode, so only a pause that was really made is
  // undone.
  if (pausedTable_) {
    frameOf(gm()).stopTimer = savedStopTimer_;
    if (CueController* c = table.get()) c->acceptsTouches = true;
    pausedTable_ = false;
  }
  refreshControls();
}

void ShotReplay::pressReplay() {
  if (watching())
    stop();
  else
    watch(1.0f);
}

// A change while watching takes effect at the next update, which scales its time by speed_; the
// replay goes on from where it is.
void ShotReplay::pressSlow() {
  if (!watching())
    watch(0.5f);
  else
    speed_ = speed_ < 1 ? 1.0f : 0.5f;
  refreshControls();
}

void ShotReplay::placeBalls() {
  if (!playback_) return;
  const physics::World& w = playback_->world();
  const int64_t played = static_cast<int64_t>(playback_->stepsPlayed());
  // The delay is counted in simulated steps: at a tick of 0.02 s, 1 s is 50 steps. At half speed
  // it therefore lasts twice as long on the screen.
  const int64_t hideAfter = static_cast<int64_t>(std::lround(dropHideSeconds / w.tick()));
  for (size_t i = 0; i < balls.size(); ++i) {
    GameObject* b = balls[i].get();
    if (!b) continue;
    // A picture beyond the recorded starts gets an empty start, which has no body and so stays
    // hidden.
    const BallStart s = i < starts_.size() ? starts_[i] : BallStart{};
    if (!s.hasBody || s.body >= w.bodyCount()) {
      setActive(balls[i], false);
      continue;
    }
    const bool dropped = droppedAt_[i] >= 0;
    // A ball in the rail stays visible, a dropped one for hideAfter steps, and any other as it was
    // at the strike. Dropped at step 300 with hideAfter 50, it shows through step 349 and goes at
    // 350.
    bool shown = w.enabled(s.body) && (w.inRail(s.body) || (dropped ? played - droppedAt_[i] < hideAfter : s.shown));
    setActive(balls[i], shown);
    // The shadow goes at the drop, before the ball itself disappears.
    const bool shadowShown = shown && s.shadow && !dropped;
    if (i < shadows.size()) setActive(shadows[i], shadowShown);
    if (!shown) continue;
    const Vector3 p = w.position(s.body).toFloat();
    b->setPosition(p);
    b->setRotation(rotations_[i]);
    if (GameObject* sh = i < shadows.size() ? shadows[i].get() : nullptr; sh && shadowShown) {
      // The shadow moves 0.04 outward along the line from the table's centre. A ball 3 right and 4
      // up at the same depth has u = (0.6, 0.8), so its shadow sits 0.024 right and 0.032 up of
      // it.
      Vector3 u = tableObject ? (p - tableObject->position()).normalized() : Vector3{};
      sh->setPosition({p.x + 0.04f * u.x, p.y + 0.04f * u.y, p.z + 0.04f});
    }
  }
}

void ShotReplay::sounds(const physics::World& w) {
  for (const physics::Contact& c : w.notifications()) {
    const float speed = static_cast<float>(c.relativeSpeed);
    if (c.kind == physics::EventKind::CollisionBegin) {
      // Whatever is hit that isn't a body counts as a cushion. Volume grows with speed and stops
      // at 1: at speed 10 a ball click plays at 0.5 and a cushion at 0.6.
      const bool ballBall = c.b.id.kind == physics::ObjectKind::Body;
      engine::AudioSource* a = ballBall ? clickSound.get() : cushionSound.get();
      if (a && a->clip) a->playOneShot(a->clip, std::min(1.0f, speed * (ballBall ? 0.05f : 0.06f)));
    } else if (c.kind == physics::EventKind::TriggerEnter && c.a.tag.starts_with("Pot")) {
      if (engine::AudioSource* a = pocketSound.get(); a && a->clip) a->playOneShot(a->clip);
    }
  }
}

void ShotReplay::stepReplay(double seconds) {
  runClock_ += seconds;
  const physics::World& w = playback_->world();
  const double tick = w.tick();
  // The world advances in whole ticks, whatever the frame time. With a tick of 0.02 and frames of
  // 0.05, the first frame plays two steps and the second reaches step 5 at 0.10; the 1e-9 keeps
  // rounding from delaying that step.
  while (!playback_->done() && static_cast<double>(playback_->stepsPlayed() + 1) * tick <= runClock_ + 1e-9) {
    playback_->step();
    const int64_t played = static_cast<int64_t>(playback_->stepsPlayed());
    // Contacts are read after each single step, so a drop gets its exact step number. Only a
    // ball's first pocket trigger counts, later ones leave droppedAt_ alone.
    for (const physics::Contact& c : w.notifications())
      if (c.kind == physics::EventKind::TriggerEnter && c.a.tag.starts_with("Pot"))
        for (size_t i = 0; i < starts_.size() && i < droppedAt_.size(); ++i)
          if (starts_[i].hasBody && starts_[i].body == c.b.id.index && droppedAt_[i] < 0) droppedAt_[i] = played;
    sounds(w);
    // The pictures turn with the spin, as the live balls' do.
    for (size_t i = 0; i < rotations_.size() && i < starts_.size(); ++i) {
      if (!starts_[i].hasBody) continue;
      physics::Vec3 spin = w.angularVelocity(starts_[i].body);
      double rate = spin.length();
      // A ball hardly spinning has no usable axis and is left as it is. Otherwise the turn is rate
      // times tick: 10 rad/s over 0.02 s is 0.2 rad, about 11.5 degrees. It is applied on the
      // left, about the world's axis, and normalized so small errors don't build up over many
      // steps.
      if (rate > 1e-9)
        rotations_[i] =
            (Quaternion::angleAxis(static_cast<float>(rate * tick) * kRad2Deg, spin.toFloat()) * rotations_[i])
                .normalized();
    }
  }
  // Happens once per replay, since update() leaves Run for Hold right after.
  if (playback_->done()) playback_->step();  // the changes made after the last step
  placeBalls();
}

void ShotReplay::refreshControls() {
  const bool can = watching() || canWatch();
  setActive(controls, can);
  if (playCaption) playCaption->text = watching() ? "Stop" : "Replay";
  if (slowCaption) slowCaption->text = watching() && speed_ < 1 ? "Normal" : "Slow";
  setActive(banner, watching());
  if (bannerText) bannerText->text = speed_ < 1 ? "REPLAY  \xc2\xbd speed" : "REPLAY";
}

void ShotReplay::update() {
  // The player's own shot ends when the rack rests; one from the other device waits for its
  // hand-over.
  if (recorder_.recording() && !watcherShot_ && rack && rack->allAtRest()) endShot();
  if (!watching()) {
    captureAim();
    refreshControls();
    return;
  }
  // A new shot online, or the scene going on without the table: the live table takes over.
  CueController* c = table.get();
  // While the table is paused offline, isServer and ballsInMovement say nothing about a new shot,
  // so only a recording or a missing table ends the replay there.
  if (!c || recorder_.recording() || (!pausedTable_ && (c->ballsInMovement || c->isServer))) {
    finish();
    return;
  }
  // Scaled once here, so the pause on the aim, the stroke and the final hold slow down along with
  // the balls.
  const double dt = engine().deltaTime() * speed_;
  phaseTime_ += dt;
  switch (phase_) {
    case Phase::Address:
      if (phaseTime_ >= addressSeconds) {
        phase_ = Phase::Stroke;
        phaseTime_ = 0;
      }
      break;
    case Phase::Stroke: {
      // The stick slides in a straight line from its aimed x to the touching one, for example from
      // -4 to -3.595 at f = 0.5 when stickTouchX is -3.19. shotAim_ is only read, so another
      // replay starts from the same place.
      float f = std::min(1.0f, static_cast<float>(phaseTime_ / strokeSeconds));
      if (GameObject* s = stick.get())
        s->localPosition.x = shotAim_.stickLocal.x + (stickTouchX - shotAim_.stickLocal.x) * f;
      if (f >= 1) {
        showAim(false);
        if (strikeSound && strikeSound->clip) strikeSound->playOneShot(strikeSound->clip, 0.8f);
        phase_ = Phase::Run;
        phaseTime_ = 0;
      }
      break;
    }
    case Phase::Run:
      stepReplay(dt);
      if (playback_->done()) {
        phase_ = Phase::Hold;
        phaseTime_ = 0;
      }
      break;
    case Phase::Hold:
      if (phaseTime_ >= holdSeconds) finish();
      break;
    case Phase::Idle:
      break;
  }
  refreshControls();
}

}  // namespace rl
