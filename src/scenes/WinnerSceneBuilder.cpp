#include "scenes/WinnerSceneBuilder.h"

#include "accounts/PlayFabManager.h"
#include "menu/AdvertController.h"
#include "menu/ShareButtons.h"
#include "platform/engine/AudioSource.h"
#include "scenes/SceneKit.h"
#include "state/GameManager.h"
#include "table/TableArt.h"
#include "table/WinnerControllerScript.h"
#include "table/sound/Sounds.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

const Color kNight = Color::rgb255(14, 24, 40);
const Color kGold = Color::rgb255(255, 214, 102);

GameObject* group(Scene& s, const std::string& name, GameObject* parent, Vector3 at) {
  GameObject* g = s.create(name, parent);
  g->layer = kUiLayer;
  g->localPosition = at;
  return g;
}

// A speech bubble above a player's panel, hidden until it has something to say.
GameObject* speechBubble(Scene& s, const std::string& name, Vector3 at) {
  GameObject* b = group(s, name, nullptr, at);
  addImage(s, "Back", b, kUiLayer, {0, 0, 0}, {3.6f, 0.6f}, 22, nullptr, Color::rgb255(240, 240, 240));
  Text* t = addLabel(s, "Text", "", {0, -0.02f, 0}, 0.26f, false, b);
  t->color = Color::rgb255(30, 30, 30);
  t->sortingOrder = 23;
  b->setActive(false);
  return b;
}

// The phrase dialog, hidden; its buttons are made when the script starts. `order` is its drawing layer.
void addPhraseDialog(Scene& s, WinnerControllerScript* w, int order) {
  GameObject* dialog = group(s, "ChatMessagesObject", nullptr, {0, 0, 0});
  addImage(s, "Back", dialog, kUiLayer, {0, -0.4f, 0}, {13.0f, 6.0f}, order, nullptr, Color::rgb255(8, 14, 26, 235));
  dialog->setActive(false);
  w->ChatMessagesObject = dialog;
  w->makePhraseButton = [&s, w, dialog, order](const std::string& phrase, int i) {
    const int col = i % 4, row = i / 4;
    Button* b = addButton(s, "Phrase" + std::to_string(i), phrase,
                          {-4.8f + 3.2f * static_cast<float>(col), 2.0f - 0.62f * static_cast<float>(row), 0}, {3.0f, 0.52f},
                          [w, phrase] { w->SendMessageEvent(phrase); });
    b->gameObject().setParent(dialog, false);
    b->gameObject().getComponent<Image>()->sortingOrder = order + 1;
    b->gameObject().getComponentInChildren<Text>()->sortingOrder = order + 2;
  };
}

}  // namespace

WinnerControllerScript* buildWinnerScene(Scene& s) {
  GameManager& g = GameManager::Instance();
  addCameras(s, {0, 0, -10}, kNight);
  addBackdrop(s, Color::rgb255(24, 44, 78), kNight);
  GameObject* root = s.create("WinnerController");
  auto* w = root->addComponent<WinnerControllerScript>();
  if (PlayFabManager* p = g.playfabManager.get(); p && !g.offlineMode) w->channel = &p->matchChannel();
  w->gameOverAdvert = menu::interstitialOnGameOver;
  w->leaveGameAdvert = menu::interstitialOnLeaveGame;

  addLabel(s, "PrizeCaption", "Prize", {0, 2.0f, 0}, 0.34f)->color = Color::rgb255(180, 200, 230);
  w->prizeText = addLabel(s, "PrizeText", "", {0.25f, 1.4f, 0}, 0.6f, true);
  w->prizeText->color = kGold;
  addImage(s, "PrizeCoin", nullptr, kUiLayer, {-0.75f, 1.42f, 0}, {0.5f, 0.5f}, 20, art::coinIcon(64));

  for (int side = 0; side < 2; ++side) {
    const float x = side == 0 ? -3.4f : 3.4f;
    Image* pic = addImage(s, side == 0 ? "MyImage" : "OppoImage", nullptr, kUiLayer, {x, 0.5f, 0}, {1.8f, 1.8f}, 20,
                          art::avatarPlaceholder(128, side + 1));
    Text* name = addLabel(s, side == 0 ? "MyName" : "OppoText", "", {x, -0.75f, 0}, 0.36f, true);
    GameObject* badge = group(s, side == 0 ? "MyWinner" : "OpponentWinner", nullptr, {x, 1.75f, 0});
    addLabel(s, "Text", "WINNER", {0, 0, 0}, 0.4f, true, badge)->color = kGold;
    badge->setActive(false);
    (side == 0 ? w->myImage : w->oppoImage) = pic;
    (side == 0 ? w->myName : w->oppoText) = name;
    (side == 0 ? w->myObject : w->opponentObject) = badge;
  }
  w->myMessageBubble = speechBubble(s, "MyMessageBubble", {-3.4f, 2.6f, 0});
  w->oppoMessageBubble = speechBubble(s, "OppoMessageBubble", {3.4f, 2.6f, 0});

  w->rematchButton = &addButton(s, "RematchButton", "Rematch", {0, -0.3f, 0}, {2.6f, 0.7f}, [w] { w->sendRematchRequest(); })
                          ->gameObject();
  addButton(s, "MenuButton", "Menu", {0, -1.2f, 0}, {2.6f, 0.7f}, [w] { w->loadMenuScene(); });
  addButton(s, "ChatButton", "Chat", {0, -2.1f, 0}, {2.6f, 0.7f}, [w] { w->sendMessageButton(); });
  w->shareButton = &addButton(s, "ShareButton", "Share", {0, -3.0f, 0}, {2.6f, 0.6f}, [] { menu::shareWonGame(); })->gameObject();

  addPhraseDialog(s, w, 40);

  auto& bank = sound::SoundBank::shared();
  for (auto clip : {bank.winStinger(), bank.loseStinger()}) {
    auto* a = s.create("WinnerSound", root)->addComponent<AudioSource>();
    a->clip = clip;
    w->audioSources.emplace_back(a);
  }
  return w;
}

void addTableChat(Scene& s, Vector3 buttonAt, float halfWidth) {
  GameManager& g = GameManager::Instance();
  PlayFabManager* p = g.playfabManager.get();
  if (!p || g.offlineMode) return;
  auto* w = s.create("TableChat")->addComponent<WinnerControllerScript>();
  w->isGameScene = true;
  w->channel = &p->matchChannel();
  // Below the top bar, under each player's name.
  w->myMessageBubble = speechBubble(s, "MyMessageBubble", {-halfWidth + 2.6f, 2.4f, 0});
  w->oppoMessageBubble = speechBubble(s, "OppoMessageBubble", {halfWidth - 2.6f, 2.4f, 0});
  for (GameObject* b : {w->myMessageBubble.get(), w->oppoMessageBubble.get()}) {
    b->getComponentInChildren<Image>()->sortingOrder = 60;
    b->getComponentInChildren<Text>()->sortingOrder = 61;
  }
  Button* chat = addButton(s, "ChatButton", "Chat", buttonAt, {0.8f, 0.42f}, [w] { w->sendMessageButton(); });
  chat->gameObject().getComponent<Image>()->sortingOrder = 44;
  chat->gameObject().getComponentInChildren<Text>()->sortingOrder = 45;
  addPhraseDialog(s, w, 70);
}

}  // namespace rl::scenes
