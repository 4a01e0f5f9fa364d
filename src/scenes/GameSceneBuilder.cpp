// "GameScene": the table in the physics world, the balls, the cue and guide, and the overlay
// with the players' clocks, the power bar, the spin panel, the messages and the banner.
#include "scenes/GameSceneBuilder.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/engine/Animation.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Camera.h"
#include "platform/engine/LineRenderer.h"
#include "platform/physics/Table.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "platform/rigidbody/Rigidbody.h"
#include "rules/RackLayout.h"
#include "rules/ShotJudge.h"
#include "scenes/TableLayout.h"
#include "scenes/TableView.h"
#include "state/GameSession.h"
#include "table/BallBodies.h"
#include "table/CameraAdjustSize.h"
#include "table/CueController.h"
#include "table/SmallTableParts.h"
#include "table/SpawnBallsScript.h"
#include "table/TableArt.h"
#include "table/TableControls.h"
#include "table/TableDisplays.h"
#include "table/art/BallRenderer.h"
#include "table/art/CueStickArt.h"
#include "table/art/GuideArt.h"
#include "table/sound/Sounds.h"
#include "ui/SceneKit.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

constexpr int kBallLayer = 8;
constexpr float kBallZ = -0.24f;

Image* picture(Scene& s, GameObject* parent, const std::string& name, Vector3 at, Vector2 size, int order,
               TexturePtr tex, Color tint = Color::white(), int layer = kUiLayer) {
  return addImage(s, name, parent, layer, at, size, order, std::move(tex), tint);
}

// Each call adds another source and reuses none, so an object's sounds stand in the order of the
// calls.
AudioSource* sound(GameObject* g, AudioClipPtr clip) {
  auto* a = g->addComponent<AudioSource>();
  a->clip = std::move(clip);
  return a;
}

AnimationClip scaleClip(const char* name, float from, float to, float seconds) {
  AnimTrack t{
      AnimProperty::Scale, "", {AnimKey::vec(0, {from, from, 1}), AnimKey::vec(seconds, {to, to, 1})}, Ease::InOut};
  return {name, seconds, false, {t}, {}};
}

// The parts every ball body has, the cue ball included.
// The ball-return rail runs down the right-hand side of the table, in view.
constexpr Vector3 kRailTop = rules::kRailTop;
constexpr Vector3 kRailBottom = rules::kRailBottom;
constexpr float kTroughWidth = 0.5f;

// Dresses an object as ball `number`, where 0 is the cue ball. The spawner's template runs it for
// the racked balls and buildGameScene runs it for the cue ball, so a change here reaches both.
void ballBody(GameObject& g, int number, Prefab shadowTemplate) {
  g.layer = kBallLayer;
  g.hitArea = HitArea::circle(number == 0 ? 0.45f : 0);  // a finger-sized grip on the cue ball
  // The other balls end with an empty hit area in place of the zero-radius circle set above.
  if (number != 0) g.hitArea = {};
  auto* rb = g.addComponent<rigidbody::Rigidbody>();
  rb->radius = 0.19f;
  // Taken from a default geometry; buildGameScene changes only the rail's ends in its own copy, so
  // the two masses agree.
  rb->mass = static_cast<float>(physics::TableGeometry{}.ballMass);
  auto* art = g.addComponent<art::BallRenderer>();
  art->number = number;
  art->sortingOrder = 0;
  // Must stay the same point as the geometry's railEntrance in buildGameScene.
  g.addComponent<LockZPosition>()->railEntrance = kRailTop;
  g.addComponent<DontGoThroughtThings>();
  g.addComponent<FakeShadowController>()->shadowTemplate = std::move(shadowTemplate);
  auto& bank = sound::SoundBank::shared();
  sound(&g, bank.ballClick(number));
  sound(&g, bank.pocketDrop());
  sound(&g, bank.cushionThump());
  sound(&g, bank.railRumble())->loop = false;
}

// The shadow picture is drawn on the first call and shared by every ball after that. Its sorting
// order of -1 puts it under the balls, which are at 0.
Prefab shadowPrefab() {
  static TexturePtr tex = art::ballShadow(64);
  return {"Shadow", [](GameObject& g) {
            g.layer = kPlayLayer;
            auto* img = g.addComponent<Image>();
            img->size = {0.46f, 0.46f};
            img->texture = tex;
            img->sortingOrder = -1;
          }};
}

