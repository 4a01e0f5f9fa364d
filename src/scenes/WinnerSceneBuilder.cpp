/*
 * Builds the screen shown after a match, and the chat controls that the table scene shares with
 * it. The builders create the objects, then store pointers and callbacks in a
 * WinnerControllerScript, which drives them from then on. Both winner badges start hidden; when
 * one is switched on, the shade on the opposite card sees it and greys that card. The quick-chat
 * dialog is also built hidden and empty, with a callback through which the controller adds its
 * phrase buttons.
 */
#include "scenes/WinnerSceneBuilder.h"

#include <algorithm>
#include <cmath>

#include "accounts/AccountSession.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/ScrollRect.h"
#include "shop/AdvertController.h"
#include "shop/ShareButtons.h"
#include "state/GameSession.h"
#include "state/StaticStrings.h"
#include "table/TableArt.h"
#include "table/WinnerControllerScript.h"
#include "table/sound/Sounds.h"
#include "ui/MenuKit.h"
#include "ui/SceneKit.h"
#include "ui/ScreenStyle.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;
using namespace menukit;
using namespace screenstyle;

namespace {

// Given to both the cameras and the backdrop, so the two agree where they meet.
const Color kNight = Color::rgb255(14, 24, 40);
// Drawing orders on this screen; the phrase dialog sits above all of them.
constexpr int kCard = 10, kGlow = 12, kOnCard = 14, kBubble = 30;

// Half the screen's width in UI units, from the height's fixed half and the aspect ratio. A height
// of zero or less falls back to 16:9 instead of dividing by it.
float screenHalfWidth(Scene& s) {
  Engine& e = s.engine();
  return kUiHalfHeight * (e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / e.screenHeight() : 16.0f / 9);
}

// The side that did not win steps back: its card, ring, picture and name lose their colour.
// Which side won is known only once the controller has started, so this watches the other
// side's winner badge.
class LoserShade : public Component {
 public:
  // Set by buildWinnerScene once both cards exist, since each card needs the badge of the other.
  // While it is unset the card counts as not lost.
  ScreenObject otherBadge;
  Ref<Image> card, ring, picture;
  Ref<Text> name;
  void update() override {
    const bool lost = otherBadge && otherBadge->activeSelf();
    // Colours are written only when the state flips. The card is built in its normal colours and
    // lost_ starts false, so nothing is touched until the other badge appears; if that badge is
    // hidden again, the normal colours come back.
    if (lost == lost_) return;
    lost_ = lost;
    const Color grey = Color::rgb255(150, 156, 170), white = Color::white();
    if (auto* c = card.get()) c->color = lost ? Color::rgb255(150, 160, 180) : white;
    if (auto* r = ring.get()) r->color = lost ? Color::rgb255(96, 106, 126) : kGold;
    if (auto* p = picture.get()) p->color = lost ? grey : white;
    if (auto* n = name.get()) n->color = lost ? Color::rgb255(150, 164, 190) : white;
  }

