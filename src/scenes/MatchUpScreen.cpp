#include "scenes/MatchUpScreen.h"

#include <cmath>

#include "accounts/ControlAvatars.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TextureCache.h"
#include "scenes/MenuScene.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/TableArt.h"
#include "table/sound/Sounds.h"
#include "ui/MenuKit.h"
#include "ui/SceneKit.h"
#include "ui/ScreenStyle.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;

TexturePtr rouletteAvatar(int px, int k) {
  return cachedTexture("rouletteAvatar," + std::to_string(px) + "," + std::to_string(k), [px, k] {
    auto t = std::make_shared<Texture>(px, px);
    // Hues spread round the wheel so neighbouring tiles differ.
    const float h = std::fmod(static_cast<float>(k) * 0.381966f, 1.0f) * 6.0f;
    const float f = h - std::floor(h);
    const int sector = static_cast<int>(h) % 6;
    float rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
    const Color tint{0.25f + 0.6f * rgb[sector][0], 0.25f + 0.6f * rgb[sector][1], 0.25f + 0.6f * rgb[sector][2], 1};
    const float c = (px - 1) * 0.5f;
    const float headY = -0.25f + 0.04f * static_cast<float>(k % 3);
    for (int y = 0; y < px; ++y)
      for (int x = 0; x < px; ++x) {
        const float fx = (x - c) / (px * 0.5f), fy = (y - c) / (px * 0.5f);
        const float r = std::sqrt(fx * fx + fy * fy);
        Color col = Color::lerp(tint, Color{tint.r * 0.5f, tint.g * 0.5f, tint.b * 0.5f, 1}, (fy + 1) * 0.5f);
        const bool head = std::hypot(fx, fy - headY) < 0.28f + 0.02f * static_cast<float>(k % 4);
        const bool body = fy > 0.3f && std::hypot(fx, fy - 1.05f) < 0.75f;
        if (head || body) col = Color::lerp(col, Color::white(), 0.7f);
        col.a = r < 0.94f ? 1.0f : r < 1.0f ? (1.0f - r) / 0.06f : 0.0f;
        t->set(x, y, col);
      }
    t->touch();
    return t;
  });
}

namespace {

using namespace menukit;
using namespace screenstyle;

// The menu's dialogs sit at 50..; the match-up screen covers the menu from 55 up.
constexpr int kBack = 55, kCard = 57, kSlot = 59, kTile = 60, kOver = 61, kText = 62;

float screenHalfWidth(Scene& s) {
  Engine& e = s.engine();
  return kUiHalfHeight * (e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / e.screenHeight() : 16.0f / 9);
}

// A player's card with its picture slot (a gold-rimmed window) and name; returns the slot.
GameObject* playerCard(Scene& s, GameObject* canvas, const std::string& id, Vector3 at, Vector2 card, Vector2 slot) {
  GameObject* c = node(s, id + "Frame", canvas, at);
  panel(s, "Card", c, {0, 0, 0}, card, kCard, Color::rgb255(48, 78, 132), Color::rgb255(26, 42, 78), 0.28f);
  panel(s, "CardGlow", c, {0, card.y * 0.5f - 0.03f, 0}, {card.x - 0.3f, 0.05f}, kCard + 1,
        Color::rgb255(150, 190, 255, 160), Color::rgb255(150, 190, 255, 40), 0.02f);
  GameObject* window = node(s, id + "Slot", c, {0, 0.45f, 0});
  panel(s, "Rim", window, {0, 0, 0}, {slot.x + 0.12f, slot.y + 0.12f}, kSlot - 1, Color::rgb255(255, 226, 130),
        Color::rgb255(200, 136, 36), 0.26f);
  panel(s, "Fill", window, {0, 0, 0}, slot, kSlot, Color::rgb255(10, 18, 34), Color::rgb255(24, 38, 66), 0.22f);
  return window;
}

// A notice strip across the lower part of the screen, hidden.
GameObject* notice(Scene& s, const std::string& name, GameObject* canvas, const std::string& message, float width,
                   Color top, Color bottom, Color ink) {
  GameObject* n = node(s, name, canvas, {0, -2.3f, 0});
  panel(s, "Back", n, {0, 0, 0}, {width, 0.6f}, kText, top, bottom, 0.3f);
  text(s, "Text", n, message, {0, -0.01f, 0}, 0.24f, true, ink, kText + 1);
  n->setActive(false);
  return n;
}

}  // namespace

