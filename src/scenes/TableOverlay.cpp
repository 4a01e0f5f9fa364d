// The table's overlay, in the UI camera's units (100 px per unit on a 720-pixel-high screen):
// the top bar with both players and the pocketed balls, the message bubble, the power bar on
// the left, the spin indicator and fine-aim wheel on the right, the spin panel and the banner.
#include <algorithm>
#include <cmath>

#include "platform/engine/Animation.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "scenes/GameSceneBuilder.h"
#include "scenes/TableLayout.h"
#include "state/GameSession.h"
#include "table/CueController.h"
#include "table/SmallTableParts.h"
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

GameObject* uiObject(Scene& s, const std::string& name, Vector3 at, GameObject* parent = nullptr) {
  GameObject* g = s.create(name, parent);
  g->layer = kUiLayer;
  g->localPosition = at;
  return g;
}

Image* uiImage(Scene& s, const std::string& name, Vector3 at, Vector2 size, int order, TexturePtr tex,
               GameObject* parent = nullptr, Color tint = Color::white()) {
  return addImage(s, name, parent, kUiLayer, at, size, order, std::move(tex), tint);
}

AnimTrack scaleTrack(float from, float to, float t0, float t1) {
  return {AnimProperty::Scale, "", {AnimKey::vec(t0, {from, from, 1}), AnimKey::vec(t1, {to, to, 1})}, Ease::InOut};
}

// One player's tile: the picture in its clock ring, and the name under it. The name starts at
// the ring's outer side, so a long one runs inwards, not off the screen.
Image* playerTile(Scene& s, int n, float x, Text::Align align) {
  const std::string id = std::to_string(n);
  const float ringY = layout::kTopBarY + 0.1f, d = layout::kRing;
  uiImage(s, "AvatarRingBack" + id, {x, ringY, 0}, {d, d}, 40, art::disc(96), nullptr, Color{0, 0, 0, 0.55f});
  auto ringTex = cachedArt("ring16", 128, 0, 0, [] { return art::ringTexture(128, 0.16f); });
  Image* ring = uiImage(s, "AvatarClock" + id, {x, ringY, 0}, {d, d}, 41, ringTex);
  ring->fillMethod = Image::FillMethod::Radial360;
  ring->fillClockwise = false;
  ring->fillAmount = 1;
  uiImage(s, "Avatar" + id, {x, ringY, 0}, {d * 0.72f, d * 0.72f}, 42, art::avatarPlaceholder(96, n));
  const float nameX = align == Text::Align::Left ? x - d * 0.5f : x + d * 0.5f;
  Text* name = addLabel(s, "Name" + id, "", {nameX, ringY - d * 0.5f - 0.11f, 0}, 0.2f, true);
  name->align = align;
  name->sortingOrder = 43;
  return ring;
}

}  // namespace

GameControllerScript::BubbleFrame bubbleFrame(int speaker, float halfW) {
  // Between the speaker's ring and the prize, never over either: a prize half under the bubble
  // reads as a broken text, and one wholly under it is lost.
  const float prizeLeft = layout::kPrizeCoinX - layout::kPrizeCoin * 0.5f;
  const float prizeRight = layout::kPrizeTextX + layout::kPrizeTextWidth;
  float nearEdge, farLimit;
  if (speaker == 1) {
    nearEdge = -halfW + layout::kTile1X + layout::kBubbleRingClear;
    farLimit = prizeLeft - layout::kBubblePrizeClear;
  } else {
    nearEdge = halfW - layout::kTile2X - layout::kBubbleRingClear;
    farLimit = prizeRight + layout::kBubblePrizeClear;
  }
  GameControllerScript::BubbleFrame f;
  f.width = std::min(layout::kBubbleWidth, std::abs(farLimit - nearEdge));
  const bool full = f.width >= layout::kBubbleWidth;
  f.height = full ? layout::kBubbleHeight : layout::kBubbleTallHeight;
  // Narrower, the text takes two lines, and on the narrowest screens a smaller type.
  f.fontSize = full ? 0.27f : std::clamp(f.width / 13.0f, 0.18f, 0.27f);
  f.x = speaker == 1 ? nearEdge + f.width * 0.5f : nearEdge - f.width * 0.5f;
  return f;
}