 private:
  bool lost_ = false;
};

// A player's card; the celebration (rays, laurel, trophy, ribbon) lives in the winner badge.
struct Side {
  // What the caller hands to the controller for one player. The objects belong to the scene.
  Image* picture;
  Text* name;
  GameObject* badge;
};

// Everything that marks a winner hangs from the badge, so switching that one object on or off
// shows or hides it all. The rest hangs from the slot and stays visible for both players. The
// object names are looked up later, here and in buildWinnerScene, so they must change together.
Side playerCard(Scene& s, bool mine, Vector3 at, Vector2 size) {
  GameObject* slot = node(s, mine ? "MyPanel" : "OpponentPanel", nullptr, at);
  GameObject* badge = node(s, mine ? "MyWinner" : "OpponentWinner", slot, {0, 0, 0});
  // The gold edge round the winner's card, behind it.
  panel(s, "WinnerEdge", badge, {0, 0, 0}, {size.x + 0.1f, size.y + 0.1f}, kCard - 1, Color::rgb255(255, 226, 130),
        Color::rgb255(200, 136, 36), 0.32f);
  Image* card =
      panel(s, "Card", slot, {0, 0, 0}, size, kCard, Color::rgb255(48, 78, 132), Color::rgb255(26, 42, 78), 0.28f);
  panel(s, "CardGlow", slot, {0, size.y * 0.5f - 0.03f, 0}, {size.x - 0.3f, 0.05f}, kCard + 1,
        Color::rgb255(150, 190, 255, 160), Color::rgb255(150, 190, 255, 40), 0.02f);

  const float avatarY = 0.3f, avatar = 1.45f;
  // Wider than the 3.0 card, so the rays spill past its sides. Their order, 12, puts them over the
  // card at 10 but under the picture at 14 and the laurel at 16.
  Image* rays = addImage(s, "WinnerRays", badge, kUiLayer, {0, avatarY, 0}, {3.6f, 3.6f}, kGlow, screenstyle::rays(256),
                         Color::rgb255(255, 214, 110, 210));
  // A full turn takes 36 seconds.
  rays->gameObject().addComponent<Spin>()->degreesPerSecond = 10;
  addImage(s, "WinnerLaurel", badge, kUiLayer, {0, avatarY - 0.05f, 0}, {2.35f, 2.35f}, kOnCard + 2, laurel(256));
  addImage(s, "WinnerTrophy", badge, kUiLayer, {0, size.y * 0.5f - 0.5f, 0}, {0.8f, 0.8f}, kOnCard + 3, trophy(128));
  GameObject* ribbonAt = node(s, "WinnerRibbon", badge, {0, avatarY - avatar * 0.5f - 0.12f, 0});
  addImage(s, "Band", ribbonAt, kUiLayer, {0, 0, 0}, {2.6f, 0.62f}, kOnCard + 3, ribbon(260, 62));
  text(s, "Text", ribbonAt, "WINNER", {0, 0.03f, 0}, 0.3f, true, Color::white(), kOnCard + 4);
  badge->addComponent<PopOut>();
  // Hidden until the result is known; an active badge here would grey the opposite card at once.
  badge->setActive(false);

  // The player number is part of the cache key, so the two placeholders do not share one cached
  // picture.
  const TexturePtr placeholder = cachedArt("avatarPlaceholder", 128, mine ? 1 : 2, 0,
                                           [mine] { return art::avatarPlaceholder(128, mine ? 1 : 2); });
  Image* picture =
      avatarInRing(s, mine ? "MyImage" : "OppoImage", slot, {0, avatarY, 0}, avatar, placeholder, kGold, kOnCard);
  Text* name =
      text(s, mine ? "MyName" : "OppoText", slot, "", {0, -1.25f, 0}, 0.32f, true, Color::white(), kOnCard + 2);
  // The name is still empty here and its length unknown, so the fitting is left to a component. On
  // a 3.0 card it gets 2.7 of width, starting from the normal type size.
  auto* fit = name->gameObject().addComponent<FitWidth>();
  fit->width = size.x - 0.3f;
  fit->fontSize = 0.32f;
  text(s, "Who", slot, mine ? "You" : "Opponent", {0, -1.68f, 0}, 0.2f, false, kSoft, kOnCard + 2);

  auto* shade = slot->addComponent<LoserShade>();
  shade->card = card;
  // avatarInRing returns the picture only, so the ring is found by its name, the picture's name
  // plus "Ring". The result is used without a null check, so the names must match.
  shade->ring = slot->findChild(mine ? "MyImageRing" : "OppoImageRing")->getComponent<Image>();
  shade->picture = picture;
  shade->name = name;
  return {picture, name, badge};
}

// The round chat control: a blue disc with a speech balloon, "Chat" under it.
Button* chatControl(Scene& s, Vector3 at, float size, std::function<void()> onClick) {
  // A corner radius of half the side turns the square panel into a disc.
  Image* disc = panel(s, "ChatButton", nullptr, at, {size, size}, kOnCard, kBlue.top, kBlue.bottom, size * 0.5f);
  auto* b = disc->gameObject().addComponent<Button>();
  b->addListener(std::move(onClick));
  addImage(s, "Icon", &disc->gameObject(), kUiLayer, {0, -0.02f, 0}, {size * 0.62f, size * 0.62f}, kOnCard + 1,
           chatIcon(96));
  text(s, "Text", &disc->gameObject(), "Chat", {0, -size * 0.5f - 0.2f, 0}, 0.22f, true, kSoft, kOnCard + 1);
  return b;
}

// The phrase dialog on a dimmed screen, hidden; its buttons are made when the script starts.
// `order` is its drawing layer.
void addPhraseDialog(Scene& s, WinnerControllerScript* w, int order) {
  const float halfW = screenHalfWidth(s);
  // At 16:9 the half width is 6.4, which gives four columns and a view 4 * 2.91 = 11.64 wide.
  // Below 6.0 it drops to three columns and 8.73.
  const int cols = halfW >= 6.0f ? 4 : 3;
  const Vector2 button{2.75f, 0.56f};
  const float gap = 0.16f;
  // Five and a half rows in view: the half row says there are more.
  const Vector2 view{cols * (button.x + gap), 0.1f + 5.5f * (button.y + gap)};
  // The extra 1.3 of height is 0.9 above the view for the title and close button, and 0.4 below
  // it.
  const Vector2 window{view.x + 0.5f, view.y + 1.3f};

  GameObject* dialog = node(s, "ChatMessagesObject", nullptr, {0, 0, 0});
  GameObject* win = dialogWindow(s, dialog, {0, 0, 0}, window, order);
  dialog->findChild("Dim")->addComponent<Button>()->addListener([w] { w->hideMessageDialog(); });
  // Taps on the window itself do not reach the dim's close.
  win->findChild("Back")->hitArea = HitArea::rect(window.x, window.y);
  const float top = window.y * 0.5f;
  text(s, "ChatTitle", win, "Quick Chat", {0, top - 0.45f, 0}, 0.36f, true, Color::white(), order + 3);
  pill(s, "ChatClose", win, "X", {window.x * 0.5f - 0.5f, top - 0.45f, 0}, {0.55f, 0.55f}, kOrange, order + 3,
       [w] { w->hideMessageDialog(); });

  GameObject* mask = node(s, "PhraseView", win, {0, top - 0.9f - view.y * 0.5f, 0});
  auto* scroll = mask->addComponent<ScrollRect>();
  scroll->viewportSize = view;
  scroll->contentSize = view;
  GameObject* list = node(s, "ChatMessagesList", mask, {0, 0, 0});
  // The view keeps the list's centre; its rows hang from its top edge, which moves as they come.
  GameObject* rows = node(s, "Rows", list, {0, view.y * 0.5f, 0});
  // Rows fade out under the view's lower edge: there are more below.
  const Color back = Color::rgb255(18, 30, 54);
  // Drawn at order + 6, over the buttons at order + 4, and fixed to the window so it stays put
  // while the rows scroll. It blends into the same colour with zero alpha, so no other tint shows
  // on the way.
  addImage(s, "PhraseFade", win, kUiLayer, {0, top - 0.9f - view.y + 0.2f, 0}, {view.x, 0.4f}, order + 6,
           gradient(4, 32, Color{back.r, back.g, back.b, 0}, back));
  scroll->content = list;
  dialog->setActive(false);
  w->ChatMessagesObject = dialog;
  Ref<ScrollRect> scrollRef(scroll);
  // Adds the button for phrase i, filling rows from left to right. The scene, the controller and
  // the rows object are captured as plain references and pointers, so the callback must not be
  // used after they are gone. Call it with rising i: the content height is set from the current
  // row alone, and a lower index later would shrink it.
  w->makePhraseButton = [&s, w, rows, order, cols, button, gap, view, scrollRef](const std::string& phrase, int i) {
    // With four columns, i = 5 gives column 1, row 1, and so a centre at x = -5.82 + 2.91 * 1.5 =
    // -1.455 and y = -0.1 - 0.72 * 1.5 = -1.18.
    const int col = i % cols, row = i / cols;
    const Vector3 at{-view.x * 0.5f + (button.x + gap) * (static_cast<float>(col) + 0.5f),
                     -0.1f - (button.y + gap) * (static_cast<float>(row) + 0.5f), 0};
    Button* b = pill(
        s, "Phrase" + std::to_string(i), rows, phrase, at, button, kBlue, order + 4,
        [w, phrase] { w->SendMessageEvent(phrase); }, 0.4f);
    // Long phrases take a smaller type rather than running out of the button.
    Text* t = b->gameObject().getComponentInChildren<Text>();
    // Counts bytes, so accented letters in UTF-8 count more than once and make the type smaller.
    // The minimum of 1 keeps an empty phrase from dividing by zero.
    const float chars = static_cast<float>(std::max<std::size_t>(1, phrase.size()));
    // Takes 0.62 of the type size as a character's width: 20 characters in the 2.45 available give
    // at most about 0.198. Short phrases keep the pill's own size.
    t->fontSize = std::min(t->fontSize, (button.x - 0.3f) / (0.62f * chars));
    if (ScrollRect* sr = scrollRef.get()) {
      // Five rows need 3.8 and still fit the 4.06 view, so the content stays at the view's height;
      // the sixth makes it 4.52 and there is something to scroll.
      sr->contentSize.y = std::max(view.y, 0.2f + (button.y + gap) * static_cast<float>(row + 1));
      rows->localPosition.y = sr->contentSize.y * 0.5f;
      // The taller content has moved the top edge, so the list is put back to its start after each
      // button.
      sr->scrollToTop();
    }
  };
}

}  // namespace