ControlAvatars* buildMatchUpScreen(Scene& s) {
  const float halfW = screenHalfWidth(s);
  GameObject* canvas = s.create("MatchPlayersCanvas");
  canvas->layer = kUiLayer;
  // Opaque over the whole menu, wide enough for 21:9; the same night sky and spotlight.
  addImage(s, "MatchUpBackdrop", canvas, kUiLayer, {0, 0, 0}, {40, 8}, kBack,
           gradient(4, 64, Color::rgb255(26, 48, 86), Color::rgb255(14, 24, 40)));
  addImage(s, "MatchUpSpotlight", canvas, kUiLayer, {0, 0.4f, 0}, {13.0f, 7.5f}, kBack, art::disc(256),
           Color::rgb255(70, 110, 170, 45));
  auto* ca = canvas->addComponent<ControlAvatars>();
  ca->matchPlayersCanvas = canvas;

  const Vector2 card{3.0f, 3.9f}, slot{1.75f, 1.95f};
  const float cardX = std::min(3.9f, halfW - 0.25f - card.x * 0.5f), cardY = -0.05f;
  const float tile = 1.6f;
  text(s, "MatchUpTitle", canvas, StaticStrings::waitingForOpponent, {0, 3.05f, 0}, 0.36f, true, Color::white(), kText);

  // Own card on the left.
  GameObject* mine = playerCard(s, canvas, "My", {-cardX, cardY, 0}, card, slot);
  ca->myAvatar =
      addImage(s, "MyAvatar", mine, kUiLayer, {0, 0, 0}, {tile, tile}, kTile, art::avatarPlaceholder(128, 1));
  ca->myNameText = text(s, "MyName", canvas, "", {-cardX, cardY - 0.85f, 0}, 0.32f, true, Color::white(), kText);
  {
    auto* fit = ca->myNameText->gameObject().addComponent<FitWidth>();
    fit->width = card.x - 0.3f;
    fit->fontSize = 0.32f;
  }

  // The opponent's card: the roulette turns in its slot, clipped to the window.
  GameObject* theirs = playerCard(s, canvas, "Opponent", {cardX, cardY, 0}, card, slot);
  GameObject* column = node(s, "Roulette", theirs, {0, 0, 0});
  // Inside the window's rounded corners.
  column->addComponent<ClipWindow>()->size = {tile, slot.y - 0.2f};
  ca->tileHeight = tile + 0.15f;
  ca->wrapBelow = -(slot.y * 0.5f + tile * 0.5f + 0.1f);
  for (int i = 0; i < ca->addAvatars; ++i) {
    ca->sprites.push_back(rouletteAvatar(128, i));
    Image* t = addImage(s, "Tile" + std::to_string(i), column, kUiLayer, {0, ca->tileHeight * static_cast<float>(i), 0},
                        {tile, tile}, kTile, ca->sprites.back());
    ca->avatars.emplace_back(t);
  }
  // The reel's depth: tiles darken towards the window's top and bottom edges.
  // The fill's own colours at its edges (its top carries the bevel's light).
  const Color top = Color::rgb255(27, 34, 50), bottom = Color::rgb255(24, 38, 66);
  addImage(s, "RouletteTopShade", theirs, kUiLayer, {0, slot.y * 0.5f - 0.28f, 0}, {tile, 0.36f}, kOver,
           gradient(4, 32, top, Color{top.r, top.g, top.b, 0}));
  addImage(s, "RouletteBottomShade", theirs, kUiLayer, {0, -slot.y * 0.5f + 0.28f, 0}, {tile, 0.36f}, kOver,
           gradient(4, 32, Color{bottom.r, bottom.g, bottom.b, 0}, bottom));
  ca->noAvatarSprite = art::avatarPlaceholder(128, 2);
  ca->opponentNameText =
      text(s, "OpponentName", canvas, "", {cardX, cardY - 0.85f, 0}, 0.32f, true, Color::white(), kText);
  {
    auto* fit = ca->opponentNameText->gameObject().addComponent<FitWidth>();
    fit->width = card.x - 0.3f;
    fit->fontSize = 0.32f;
  }

  // VS between the two: a gold-rimmed medal on soft rays.
  GameObject* vs = node(s, "VsBadge", canvas, {0, 0.4f, 0});
  Image* glow =
      addImage(s, "VsRays", vs, kUiLayer, {0, 0, 0}, {3.0f, 3.0f}, kCard, rays(256), Color::rgb255(120, 170, 255, 120));
  glow->gameObject().addComponent<Spin>()->degreesPerSecond = -8;
  addImage(s, "VsRim", vs, kUiLayer, {0, 0, 0}, {1.36f, 1.36f}, kSlot, art::disc(128), kGold);
  addImage(s, "VsDisc", vs, kUiLayer, {0, 0, 0}, {1.22f, 1.22f}, kTile, art::disc(128), Color::rgb255(30, 48, 86));
  text(s, "VsShadow", vs, "VS", {0.03f, -0.05f, 0}, 0.56f, true, Color::rgb255(0, 0, 0, 140), kText);
  text(s, "VsText", vs, "VS", {0, -0.02f, 0}, 0.56f, true, kGold, kText + 1);

  // Stakes under each player and the pot between them.
  GameObject* stakes = node(s, "Stakes", canvas, {0, 0, 0});
  ca->stakes = stakes;
  ca->myPayoutCoins =
      coinPlate(s, "MyPayoutCoins", "MyCoin", stakes, {-cardX, cardY - 1.45f, 0}, {1.9f, 0.5f}, 0.3f, kText);
  ca->oppontentPayoutCoins =
      coinPlate(s, "OpponentPayoutCoins", "OpponentCoin", stakes, {cardX, cardY - 1.45f, 0}, {1.9f, 0.5f}, 0.3f, kText);
  ca->myCoinImage = stakes->findChild("MyPayoutCoinsPlate/MyCoin")->getComponent<Image>();
  ca->oppontentCoinImage = stakes->findChild("OpponentPayoutCoinsPlate/OpponentCoin")->getComponent<Image>();
  text(s, "PotCaption", stakes, "Pot", {0, -0.85f, 0}, 0.22f, true, kSoft, kText);
  ca->centerPayoutCoins =
      coinPlate(s, "CenterPayoutCoins", "PotCoin", stakes, {0, -1.4f, 0}, {2.4f, 0.66f}, 0.42f, kText);
  ca->centerPayoutCoins->text = "0";

  const float strip = std::min(8.6f, halfW * 2 - 0.6f);
  ca->longTimeMessage =
      notice(s, "LongTimeMessage", canvas, "It takes a while to find an opponent. Please wait or try later.", strip,
             Color::rgb255(30, 48, 84, 235), Color::rgb255(18, 30, 56, 235), kSoft);
  ca->cantPlayNowOppo = notice(s, "CantPlayNowOppo", canvas, StaticStrings::cantPlayRightNow, std::min(strip, 5.0f),
                               Color::rgb255(236, 86, 76), Color::rgb255(176, 40, 44), Color::white());
  // The opponent-away countdown, in a bubble over the opponent's card.
  const float bubbleW = std::min(4.4f, card.x + 1.2f);
  ca->messageBubble = bubble(s, "MessageBubble", canvas, {std::min(cardX, halfW - 0.15f - bubbleW * 0.5f), 2.3f, 0},
                             {bubbleW, 0.9f}, kText);
  ca->messageBubbleText = ca->messageBubble->getComponentInChildren<Text>();

  Button* cancel = pill(s, "CancelGameButton", canvas, "Cancel", {0, -3.05f, 0}, {2.2f, 0.56f}, kGrey, kText,
                        [ca] { ca->cancelMatching(); });
  ca->cancelGameButton = &cancel->gameObject();

  auto& bank = sound::SoundBank::shared();
  for (auto clip : {bank.turnStart(), bank.tableStart(), bank.turnStart()}) {
    GameObject* a = s.create("MatchUpSound", canvas);
    auto* src = a->addComponent<AudioSource>();
    src->clip = clip;
    ca->audioSources.emplace_back(src);
  }
  // Registered now: the hidden canvas wakes only when a search opens it.
  sceneRef<ControlAvatars>() = ca;
  sceneObjects().MatchPlayersCanvas = canvas;
  canvas->setActive(false);
  return ca;
}