// Pocket call buttons and their markers, one per pocket.
void pocketButtons(Scene& s, CueController& cc, const physics::Table& table) {
  static TexturePtr ring = art::ringTexture(96, 0.14f);
  // Pockets are numbered from 1 in names and potNumber but from 0 in the lists: pocketCentres[0]
  // gets "CallPocket1" and potNumber 1.
  for (int k = 0; k < 6; ++k) {
    Vector3 c = table.pocketCentres[static_cast<size_t>(k)].toFloat();
    Image* button = picture(s, nullptr, "CallPocket" + std::to_string(k + 1), {c.x, c.y, -3.2f}, {0.8f, 0.8f}, 30, ring,
                            Color::rgb255(255, 210, 60), kPlayLayer);
    button->gameObject().tag = "callPocket";
    button->gameObject().hitArea = HitArea::circle(0.45f);
    auto* anim = button->gameObject().addComponent<Animation>();
    // With the 0.8 picture, the ring grows from 0.24 to 0.8 units across in 0.3 seconds.
    anim->addClip(scaleClip("CallPocketShowAnimation", 0.3f, 1.0f, 0.3f));
    auto* ctl = button->gameObject().addComponent<CallPocketButtonController>();
    ctl->potNumber = k + 1;
    Image* marker = picture(s, nullptr, "CalledPocket" + std::to_string(k + 1), {c.x, c.y, -3.1f}, {0.6f, 0.6f}, 29,
                            art::disc(64), Color::rgb255(255, 210, 60, 170), kPlayLayer);
    ctl->calledPocket = &marker->gameObject();
    button->gameObject().setActive(false);
    marker->gameObject().setActive(false);
    // Both lists fill in pocket order, so entry k belongs to potNumber k + 1 in each.
    cc.callPocketsButtons.emplace_back(&button->gameObject());
    cc.calledPockets.emplace_back(&marker->gameObject());
  }
}

}  // namespace

GuideParts buildGuide(Scene& s, const std::string& prefix, int layer) {
  GuideParts parts;
  GameObject* tl = s.create(prefix + "TargetLine");
  tl->layer = layer;
  parts.root = tl;
  auto line = [&](const char* name, float width, float alpha) {
    GameObject* g = s.create(name, tl);
    g->layer = layer;
    auto* l = g->addComponent<LineRenderer>();
    l->startWidth = l->endWidth = width;
    l->startColor = {1, 1, 1, alpha};
    l->endColor = {1, 1, 1, alpha * 0.6f};
    l->sortingOrder = 5;
    l->setPositionCount(2);
    return l;
  };
  parts.aim = line("Line", 0.035f, 0.8f);
  parts.cueBall = line("Line2", 0.02f, 0.7f);
  parts.objectBall = line("Line3", 0.02f, 0.7f);
  GameObject* circle = s.create(prefix + "Circle", tl);
  circle->layer = layer;
  auto* outline = circle->addComponent<LineRenderer>();
  outline->startWidth = outline->endWidth = 0.025f;
  outline->startColor = outline->endColor = {1, 1, 1, 0.8f};
  outline->sortingOrder = 5;
  circle->addComponent<CircleLineRenderer>();
  parts.ghost = circle;
  auto marker = cachedArt("wrong", 96, 0, 0, [] { return art::wrongBallMarker(96); });
  Image* wrong =
      picture(s, nullptr, prefix + "WrongBall", {0, 0, -3.0f}, {0.5f, 0.5f}, 6, marker, Color::white(), layer);
  wrong->gameObject().setActive(false);
  parts.wrongBall = &wrong->gameObject();
  return parts;
}

GameObject* buildCueStick(Scene& s, GameObject* cue, const std::string& name, int firstCue) {
  GameObject* stick = s.create(name, cue);
  stick->layer = cue->layer;
  stick->localPosition = kCueStickLocal;
  auto* stickImg = stick->addComponent<Image>();
  stickImg->size = {6.0f, 0.16f};
  stickImg->sortingOrder = 8;
  // 600 by 16 pixels on a 6.0 by 0.16 picture is 100 pixels a unit. The name and numbers match
  // those used for cueTextures in buildGameScene, so keep the two in step.
  stickImg->texture = cachedArt("cue", firstCue, 600, 16, [&] { return art::cueTexture(firstCue, 600, 16); });
  return stick;
}