// Creates the controller first, because the buttons' callbacks capture it, then fills in its
// fields as the objects are made. The returned pointer belongs to the scene.
WinnerControllerScript* buildWinnerScene(Scene& s) {
  GameSession& g = session();
  addCameras(s, {0, 0, -10}, kNight);
  addBackdrop(s, Color::rgb255(26, 48, 86), kNight);
  addImage(s, "Spotlight", nullptr, kUiLayer, {0, 0.6f, 0}, {13.0f, 7.5f}, 1, art::disc(256),
           Color::rgb255(70, 110, 170, 45));
  GameObject* root = s.create("WinnerController");
  auto* w = root->addComponent<WinnerControllerScript>();
  // The match channel is attached only for a signed-in session in an online match; otherwise the
  // controller's channel is left as it was.
  if (AccountSession* p = sessionRef<AccountSession>(g).get(); p && !g.match.offlineMode)
    w->channel = &p->matchChannel();
  w->gameOverAdvert = menu::interstitialOnGameOver;
  w->leaveGameAdvert = menu::interstitialOnLeaveGame;

  const float halfW = screenHalfWidth(s);
  const Vector2 card{3.0f, 4.2f};
  // Cards stand 4.1 from the middle where there is room, else 0.2 inside the screen's edge. At
  // 16:9 the limit is 4.7, so 4.1 holds; at 4:3 the half width is 4.8 and the cards move in to
  // 3.1, leaving 1.6 each side of the middle for the buttons.
  const float cardX = std::min(4.1f, halfW - 0.2f - card.x * 0.5f), cardY = -0.25f;

  // The prize at the top, between the two players.
  text(s, "PrizeCaption", nullptr, "Prize", {0, 3.0f, 0}, 0.26f, true, kSoft);
  w->prizeText = coinPlate(s, "PrizeText", "PrizeCoin", nullptr, {0, 2.4f, 0}, {2.7f, 0.74f}, 0.46f, kOnCard);

  // The player's own card goes on the left, the opponent's on the right.
  for (bool mine : {true, false}) {
    const Side side = playerCard(s, mine, {mine ? -cardX : cardX, cardY, 0}, card);
    (mine ? w->myImage : w->oppoImage) = side.picture;
    (mine ? w->myName : w->oppoText) = side.name;
    (mine ? w->myObject : w->opponentObject) = side.badge;
  }
  // Each side's shade watches the other's badge.
  s.find("MyPanel")->getComponent<LoserShade>()->otherBadge = w->opponentObject;
  s.find("OpponentPanel")->getComponent<LoserShade>()->otherBadge = w->myObject;

  const Vector2 bubbleSize{std::min(3.3f, card.x + 0.3f), 0.95f};
  w->myMessageBubble = bubble(s, "MyMessageBubble", nullptr, {-cardX, 2.5f, 0}, bubbleSize, kBubble);
  w->oppoMessageBubble = bubble(s, "OppoMessageBubble", nullptr, {cardX, 2.5f, 0}, bubbleSize, kBubble);

  // Rematch leads; the way back to the menu is quieter; chat is its own round control.
  w->rematchButton = &pill(
                          s, "RematchButton", nullptr, "Rematch", {0, 0.55f, 0}, {2.8f, 0.84f}, kGreen, kOnCard,
                          [w] { w->sendRematchRequest(); }, 0.42f)
                          ->gameObject();
  pill(s, "MenuButton", nullptr, "Menu", {0, -0.5f, 0}, {2.3f, 0.62f}, kGrey, kOnCard, [w] { w->loadMenuScene(); });
  chatControl(s, {0, -1.55f, 0}, 0.82f, [w] { w->sendMessageButton(); });
  const Style social{Color::rgb255(92, 124, 200), Color::rgb255(52, 80, 156), Color::white()};
  w->shareButton = &pill(s, "ShareButton", nullptr, "Share", {0, -2.85f, 0}, {2.3f, 0.56f}, social, kOnCard, [] {
                      menu::shareWonGame();
                    })->gameObject();

  // Layer 40 lifts the dialog over the message bubbles at 30.
  addPhraseDialog(s, w, 40);

  auto& bank = sound::SoundBank::shared();
  // The order matters to whoever indexes audioSources: 0 is the win sound, 1 the lose sound.
  for (auto clip : {bank.winStinger(), bank.loseStinger()}) {
    auto* a = s.create("WinnerSound", root)->addComponent<AudioSource>();
    a->clip = clip;
    w->audioSources.emplace_back(a);
  }
  return w;
}