void defineMatchUpPreviews(Engine& e) {
  enum class Stage { Searching, LongWait, Away, Found, Gone };
  const std::pair<const char*, Stage> previews[] = {{"MatchUpPreview", Stage::Searching},
                                                    {"MatchUpLongWaitPreview", Stage::LongWait},
                                                    {"MatchUpAwayPreview", Stage::Away},
                                                    {"MatchUpFoundPreview", Stage::Found},
                                                    {"MatchUpGonePreview", Stage::Gone}};
  for (auto [name, stage] : previews)
    e.defineScene(name, [stage = stage](Scene& s) {
      GameSession& g = session();
      g.profile.nameMy = "Marlowe";
      g.match.nameOpponent = stage == Stage::Found ? "Alexandrina Kowalska" : "Aiko Tanaka";  // the longest kind
      g.profile.coinsCount = 1850;
      g.match.payoutCoins = 1250;
      buildMenuScene(s);
      ControlAvatars* ca = sceneRef<ControlAvatars>().get();
      ca->MatchPlayer();
      if (stage == Stage::LongWait) ca->showLongTimeMessage();
      if (stage == Stage::Away) ca->showMessageBubble(StaticStrings::waitingForOpponent + " 38");
      if (stage == Stage::Found || stage == Stage::Gone) {
        // Where the roulette stops: one tile, the opponent's, in the window.
        ca->startedGame = true;
        for (auto& t : ca->avatars) t->gameObject().setActive(false);
        ca->avatars[3]->gameObject().setActive(true);
        ca->avatars[3]->gameObject().localPosition.y = 0;
        ca->opponentNameText->text = g.match.nameOpponent;
        ca->setBackButton(false);
      }
      if (stage == Stage::Found) {
        ca->stakes->setActive(true);
        ca->myPayoutCoins->text = ca->oppontentPayoutCoins->text = "0.7k";
        ca->centerPayoutCoins->text = "1.1k";
      }
      if (stage == Stage::Gone) ca->playerDisconnected();
    });
}

}  // namespace rl::scenes
