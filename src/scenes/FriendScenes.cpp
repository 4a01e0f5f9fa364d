// The friends features' pieces of the menu and the table: the invitation dialog, the table's
// small menu with its add-friend control, and the friend-request dialog.
#include "scenes/FriendScenes.h"

#include "accounts/FriendDialogs.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"
#include "table/TableArt.h"
#include "ui/MenuKit.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;
using namespace rl::scenes::menukit;

namespace {

constexpr float kMenuWidth = 3.2f, kMenuHeight = 3.2f;

// The small menu loses its add-friend row by shrinking its own picture's height; the visible
// window follows that height, keeping its foot where it was so the rows left stay centred in it.
class SmallMenuFit : public Component {
 public:
  Ref<Image> sizer, rim, back;
  void onEnable() override { fit(); }
  void update() override { fit(); }

 private:
  void fit() {
    Image* s = sizer.get();
    if (!s || s->size.y == height_) return;
    height_ = s->size.y;
    const float y = -(kMenuHeight - height_) * 0.5f;
    paint(rim.get(), {kMenuWidth + 0.06f, height_ + 0.06f}, y, 0.3f, Color::rgb255(130, 160, 210),
          Color::rgb255(60, 80, 120));
    paint(back.get(), {kMenuWidth, height_}, y, 0.28f, Color::rgb255(40, 64, 106), Color::rgb255(18, 30, 54));
  }
  static void paint(Image* img, Vector2 size, float y, float radius, Color top, Color bottom) {
    if (!img) return;
    img->size = size;
    img->texture = art::roundedRect(int(size.x * 100), int(size.y * 100), int(radius * 100), top, bottom);
    img->gameObject().localPosition = {0, y, 0};
  }
  float height_ = -1;
};

}  // namespace

// Over every screen of the menu and its message dialog: a challenge must be seen wherever it lands.
constexpr int kInvitation = 110;

void addInvitationDialog(Scene& s) {
  GameObject* holder = node(s, "InvitationDialog", nullptr, {0, 0, 0});
  auto* d = holder->addComponent<ChallengeDialog>();
  GameObject* panel = node(s, "InvitationPanel", holder, {0, 0, 0});
  GameObject* window = dialogWindow(s, panel, {0, 0, 0}, {6.6f, 2.7f}, kInvitation);
  d->text = text(s, "InvitationText", window, "", {0, 0.72f, 0}, 0.32f, true, Color::white(), kInvitation + 3);
  d->text->wrapWidth = 6.1f;
  addImage(s, "InvitationCoin", window, kUiLayer, {-0.5f, 0.08f, 0}, {0.34f, 0.34f}, kInvitation + 3,
           cachedArt("coinIcon", 64, 0, 0, [] { return art::coinIcon(64); }));
  d->payoutCoinsText = text(s, "InvitationStake", window, "", {0.14f, 0.08f, 0}, 0.34f, true, kGold, kInvitation + 3);
  const Vector2 button{2.2f, 0.6f};
  d->rejectButton =
      &pill(s, "InvitationRejectButton", window, "Reject", {-1.3f, -0.72f, 0}, button, kGrey, kInvitation + 3, [d] {
         d->hideDialog("rejected");
       })->gameObject();
  d->acceptButton =
      &pill(s, "InvitationAcceptButton", window, "Accept", {1.3f, -0.72f, 0}, button, kGreen, kInvitation + 3, [d] {
         d->hideDialog("accepted");
       })->gameObject();
  d->okButton = &pill(s, "InvitationOkButton", window, "OK", {0, -0.72f, 0}, button, kOrange, kInvitation + 3, [d] {
                   d->hideDialog("ok");
                 })->gameObject();
  d->panel = panel;
  d->matchPlayersCanvas = sceneObjects().MatchPlayersCanvas;
  panel->setActive(false);
  // Registered at once as well: a message may come before the dialog's first frame.
  sceneObjects().invitationDialog = holder;
}

void addTableFriendMenu(Scene& s, Vector3 buttonAt) {
  GameObject* holder = s.create("SmallMenuHolder");
  auto* menu = holder->addComponent<TableSmallMenu>();
  auto* check = holder->addComponent<CheckIfPlayerIsFriend>();
  // The menu's own picture is clear: it only carries the height the window is drawn at.
  Image* sizer =
      addImage(s, "SmallMenu", nullptr, kUiLayer, {0, 0, 0}, {kMenuWidth, kMenuHeight}, 60, nullptr, Color::clear());
  GameObject* panel = &sizer->gameObject();
  dimBackdrop(s, panel, 59);
  GameObject* window = node(s, "Window", panel, {0, 0, 0});
  window->addComponent<PopIn>();
  auto* fit = window->addComponent<SmallMenuFit>();
  fit->sizer = sizer;
  fit->rim = addImage(s, "Rim", window, kUiLayer, {0, 0, 0}, {}, 60, nullptr);
  fit->back = addImage(s, "Back", window, kUiLayer, {0, 0, 0}, {}, 61, nullptr);
  menu->menuObject = panel;
  check->mainObject = panel;
  const Vector2 row{2.5f, 0.62f};
  check->AddFriendButton = &pill(s, "AddFriendButton", window, "Add Friend", {0, 0.9f, 0}, row, kGreen, 62, [menu] {
                              menu->AddFriend();
                            })->gameObject();
  pill(s, "LeaveGameButton", window, "Leave", {0, 0, 0}, row, kOrange, 62, [menu] { menu->LeaveGame(); });
  pill(s, "CloseSmallMenuButton", window, "Close", {0, -0.9f, 0}, row, kGrey, 62, [menu] { menu->hideMenu(); });
  panel->setActive(false);
  // Dressed like the table's Menu and Chat buttons above it.
  Button* open = addButton(s, "SmallMenuButton", "More", buttonAt, {0.8f, 0.42f}, [menu] { menu->showMenu(); });
  open->gameObject().getComponent<Image>()->sortingOrder = 44;
  open->gameObject().getComponentInChildren<Text>()->sortingOrder = 45;

  // The opponent's friend request event shows this panel.
  GameObject* request = node(s, "FriendRequestDialog", nullptr, {0, 0, 0});
  GameObject* window2 = dialogWindow(s, request, {0, 0, 0}, {7.6f, 2.2f}, 63);
  auto* d = request->addComponent<FriendRequestDialog>();
  d->text = text(s, "FriendRequestText", window2, "", {0, 0.45f, 0}, 0.3f, true, Color::white(), 66);
  d->text->wrapWidth = 7.1f;
  const Vector2 button{2.2f, 0.6f};
  d->rejectButton = &pill(s, "FriendRequestRejectButton", window2, "Reject", {-1.3f, -0.5f, 0}, button, kGrey, 66, [d] {
                       d->hideDialog("rejected");
                     })->gameObject();
  d->acceptButton = &pill(s, "FriendRequestAcceptButton", window2, "Accept", {1.3f, -0.5f, 0}, button, kGreen, 66, [d] {
                       d->accept();
                     })->gameObject();
  d->okButton = &pill(s, "FriendRequestOkButton", window2, "OK", {0, -0.5f, 0}, button, kOrange, 66, [d] {
                   d->hideDialog("ok");
                 })->gameObject();
  request->setActive(false);
  sceneObjects().invitationDialog = request;
  if (GameObject* white = s.find("WhiteBall", true))
    if (auto* cc = white->getComponent<CueController>()) cc->friendRequestDialog = request;
}

}  // namespace rl::scenes
