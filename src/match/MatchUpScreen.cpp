/*
 * Lays out the match-up screen: the player's frame on the left, a column of painted portraits on
 * the right, the stakes below them, then notices, a cancel button and sounds. Everything hangs
 * under one canvas, and the parts worth reaching later are stored in the ControlAvatars component
 * on it, so this code only builds and that component does the driving. Sorting orders stack the
 * layers: backdrop 55, pictures 60, covers 61, text 62 and the cancel caption 63. The builder ends
 * by registering canvas and component with the GameManager and hiding the canvas.
 */
#include "match/MatchUpScreen.h"

#include <cmath>

#include "match/ControlAvatars.h"
#include "platform/engine/TextureCache.h"
#include "scenes/SceneKit.h"
#include "state/GameManager.h"
#include "state/StaticStrings.h"
#include "table/TableArt.h"
#include "table/sound/Sounds.h"

namespace rl::scenes {

using namespace rl::engine;

// The cache key holds both px and k because both change the pixels; dropping one would hand back
// the wrong picture.
TexturePtr rouletteAvatar(int px, int k) {
  return cachedTexture("rouletteAvatar," + std::to_string(px) + "," + std::to_string(k), [px, k] {
    auto t = std::make_shared<Texture>(px, px);
    // Hues spread round the wheel so neighbouring tiles differ.
    const float h = std::fmod(static_cast<float>(k) * 0.381966f, 1.0f) * 6.0f;
    // h is the hue on a six-part wheel: sector picks the part and f is the way through it. For k =
    // 1, h is about 2.29, so sector 2 and f 0.29 give {0, 1, 0.29}, a green with some blue.
    const float f = h - std::floor(h);
    const int sector = static_cast<int>(h) % 6;
    float rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
    // Squeezes each channel into 0.25 to 0.85, so no tile gets a black or glaring channel; the
    // green of k = 1 becomes about (0.25, 0.85, 0.43).
    const Color tint{0.25f + 0.6f * rgb[sector][0], 0.25f + 0.6f * rgb[sector][1], 0.25f + 0.6f * rgb[sector][2], 1};
    // The centre lies between pixels for an even size (63.5 for 128), which keeps the disc
    // symmetric. fx and fy then run from just above -1 to just below 1, with fy growing from head
    // to shoulders.
    const float c = (px - 1) * 0.5f;
    const float headY = -0.25f + 0.04f * static_cast<float>(k % 3);
    for (int y = 0; y < px; ++y)
      for (int x = 0; x < px; ++x) {
        const float fx = (x - c) / (px * 0.5f), fy = (y - c) / (px * 0.5f);
        const float r = std::sqrt(fx * fx + fy * fy);
        Color col = Color::lerp(tint, Color{tint.r * 0.5f, tint.g * 0.5f, tint.b * 0.5f, 1}, (fy + 1) * 0.5f);
        // Head height varies with k % 3 and head size with k % 4, so the pair repeats only after
        // 12 pictures.
        const bool head = std::hypot(fx, fy - headY) < 0.28f + 0.02f * static_cast<float>(k % 4);
        // The shoulders are the top of a circle centred just outside the picture, starting at fy
        // 0.3. The lowest, largest head ends at 0.17, so a gap always stays between the two.
        const bool body = fy > 0.3f && std::hypot(fx, fy - 1.05f) < 0.75f;
        if (head || body) col = Color::lerp(col, Color::white(), 0.7f);
        // Opaque up to radius 0.94, then a soft rim fading to nothing at 1; at 0.97 alpha is 0.5.
        col.a = r < 0.94f ? 1.0f : r < 1.0f ? (1.0f - r) / 0.06f : 0.0f;
        t->set(x, y, col);
      }
    t->touch();
    return t;
  });
}

namespace {

// Order 62 puts every label above the roulette covers at 61; the opponent's name and the message
// bubble's text rely on their backgrounds staying below that.
Text* label(Scene& s, const std::string& name, const std::string& text, GameObject* parent, Vector3 at, float size,
            bool bold = false) {
  Text* t = addLabel(s, name, text, at, size, bold, parent);
  t->sortingOrder = 62;
  t->gameObject().layer = kUiLayer;
  return t;
}

}  // namespace

ControlAvatars* buildMatchUpScreen(Scene& s) {
  GameObject* canvas = s.create("MatchPlayersCanvas");
  canvas->layer = kUiLayer;
  // Wide enough to cover the menu on 21:9.
  addImage(s, "MatchUpBackdrop", canvas, kUiLayer, {0, 0, 0}, {40, 8}, 55, nullptr, Color::rgb255(10, 18, 32, 252));
  auto* ca = canvas->addComponent<ControlAvatars>();
  ca->matchPlayersCanvas = canvas;

  // Own frame on the left, the roulette on the right.
  ca->myAvatar = addImage(s, "MyAvatar", canvas, kUiLayer, {-3.2f, 0.4f, 0}, {1.8f, 1.8f}, 60,
                          art::avatarPlaceholder(128, 1));
  ca->myNameText = label(s, "MyName", "", canvas, {-3.2f, -0.9f, 0}, 0.36f, true);
  label(s, "VsText", "VS", canvas, {0, 0.4f, 0}, 0.7f, true)->color = Color::rgb255(255, 214, 102);

  GameObject* column = s.create("Roulette", canvas);
  column->layer = kUiLayer;
  column->localPosition = {3.2f, 0.4f, 0};
  // The component's own count sets the number of tiles, and sprites[i] is the picture that tile i
  // starts with, so both lists must grow together. Tiles are stacked upwards 1.3 apart: moving the
  // column down by 1.3 brings the next one to the place of the last.
  for (int i = 0; i < ca->addAvatars; ++i) {
    ca->sprites.push_back(rouletteAvatar(128, i));
    Image* tile = addImage(s, "Tile" + std::to_string(i), column, kUiLayer, {0, 1.3f * static_cast<float>(i), 0},
                           {1.8f, 1.8f}, 60, ca->sprites.back());
    ca->avatars.emplace_back(tile);
  }
  ca->noAvatarSprite = art::avatarPlaceholder(128, 2);
  ca->opponentNameText = label(s, "OpponentName", "", canvas, {3.2f, -0.9f, 0}, 0.36f, true);
  // The roulette's window: tiles above and below it are covered.
  addImage(s, "RouletteTopCover", canvas, kUiLayer, {3.2f, 3.0f, 0}, {2.4f, 3.2f}, 61, nullptr, Color::rgb255(10, 18, 32));
  // The top cover spans y 1.4 to 4.6 and this one -3.8 to -1.4, which leaves a window from -1.4 to
  // 1.4 round the column's centre at 0.4. Moving a cover or the column means checking these
  // numbers again.
  addImage(s, "RouletteBottomCover", canvas, kUiLayer, {3.2f, -2.6f, 0}, {2.4f, 2.4f}, 61, nullptr,
           Color::rgb255(10, 18, 32));
  label(s, "MatchUpTitle", StaticStrings::waitingForOpponent, canvas, {0, 2.9f, 0}, 0.4f, true);

  // Stakes on each side and the pot between them.
  GameObject* stakes = s.create("Stakes", canvas);
  // One parent for the three amounts and the coin, so switching this node shows or hides them
  // together.
  stakes->layer = kUiLayer;
  ca->stakes = stakes;
  ca->myPayoutCoins = label(s, "MyPayoutCoins", "", stakes, {-3.2f, -1.5f, 0}, 0.36f, true);
  ca->oppontentPayoutCoins = label(s, "OpponentPayoutCoins", "", stakes, {3.2f, -1.5f, 0}, 0.36f, true);
  ca->centerPayoutCoins = label(s, "CenterPayoutCoins", "0", stakes, {0, -1.5f, 0}, 0.5f, true);
  for (Text* t : {ca->myPayoutCoins.get(), ca->oppontentPayoutCoins.get(), ca->centerPayoutCoins.get()})
    t->color = Color::rgb255(255, 214, 102);
  addImage(s, "PotCoin", stakes, kUiLayer, {0, -0.9f, 0}, {0.5f, 0.5f}, 62, art::coinIcon(64));

  // This notice and the one after it occupy the same spot, so they are meant to be shown one at a
  // time. Neither they nor the bubble are switched off here; only the canvas as a whole is.
  GameObject* longWait = s.create("LongTimeMessage", canvas);
  longWait->layer = kUiLayer;
  label(s, "Text", "It takes a while to find an opponent. Please wait or try later.", longWait, {0, -2.4f, 0}, 0.28f);
  ca->longTimeMessage = longWait;
  GameObject* cant = s.create("CantPlayNowOppo", canvas);
  cant->layer = kUiLayer;
  label(s, "Text", StaticStrings::cantPlayRightNow, cant, {0, -2.4f, 0}, 0.4f, true)->color = Color::rgb255(255, 120, 100);
  ca->cantPlayNowOppo = cant;
  GameObject* bubble = s.create("MessageBubble", canvas);
  bubble->layer = kUiLayer;
  addImage(s, "BubbleBack", bubble, kUiLayer, {3.2f, 1.9f, 0}, {4.0f, 0.6f}, 61, nullptr, Color::rgb255(240, 240, 240));
  ca->messageBubbleText = label(s, "Text", "", bubble, {3.2f, 1.88f, 0}, 0.26f);
  ca->messageBubbleText->color = Color::rgb255(30, 30, 30);
  ca->messageBubble = bubble;

  Button* cancel = addButton(s, "CancelGameButton", "Cancel", {0, -3.0f, 0}, {2.2f, 0.6f}, [ca] { ca->cancelMatching(); });
  // The canvas stays at the origin, so the button's place is the same before and after it is
  // parented. As a child it hides with the screen, and the ca its handler captured lives on that
  // same canvas.
  cancel->gameObject().setParent(canvas);
  cancel->gameObject().getComponent<Image>()->sortingOrder = 62;
  cancel->gameObject().getComponentInChildren<Text>()->sortingOrder = 63;
  ca->cancelGameButton = &cancel->gameObject();

  auto& bank = sound::SoundBank::shared();
  // The three sources share an object name, so their position in audioSources is what tells them
  // apart: 0 and 2 hold the turn clip, 1 the table clip.
  for (auto clip : {bank.turnStart(), bank.tableStart(), bank.turnStart()}) {
    GameObject* a = s.create("MatchUpSound", canvas);
    auto* src = a->addComponent<AudioSource>();
    src->clip = clip;
    ca->audioSources.emplace_back(src);
  }
  // Registered now: the hidden canvas wakes only when a search opens it.
  GameManager::Instance().controlAvatars = ca;
  GameManager::Instance().MatchPlayersCanvas = canvas;
  // Every object above is under the canvas, so this one switch hides the whole screen.
  canvas->setActive(false);
  return ca;
}

}  // namespace rl::scenes
