// The friends features' pieces of the menu and the table: the invitation dialog, the table's
// small menu with its add-friend control, and the friend-request dialog.
#include "scenes/FriendScenes.h"

#include "accounts/FriendDialogs.h"
#include "scenes/SceneKit.h"
#include "state/GameManager.h"
#include "table/CueController.h"
#include "table/TableArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

const Color kPanel = Color::rgb255(20, 30, 50);
const Color kDim = Color::rgb255(0, 0, 0, 150);

// Dialogs sit centred on a dimmed screen that also keeps taps off what lies below.
void dimBackdrop(Scene& s, GameObject* parent, int order) {
  Image* dim = addImage(s, "Dim", parent, kUiLayer, {0, 0, 0}, {40.0f, 12.0f}, order, nullptr, kDim);
  dim->gameObject().addComponent<Button>();
}

Button* dialogButton(Scene& s, GameObject* parent, const std::string& name, const std::string& caption, Vector3 at,
                     int order, std::function<void()> onClick) {
  Button* b = addButton(s, name, caption, at, {1.6f, 0.56f}, std::move(onClick));
  b->gameObject().setParent(parent, false);
  b->gameObject().getComponent<Image>()->sortingOrder = order;
  b->gameObject().getComponentInChildren<Text>()->sortingOrder = order + 1;
  return b;
}

}  // namespace

void addInvitationDialog(Scene& s) {
  GameObject* holder = s.create("InvitationDialog");
  holder->layer = kUiLayer;
  auto* d = holder->addComponent<PhotonChatListener>();
  GameObject* panel = s.create("InvitationPanel", holder);
  panel->layer = kUiLayer;
  dimBackdrop(s, panel, 53);
  addImage(s, "Back", panel, kUiLayer, {0, 0, 0}, {6.8f, 2.6f}, 54, nullptr, kPanel);
  d->text = addLabel(s, "InvitationText", "", {0, 0.75f, 0}, 0.3f, true, panel);
  d->text->sortingOrder = 55;
  addImage(s, "InvitationCoin", panel, kUiLayer, {-0.45f, 0.15f, 0}, {0.32f, 0.32f}, 55,
           cachedArt("coinIcon", 64, 0, 0, [] { return art::coinIcon(64); }));
  Text* stake = addLabel(s, "InvitationStake", "", {0.1f, 0.15f, 0}, 0.32f, true, panel);
  stake->sortingOrder = 55;
  stake->color = Color::rgb255(255, 214, 102);
  d->payoutCoinsText = stake;
  d->rejectButton = &dialogButton(s, panel, "InvitationRejectButton", "Reject", {-1.0f, -0.65f, 0}, 55, [d] {
                       d->hideDialog("rejected");
                     })->gameObject();
  d->acceptButton = &dialogButton(s, panel, "InvitationAcceptButton", "Accept", {1.0f, -0.65f, 0}, 55, [d] {
                       d->hideDialog("accepted");
                     })->gameObject();
  d->okButton = &dialogButton(s, panel, "InvitationOkButton", "OK", {0, -0.65f, 0}, 55, [d] {
                   d->hideDialog("ok");
                 })->gameObject();
  d->panel = panel;
  d->matchPlayersCanvas = GameManager::Instance().MatchPlayersCanvas;
  panel->setActive(false);
  // Registered at once as well: a message may come before the dialog's first frame.
  GameManager::Instance().invitationDialog = holder;
}

void addTableFriendMenu(Scene& s, Vector3 buttonAt) {
  GameManager& g = GameManager::Instance();
  GameObject* holder = s.create("SmallMenuHolder");
  auto* menu = holder->addComponent<PlayFabAddFriend>();
  auto* check = holder->addComponent<CheckIfPlayerIsFriend>();
  Image* back = addImage(s, "SmallMenu", nullptr, kUiLayer, {0, 0, 0}, {3.2f, 3.2f}, 60, nullptr, kPanel);
  GameObject* panel = &back->gameObject();
  dimBackdrop(s, panel, 59);
  menu->menuObject = panel;
  check->mainObject = panel;
  check->AddFriendButton = &dialogButton(s, panel, "AddFriendButton", "Add Friend", {0, 0.9f, 0}, 61, [menu] {
                              menu->AddFriend();
                            })->gameObject();
  dialogButton(s, panel, "LeaveGameButton", "Leave", {0, 0, 0}, 61, [menu] { menu->LeaveGame(); });
  dialogButton(s, panel, "CloseSmallMenuButton", "Close", {0, -0.9f, 0}, 61, [menu] { menu->hideMenu(); });
  panel->setActive(false);
  Button* open = addButton(s, "SmallMenuButton", "More", buttonAt, {0.8f, 0.42f}, [menu] { menu->showMenu(); });
  open->gameObject().getComponent<Image>()->sortingOrder = 44;
  open->gameObject().getComponentInChildren<Text>()->sortingOrder = 45;

  // The opponent's friend request (event 192) shows this panel.
  Image* reqBack = addImage(s, "FriendRequestDialog", nullptr, kUiLayer, {0, 0, 0}, {7.4f, 2.2f}, 64, nullptr, kPanel);
  GameObject* request = &reqBack->gameObject();
  dimBackdrop(s, request, 63);
  auto* d = request->addComponent<PhotonChatListener2>();
  d->text = addLabel(s, "FriendRequestText", "", {0, 0.5f, 0}, 0.28f, true, request);
  d->text->sortingOrder = 65;
  d->rejectButton = &dialogButton(s, request, "FriendRequestRejectButton", "Reject", {-1.0f, -0.5f, 0}, 65, [d] {
                       d->hideDialog("rejected");
                     })->gameObject();
  d->acceptButton = &dialogButton(s, request, "FriendRequestAcceptButton", "Accept", {1.0f, -0.5f, 0}, 65, [d] {
                       d->accept();
                     })->gameObject();
  d->okButton = &dialogButton(s, request, "FriendRequestOkButton", "OK", {0, -0.5f, 0}, 65, [d] {
                   d->hideDialog("ok");
                 })->gameObject();
  request->setActive(false);
  g.invitationDialog = request;
  if (GameObject* white = s.find("WhiteBall", true))
    if (auto* cc = white->getComponent<CueController>()) cc->invitiationDialog = request;
}

}  // namespace rl::scenes