// Puts quick chat on the table by reusing the winner screen's controller with isGameScene set.
// Only the channel, the bubbles and the phrase dialog are filled in; badges, prize, sounds and
// rematch button are not, so controller code that runs in this mode must not count on them.
void addTableChat(Scene& s, Vector3 buttonAt, float halfWidth) {
  GameSession& g = session();
  AccountSession* p = sessionRef<AccountSession>(g).get();
  // Without an account session or in an offline match there is nobody to write to, so no button
  // appears at all.
  if (!p || g.match.offlineMode) return;
  auto* w = s.create("TableChat")->addComponent<WinnerControllerScript>();
  w->isGameScene = true;
  w->channel = &p->matchChannel();
  // Below the top bar, under each player's name, the tail up to it.
  const Vector2 size{3.3f, 0.9f};
  w->myMessageBubble = bubble(s, "MyMessageBubble", nullptr, {-halfWidth + 2.6f, 2.2f, 0}, size, 60, true);
  w->oppoMessageBubble = bubble(s, "OppoMessageBubble", nullptr, {halfWidth - 2.6f, 2.2f, 0}, size, 60, true);
  pill(
      s, "ChatButton", nullptr, "Chat", buttonAt, {0.8f, 0.42f}, kBlue, 44, [w] { w->sendMessageButton(); }, 0.5f);
  // Above the chat bubbles at 60 and the button at 44.
  addPhraseDialog(s, w, 70);
}