void buildTableOverlay(Scene& s, CueController& cc) {
  Engine& e = s.engine();
  const float aspect =
      e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / static_cast<float>(e.screenHeight()) : 16.0f / 9;
  const float halfW = kUiHalfHeight * aspect;

  // Top bar: opaque, so the cue aimed up goes under it (a corner radius of 0 would paint it
  // half transparent).
  const float barY = layout::kTopBarY;
  uiImage(s, "TopBar", {0, barY, 0}, {halfW * 2, layout::kTopBar}, 30,
          art::roundedRect(64, 32, 1, Color::rgb255(10, 13, 18), Color::rgb255(24, 29, 37)));
  const float tile1X = -halfW + layout::kTile1X, tile2X = halfW - layout::kTile2X;
  playerTile(s, 1, tile1X, Text::Align::Left);
  playerTile(s, 2, tile2X, Text::Align::Right);

  // Prize between the two rows of pocketed balls.
  uiImage(s, "PrizeCoin", {layout::kPrizeCoinX, barY, 0}, {layout::kPrizeCoin, layout::kPrizeCoin}, 42,
          art::coinIcon(64));
  Text* prize = addLabel(s, "PrizeText", "", {layout::kPrizeTextX, barY - 0.02f, 0}, 0.3f, true);
  prize->sortingOrder = 43;
  prize->align = Text::Align::Left;
  prize->color = Color::rgb255(255, 214, 90);
  cc.prizeText = prize;

  // The pocketed-ball display: rows are laid out in its own units (5.55 from the centre to a
  // row's far end), drawn at 0.66 of them or smaller where the tiles close in.
  GameObject* potted = uiObject(s, "PottedBalls", {0, barY, 0});
  const float rowRoom = std::min(-tile1X, tile2X) - layout::kRing * 0.5f - 0.1f;
  const float rowScale = std::clamp(rowRoom / 5.55f, 0.3f, 0.66f);
  potted->localScale = {rowScale, rowScale, 1};
  auto* display = potted->addComponent<PottedBallsDisplay>();
  for (int n = 1; n <= 15; ++n) display->sprite.push_back(art::ballIcon(64, n));
  display->iconTemplate = {"BallIcon", [](GameObject& icon) {
                             icon.layer = kUiLayer;
                             auto* img = icon.addComponent<Image>();
                             img->size = {0.5f, 0.5f};
                             img->sortingOrder = 43;
                             auto* anim = icon.addComponent<Animation>();
                             auto* ui = icon.addComponent<BallUIController>();
                             anim->addClip({"PottedBallsAnimation", 0.3f, false, {scaleTrack(1, 0, 0, 0.3f)}, [ui] {
                                              ui->gameObject().setActive(false);
                                              ui->moveOthersAfterPot();
                                            }});
                           }};
  Image* groupMsg =
      uiImage(s, "BallsTypeMessage", {0, 0.9f, 0}, {4.6f, 0.7f}, 60,
              art::roundedRect(460, 70, 30, Color{0.05f, 0.08f, 0.12f, 0.85f}, Color{0.02f, 0.03f, 0.05f, 0.85f}));
  addLabel(s, "Text", "Your group: stripes", {0, -0.02f, 0}, 0.3f, true, &groupMsg->gameObject());
  groupMsg->gameObject().addComponent<ChangeBallsMessageText>()->otherText = "Your group: solids";
  auto* groupAnim = groupMsg->gameObject().addComponent<Animation>();
  groupAnim->addClip({"BallsMessageAnimation",
                      2.6f,
                      false,
                      {scaleTrack(0.2f, 1, 0, 0.3f), scaleTrack(1, 1, 0.3f, 2.3f), scaleTrack(1, 0, 2.3f, 2.6f)},
                      [g = &groupMsg->gameObject()] { g->setActive(false); }});
  groupMsg->gameObject().setActive(false);
  display->ballsTypeMessage = &groupMsg->gameObject();

  // The message bubble, in the top bar by the speaking player's tile: below the bar it would
  // cover the corner pockets.
  auto bubblePicture = [](float w, float h) {
    const int px = static_cast<int>(w * 100), py = static_cast<int>(h * 100);
    return art::roundedRect(px, py, 31, Color{0.04f, 0.06f, 0.1f, 0.97f}, Color{0.02f, 0.03f, 0.05f, 0.97f});
  };
  Image* bubble = uiImage(s, "MessageBubble", {0, barY, 0}, {layout::kBubbleWidth, layout::kBubbleHeight}, 70,
                          bubblePicture(layout::kBubbleWidth, layout::kBubbleHeight));
  Text* bubbleText = addLabel(s, "BubbleText", "", {0, -0.01f, 0}, 0.27f, false, &bubble->gameObject());
  bubbleText->sortingOrder = 71;
  auto* bubbleAnim = bubble->gameObject().addComponent<Animation>();
  bubbleAnim->addClip({"ShowBubble", 0.2f, false, {scaleTrack(0.3f, 1, 0, 0.2f)}, {}});
  bubbleAnim->addClip({"HideBubble", 0.2f, false, {scaleTrack(1, 0, 0, 0.2f)}, {}});
  bubble->gameObject().localScale = {0, 0, 1};

  // The clock and message controller.
  GameObject* gc = uiObject(s, "GameController", {});
  auto* clock = gc->addComponent<GameControllerScript>();
  clock->bubbleFrame1 = bubbleFrame(1, halfW);
  clock->bubbleFrame2 = bubbleFrame(2, halfW);
  for (GameControllerScript::BubbleFrame* f : {&clock->bubbleFrame1, &clock->bubbleFrame2})
    f->picture = f->width == layout::kBubbleWidth ? bubble->texture : bubblePicture(f->width, f->height);
  gc->addComponent<AudioSource>()->clip = sound::SoundBank::shared().clockWarning();
  cc.gameControllerObject = gc;
  clock->cueController = &cc.gameObject();

  // The power bar on the left.
  const float barX = -halfW + 0.48f;
  GameObject* bar = uiObject(s, "ShotPowerBar", {barX, -0.7f, 0});
  bar->hitArea = HitArea::rect(0.9f, 4.6f);
  // Opaque, so the cue at rest goes under it.
  uiImage(s, "Slot", {0, 0, 0}, {0.56f, 4.5f}, 50,
          art::roundedRect(56, 450, 26, Color::rgb255(8, 9, 12), Color::rgb255(22, 24, 28)), bar);
  Image* glow = uiImage(s, "Indicator", {0, 0, 0}, {0.44f, 4.36f}, 51,
                        art::roundedRect(44, 436, 20, Color::white(), Color::rgb255(200, 200, 200)), bar,
                        Color{80 / 255.0f, 80 / 255.0f, 80 / 255.0f, 0.35f});
  GameObject* powerCue = uiObject(s, "PowerCue", {0, 0.1f, 0}, bar);
  auto* powerCueImg = powerCue->addComponent<Image>();
  powerCueImg->size = {4.2f, 0.22f};
  powerCueImg->texture = cachedArt("cue", 0, 420, 22, [&] { return art::cueTexture(0, 420, 22); });
  powerCueImg->sortingOrder = 52;
  powerCue->localRotation = Quaternion::eulerZ(90);  // tip up
  GameObject* posEnd = uiObject(s, "PosEnd", {0, -2.9f, 0}, bar);
  Image* tips = uiImage(s, "Tips", {0.55f, 1.5f, 0}, {0.5f, 0.5f}, 53, art::handIcon(64), bar);
  auto* barAnim = bar->addComponent<Animation>();
  auto* power = bar->addComponent<ShotPowerScript>();
  power->cueScript = &cc;
  power->shotColorIndicator = glow;
  power->posEnd = posEnd;
  power->cue = powerCue;
  power->cueMain = cc.cue ? cc.cue->findChild("CueStick") : nullptr;
  power->cueMainMoveTo = cc.cue ? cc.cue->findChild("CueMainMoveTo") : nullptr;
  power->mainObject = bar;
  power->anim = barAnim;
  power->Tips = &tips->gameObject();
  cc.ShotPowerInd = bar;
  clock->shotPowerObject = bar;

  // The spin indicator above the power bar, the fine-aim wheel at the right beside the rail.
  const float rightX = halfW - 0.27f;
  Image* small = uiImage(s, "CueSpinSmall", {barX, 2.1f, 0}, {0.7f, 0.7f}, 50, art::ballFace(128, 0));
  small->gameObject().hitArea = HitArea::circle(0.45f);
  GameObject* smallMarkerRoot = uiObject(s, "SmallMarkerRoot", {0, 0, 0}, &small->gameObject());
  smallMarkerRoot->localScale = {0.4f / 1.8f, 0.4f / 1.8f, 1};  // the big face's units, drawn small
  Image* circle2 =
      uiImage(s, "Circle2", {0, 0, 0}, {0.5f, 0.5f}, 51, art::disc(48), smallMarkerRoot, Color::rgb255(220, 30, 40));
  auto* spinShow = small->gameObject().addComponent<CueSpinShow>();
  spinShow->cueControllerScript = &cc;

  GameObject* wheel = uiObject(s, "MiniRotation", {rightX, -1.3f, 0});
  wheel->hitArea = HitArea::rect(0.5f, 3.2f);
  uiImage(s, "WheelBack", {0, 0, 0}, {0.3f, 3.2f}, 50, art::aimWheel(30, 320), wheel);
  auto* mini = wheel->addComponent<CueMiniRotaion>();
  mini->cueController = &cc;
  mini->viewportSize = {0.3f, 3.2f};
  mini->contentSize = {0.3f, 3.2f};
  power->miniRotaion = wheel;

  // The spin panel: a dark backdrop over the table and the big cue-ball face.
  Image* backdrop =
      uiImage(s, "BlackRect", {0, 0, 0}, {halfW * 2, kUiHalfHeight * 2}, 80, nullptr, nullptr, Color{0, 0, 0, 0.6f});
  backdrop->gameObject().hitArea = HitArea::rect(halfW * 2, kUiHalfHeight * 2);
  auto* backdropControl = backdrop->gameObject().addComponent<CueSpinBackgroundController>();
  auto* backAnim = backdrop->gameObject().addComponent<Animation>();
  backAnim->addClip({"ChangeAlpha",
                     0.2f,
                     false,
                     {{AnimProperty::Alpha, "", {AnimKey::scalar(0, 0), AnimKey::scalar(0.2f, 0.6f)}}},
                     {}});
  backAnim->addClip({"ChangeAlphaBackwards",
                     0.2f,
                     false,
                     {{AnimProperty::Alpha, "", {AnimKey::scalar(0, 0.6f), AnimKey::scalar(0.2f, 0)}}},
                     {}});
  backdrop->gameObject().setActive(false);
  Image* face = uiImage(s, "cueSpinBallBig", {0, -0.2f, 0}, {3.6f, 3.6f}, 81, art::ballFace(360, 0));
  face->gameObject().hitArea = HitArea::circle(1.9f);
  Image* circle1 = uiImage(s, "Circle1", {0, 0, 0}, {0.5f, 0.5f}, 82, art::disc(48), &face->gameObject(),
                           Color::rgb255(220, 30, 40));
  auto* faceAnim = face->gameObject().addComponent<Animation>();
  faceAnim->addClip({"CueSpinFade", 0.2f, false, {scaleTrack(0.6f, 1, 0, 0.2f)}, {}});
  faceAnim->addClip({"CueSpinFadeOut", 0.2f, false, {scaleTrack(1, 0.6f, 0, 0.2f)}, [g = &face->gameObject()] {
                       g->setActive(false);
                     }});
  auto* spin = face->gameObject().addComponent<SpinController>();
  spin->circle1 = &circle1->gameObject();
  spin->circle2 = &circle2->gameObject();
  spin->cueControllerScript = &cc;
  spin->blackRect = &backdrop->gameObject();
  spin->anim = faceAnim;
  spin->anim2 = backAnim;
  backdropControl->spin = spin;
  spinShow->bigCueSpin = &face->gameObject();
  spinShow->blackRect = &backdrop->gameObject();
  cc.cueSpinObject = &face->gameObject();
  // The face starts hidden but its controller must know its centre: hidden after its start.
  face->gameObject().addComponent<HideAfterStart>();

  // The result banner.
  Image* banner = uiImage(s, "YouWonMessage", {0, 0.2f, 0}, {6.0f, 1.5f}, 90,
                          art::roundedRect(600, 150, 60, Color::rgb255(255, 204, 64), Color::rgb255(230, 120, 20)));
  Text* bannerText = addLabel(s, "Text", "YOU WIN!", {0, -0.04f, 0}, 0.8f, true, &banner->gameObject());
  bannerText->sortingOrder = 91;
  bannerText->color = Color::rgb255(70, 30, 0);
  auto* swap = banner->gameObject().addComponent<YouWinMessageChangeSprite>();
  swap->other = art::roundedRect(600, 150, 60, Color::rgb255(120, 130, 150), Color::rgb255(60, 66, 80));
  swap->otherText = "YOU LOSE";
  auto* bannerAnim = banner->gameObject().addComponent<Animation>();
  bannerAnim->addClip({"YouWinMessageAnimation",
                       3.0f,
                       false,
                       {scaleTrack(0.2f, 1.0f, 0, 0.35f), scaleTrack(1, 1, 0.35f, 3.0f)},
                       [swap] { swap->loadWinnerScene(); }});
  banner->gameObject().setActive(false);
  cc.youWonMessage = &banner->gameObject();
}

}  // namespace rl::scenes
