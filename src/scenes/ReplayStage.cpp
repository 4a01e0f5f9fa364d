// The shot replay in the table scene: its own ball pictures, cue and guide on the replay
// layer, its sounds, the Replay and Slow buttons in the top bar, its banner over the table and
// the shield that keeps touches off the table while it runs.
#include <algorithm>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "scenes/GameSceneBuilder.h"
#include "scenes/TableLayout.h"
#include "state/GameSession.h"
#include "table/CueController.h"
#include "table/ShotReplay.h"
#include "table/SpawnBallsScript.h"
#include "table/art/BallRenderer.h"
#include "table/art/GuideArt.h"
#include "table/sound/Sounds.h"
#include "ui/SceneKit.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

AudioSource* sound(GameObject* g, AudioClipPtr clip) {
  auto* a = g->addComponent<AudioSource>();
  a->clip = std::move(clip);
  return a;
}

}  // namespace

ShotReplay* buildShotReplay(Scene& s, CueController& cc, SpawnBallsScript& rack, MatchChannel* channel) {
  Engine& e = s.engine();
  GameSession& g = session();
  GameObject* root = s.create("ShotReplay");
  root->layer = kReplayLayer;
  auto* replay = root->addComponent<ShotReplay>();
  replay->table = &cc;
  replay->rack = &rack;
  replay->channel = channel;
  replay->stickTouchX = kCueStickLocal.x + 0.06f;
  if (GameObject* t = s.find("Table", true)) replay->tableObject = t;

  static TexturePtr shadowTex = art::ballShadow(64);
  for (int n = 0; n <= 15; ++n) {
    GameObject* b = s.create("ReplayBall" + std::to_string(n), root);
    b->layer = kReplayLayer;
    auto* art = b->addComponent<art::BallRenderer>();
    art->number = n;
    replay->balls.emplace_back(b);
    GameObject* sh = s.create("ReplayShadow" + std::to_string(n), root);
    sh->layer = kReplayLayer;
    auto* img = sh->addComponent<Image>();
    img->size = {0.46f, 0.46f};
    img->texture = shadowTex;
    img->sortingOrder = -1;
    replay->shadows.emplace_back(sh);
  }

  GameObject* cue = s.create("ReplayCue", root);
  cue->layer = kReplayLayer;
  replay->cue = cue;
  replay->stick = buildCueStick(s, cue, "ReplayCueStick", std::max(0, g.profile.cueIndex));
  GuideParts guide = buildGuide(s, "Replay", kReplayLayer);
  guide.root->setParent(root);
  guide.wrongBall->setParent(root);
  replay->guide = guide.root;
  replay->aimLine = guide.aim;
  replay->cueBallLine = guide.cueBall;
  replay->objectBallLine = guide.objectBall;
  replay->ghost = guide.ghost;
  replay->wrongBall = guide.wrongBall;

  auto& bank = sound::SoundBank::shared();
  replay->strikeSound = sound(root, bank.cueStrike());
  replay->clickSound = sound(root, bank.ballClick(1));
  replay->cushionSound = sound(root, bank.cushionThump());
  replay->pocketSound = sound(root, bank.pocketDrop());

  // On the strip under the top bar (over the top rail where the table reaches it), between
  // the middle pocket and the right corner; the banner on the other half.
  const float aspect =
      e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / static_cast<float>(e.screenHeight()) : 16.0f / 9;
  const float halfW = kUiHalfHeight * aspect;
  const float stripY = layout::kTopBarY - layout::kTopBar * 0.5f - 0.3f;
  const Vector2 size{1.0f, 0.42f};
  GameObject* controls = s.create("ReplayControls");
  controls->layer = kUiLayer;
  replay->controls = controls;
  auto button = [&](const std::string& name, const std::string& caption, float x, std::function<void()> onClick) {
    Button* b = addButton(s, name, caption, {x, stripY, 0}, size, std::move(onClick));
    b->gameObject().setParent(controls);
    b->gameObject().getComponent<Image>()->sortingOrder = 86;  // over the shield
    Text* t = b->gameObject().getComponentInChildren<Text>();
    t->sortingOrder = 87;
    return t;
  };
  replay->slowCaption = button("SlowButton", "Slow", 1.65f, [replay] { replay->pressSlow(); });
  replay->playCaption = button("ReplayButton", "Replay", 1.65f + size.x + 0.15f, [replay] { replay->pressReplay(); });

  // Below the top bar, over everything else but the spin panel's own backdrop.
  Image* shield = addImage(s, "ReplayShield", nullptr, kUiLayer, {0, -layout::kTopBar * 0.5f, 0},
                           {halfW * 2, kUiHalfHeight * 2 - layout::kTopBar}, 85, nullptr, Color{0, 0, 0, 0});
  shield->gameObject().hitArea = HitArea::rect(halfW * 2, kUiHalfHeight * 2 - layout::kTopBar);
  replay->shield = &shield->gameObject();

  Image* banner =
      addImage(s, "ReplayBanner", nullptr, kUiLayer, {-2.1f, stripY, 0}, {2.6f, 0.42f}, 60,
               art::roundedRect(260, 42, 21, Color{0.04f, 0.06f, 0.1f, 0.85f}, Color{0.02f, 0.03f, 0.05f, 0.85f}));
  Text* bannerText = addLabel(s, "Text", "REPLAY", {0, -0.02f, 0}, 0.25f, true, &banner->gameObject());
  bannerText->sortingOrder = 61;
  replay->banner = &banner->gameObject();
  replay->bannerText = bannerText;

  cc.beforeStrike = [replay] { replay->beginShot(); };
  cc.beforeFrameState = [replay] { replay->dropShot(); };
  return replay;
}

}  // namespace rl::scenes