// Registers three sample versions of the winner screen: a win, a loss with both bubbles out, and a
// win with the phrase dialog open. Building one overwrites names, coins and result in the shared
// session.
void defineWinnerPreviews(Engine& e) {
  struct Preview {
    const char* name;
    bool won, bubble, dialog;
  };
  // Each scene function takes its own copy of p, because the list lasts only as long as this loop.
  for (const Preview& p :
       {Preview{"WinnerWonPreview", true, false, false}, Preview{"WinnerLostPreview", false, true, false},
        Preview{"WinnerChatPreview", true, false, true}})
    e.defineScene(p.name, [p](Scene& s) {
      GameSession& g = session();
      // A name of the longest kind on the losing side.
      g.profile.nameMy = p.won ? "Marlowe" : "Maximilian Oberstein";
      g.match.nameOpponent = "Aiko Tanaka";
      g.match.payoutCoins = 1250;
      g.profile.coinsCount = 5000;
      g.match.iWon = p.won;
      g.profile.ownedChats = "'1'";
      WinnerControllerScript* w = buildWinnerScene(s);
      // Fills the bubbles directly, with no message sent, and hides the rematch button to show the
      // middle column without it.
      if (p.bubble) {
        w->oppoMessageBubble->getComponentInChildren<Text>()->text = StaticStrings::cantPlayRightNow;
        w->oppoMessageBubble->setActive(true);
        w->myMessageBubble->getComponentInChildren<Text>()->text = "I know you have it in you!";
        w->myMessageBubble->setActive(true);
        w->rematchButton->setActive(false);
      }
      if (p.dialog) w->sendMessageButton();
    });
}

}  // namespace rl::scenes