void buildGameScene(Scene& s, const GameSceneOptions& options) {
  Engine& e = s.engine();
  GameSession& g = session();
  BedExtent bed;
  CameraAdjustSize* framing = addCameras(s, {bed.centreX(), bed.centreY(), -10}, Color::rgb255(18, 22, 28));
  // The whole table and the ball-return rail beside it, clear of the overlay on every shape.
  const TableFootprint footprint = tableFootprint(bed);
  const float halfTrough = kTroughWidth * 0.5f;
  framing->keepInView = {
      std::min(footprint.xMin, kRailTop.x - halfTrough), std::min(footprint.yMin, kRailBottom.y - halfTrough),
      std::max(footprint.xMax, kRailTop.x + halfTrough), std::max(footprint.yMax, kRailTop.y + halfTrough)};
  framing->overlayBands = {layout::kLeftColumn, layout::kRightColumn, layout::kTopBar + layout::kGap, layout::kGap};

  // The physics world first, so every body finds it when it wakes.
  GameObject* physicsObj = s.create("Physics");
  auto* world = physicsObj->addComponent<rigidbody::PhysicsWorld>();
  // Laid out as the shot judge lays it, so that both simulate the same table.
  physics::Table table = rules::buildTableWorld(world->world());
  buildTableView(s, bed, table);
  // The rail's trough, beside the table.
  {
    GameObject* trough = s.create("Rail");
    trough->localPosition = {kRailTop.x, (kRailTop.y + kRailBottom.y) * 0.5f, 0.45f};
    auto* img = trough->addComponent<Image>();
    img->size = {kTroughWidth, kRailTop.y - kRailBottom.y + kTroughWidth};
    img->sortingOrder = -30;
    img->texture = art::roundedRect(50, 620, 24, Color::rgb255(40, 24, 14), Color::rgb255(22, 14, 8));
  }

  // The cue ball with the table controller, on a break spot, and the cue aimed for that break.
  const Vector3 start = rack::breakSpot(table.geometry.headSpot.toFloat(), 1);
  const Vector3 breakAt = rack::breakAim(table.geometry.footSpot.toFloat(), 1);
  Prefab shadow = shadowPrefab();
  GameObject* white = s.create("WhiteBall");
  white->tag = "WhiteBall";
  white->localPosition = {start.x, start.y, kBallZ};
  ballBody(*white, 0, shadow);
  auto* cc = white->addComponent<CueController>();
  cc->channel = options.channel;
  sound(white, sound::SoundBank::shared().cueStrike());  // the last one is the strike

  // The cue: its rotation is the aim; the stick lies behind the ball along -x. The cue sits
  // at the balls' depth so the aim it gives is flat; only its picture is drawn in front.
  GameObject* cue = s.create("Cue");
  cue->localPosition = {start.x, start.y, kBallZ};
  cue->localRotation = Quaternion::eulerZ(std::atan2(breakAt.y - start.y, breakAt.x - start.x) * kRad2Deg);
  cue->layer = kPlayLayer;
  buildCueStick(s, cue, "CueStick", std::max(0, g.match.roomOwner ? g.profile.cueIndex : g.match.opponentCueIndex));
  GameObject* detector = s.create("PosDetector", cue);
  detector->localPosition = {-1, 0, 0};
  GameObject* moveTo = s.create("CueMainMoveTo", cue);
  moveTo->localPosition = {-0.25f - 3.0f - 1.2f, 0, -3.16f};
  cc->cue = cue;
  cc->posDetector = detector;
  for (int i = 0; i < 8; ++i)
    cc->cueTextures.push_back(cachedArt("cue", i, 600, 16, [&] { return art::cueTexture(i, 600, 16); }));

  buildGuide(s, "", kPlayLayer);

  // The rack.
  GameObject* spawn = s.create("SpawnBalls");
  auto* rack = spawn->addComponent<SpawnBallsScript>();
  rack->whiteBallObject = white;
  rack->ballTemplatePosition = table.geometry.footSpot.toFloat();
  rack->ballRadius = 0.19f;
  rack->ballTemplate = {"Ball", [shadow](GameObject& b) { ballBody(b, rules::ballNumber(b.tag), shadow); }};
  auto rng = std::make_shared<std::mt19937>(options.rackSeed);
  rack->uniform = [rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi - 1)(*rng); };
  rack->cueControllerScript = cc;

  // Ball in hand and the head-string area.
  Image* hand = picture(s, nullptr, "BallHand", {start.x, start.y, -3.3f}, {0.42f, 0.42f}, 12, art::handIcon(96),
                        Color::white(), kPlayLayer);
  hand->gameObject().addComponent<lockHandRotation>();
  hand->gameObject().setActive(false);
  cc->ballHand = &hand->gameObject();
  Image* limits = picture(s, nullptr, "WhiteBallLimits", {(bed.xMin - 2.7356f) * 0.5f, bed.centreY(), 0.15f},
                          {-2.7356f - bed.xMin, bed.yMax - bed.yMin}, -19, nullptr, Color{1, 1, 1, 0.08f}, kPlayLayer);
  limits->gameObject().setActive(false);
  cc->whiteBallLimits = &limits->gameObject();
  pocketButtons(s, *cc, table);

  // Table sounds: turn start, table start, fault, end of frame.
  GameObject* audio = s.create("AudioController");
  auto& bank = sound::SoundBank::shared();
  sound(audio, bank.turnStart());
  sound(audio, bank.tableStart());
  sound(audio, bank.fault());
  sound(audio, bank.endOfFrame());
  cc->audioController = audio;

  buildTableOverlay(s, *cc);
  buildShotReplay(s, *cc, *rack, options.channel);
  (void)e;
}

}  // namespace rl::scenes
