/*
 * Builds the friends screen from menu widgets and hands the parts that change later to a
 * FriendsMenu component. addFriendsScreen works out the panel and view sizes first, then makes the
 * header, the scrolling list, the row templates and the remove question, and returns with the
 * screen hidden. Rows are not made here: the two templates call socialRow or backEndRow, which
 * share rowBase, when a row is needed. Sorting orders decide what covers what, so new widgets have
 * to fit the bands for list, header and dialog. The preview code at the end builds the same screen
 * and fills it with sample friends through FriendsMenu's own methods.
 */
#include "friends/FriendsScreenBuilder.h"

#include <algorithm>
#include <cmath>

#include "friends/FriendPictures.h"
#include "friends/FriendsMenu.h"
#include "platform/engine/TextureCache.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/TableArt.h"
#include "ui/MenuWidgets.h"

namespace rl::menu {

using namespace rl::engine;

namespace {

const Color kPanelTop = Color::rgb255(30, 52, 92), kPanelBottom = Color::rgb255(16, 28, 52);
const Color kCardTop = Color::rgb255(46, 72, 120), kCardBottom = Color::rgb255(32, 50, 88);
const Color kMuted = Color::rgb255(168, 186, 214);
const Color kInk = Color::rgb255(40, 24, 8);
const Color kOfflineRed = Color::rgb255(236, 84, 72);

// Drawing orders above the menu's widgets: the list, the header that covers rows scrolled
// under it, then the remove question.
constexpr int kList = 0, kHeader = 10, kDialog = 20;
// Half the overlay's height in scene units, so the screen is 7.2 units high and its width follows
// from the aspect ratio.
constexpr float kOverlayHalfHeight = 3.6f;
// A step of 0.9 between cards 0.8 high leaves a gap of 0.1.
constexpr float kRowSpacing = 0.9f, kRowHeight = 0.8f;

// Draws at 100 pixels to a unit, so the 2.0 by 0.56 Remove button gets a texture of 200 by 56
// pixels.
TexturePtr redButton(Vector2 size) {
  return rounded(int(size.x * 100), int(size.y * 100), int(size.y * 40), Color::rgb255(244, 104, 88),
                 Color::rgb255(196, 48, 40));
}
// The pixel size is part of the cache key; without it two sizes would share one entry.
TexturePtr coin(int px) {
  return cachedTexture("coinIcon:" + std::to_string(px), [px] { return art::coinIcon(px); });
}
TexturePtr dot(int px) {
  return cachedTexture("friendsDot:" + std::to_string(px), [px] { return art::disc(px); });
}

// A magnifying glass, white on clear, for the search field.
TexturePtr magnifier(int px) {
  // Computes for each pixel its distance to the nearest edge of the drawing, negative inside it,
  // and turns that into alpha. The colour stays white so that the caller can tint it.
  return cachedTexture("friendsMagnifier:" + std::to_string(px), [px] {
    auto t = std::make_shared<Texture>(px, px);
    // Measures scale with px: at 64 the ring's centre is at 25.6, its radius 16.64 and half its
    // stroke 4.48. The centre lies up and left of the middle to leave room for the handle.
    const float c = px * 0.4f, r = px * 0.26f, w = px * 0.07f;
    for (int y = 0; y < px; ++y)
      for (int x = 0; x < px; ++x) {
        const float fx = x + 0.5f - c, fy = y + 0.5f - c;
        // Distance from the circle's line, less half the stroke.
        const float ring = std::abs(std::hypot(fx, fy) - r) - w;
        // The handle runs from the ring down to the lower right.
        const float along = (fx + fy) * 0.7071f, across = std::abs(fx - fy) * 0.7071f;
        // At 64 pixels the handle covers the diagonal from 16.64 to 39.68 from the ring's centre.
        // Elsewhere the huge value makes min() pick the ring.
        const float handle = along > r && along < px * 0.62f ? across - w * 1.3f : 1e9f;
        const float d = std::min(ring, handle);
        // A one-pixel soft edge: d of -0.5 or less is opaque, 0 is half covered, 0.5 or more is
        // clear.
        t->set(x, y, Color{1, 1, 1, std::clamp(0.5f - d, 0.0f, 1.0f)});
      }
    t->touch();
    return t;
  });
}

// A picture that draws nothing but takes the touches on its rectangle.
void touchShield(Scene& s, const std::string& name, GameObject* parent, Vector3 at, Vector2 size, int order) {
  Image* img = picture(s, name, parent, at, size, nullptr, order, Color::clear());
  img->gameObject().hitArea = img->asHitArea();
}

// Sets a button's face and caption apart, as offsets from kWidgetOrder, with the caption's the
// higher so that it stays readable. The button's object must carry an Image, as the lookup is not
// checked.
void setOrder(Made m, int image, int text) {
  m.button->gameObject().getComponent<Image>()->sortingOrder = kWidgetOrder + image;
  m.text->sortingOrder = kWidgetOrder + text;
}

// The parts both kinds of row share: the card, the round picture with its letter, the name.
void rowBase(Scene& s, GameObject& row, float width) {
  // The row object comes from the template and not from these widget helpers, so its layer is set
  // by hand.
  row.layer = kWidgetLayer;
  picture(s, "Card", &row, {0, 0, 0}, {width, kRowHeight}, rounded(int(width * 50), 40, 12, kCardTop, kCardBottom),
          kList + 1);
  // Positions are relative to the row's centre, so the left edge is at minus half the width.
  const float left = -width * 0.5f;
  picture(s, "FriendAvatarRing", &row, {left + 0.5f, 0, 0}, {0.7f, 0.7f}, dot(72), kList + 2,
          Color::rgb255(214, 226, 246, 220));
  // Has no texture yet, and the initial and name below start empty. At 0.64 inside the 0.7 disc it
  // leaves a rim of 0.03.
  picture(s, "FriendAvatar", &row, {left + 0.5f, 0, 0}, {0.64f, 0.64f}, nullptr, kList + 2);
  label(s, "FriendInitial", &row, "", {0.0f + left + 0.5f, -0.01f, 0}, 0.3f, true)->sortingOrder =
      kWidgetOrder + kList + 3;
  Text* name =
      label(s, "FriendName", &row, "", {left + 1.0f, 0.14f, 0}, 0.29f, true, Color::white(), Text::Align::Left);
  name->sortingOrder = kWidgetOrder + kList + 3;
}

// A back-end friend: status, challenge and remove.
void backEndRow(GameObject& row, float width) {
  // The row must already belong to a scene, because the pointer is used unchecked.
  Scene& s = *row.scene();
  rowBase(s, row, width);
  const float left = -width * 0.5f, right = width * 0.5f;
  // Keeps hold of the dot and the status text so that both can be changed once the row exists;
  // they start as offline.
  auto* data = row.addComponent<AccountFriendRow>();
  data->statusIndicator =
      picture(s, "StatusDot", &row, {left + 1.08f, -0.18f, 0}, {0.15f, 0.15f}, dot(32), kList + 3, kOfflineRed);
  Text* status =
      label(s, "StatusText", &row, "Offline", {left + 1.24f, -0.18f, 0}, 0.2f, false, kOfflineRed, Text::Align::Left);
  status->sortingOrder = kWidgetOrder + kList + 3;
  data->statusIndicatorText = status;
  // Measured back from the right edge, Challenge spans 2.73 to 0.83 and the X button 0.68 to 0.16,
  // so they stay 0.15 apart at any row width. Both get an empty callback here.
  setOrder(button(s, "InviteFriendButton", &row, "Challenge", {right - 1.78f, 0, 0}, {1.9f, 0.52f},
                  orangeButton({1.9f, 0.52f}), {}),
           kList + 2, kList + 3);
  Made del = button(s, "DeleteFriend", &row, "X", {right - 0.42f, 0, 0}, {0.52f, 0.52f}, redButton({0.52f, 0.52f}), {});
  del.text->color = Color::white();
  setOrder(del, kList + 2, kList + 3);
}

// A social-network friend: an invitation that pays the invite reward.
void socialRow(GameObject& row, float width) {
  Scene& s = *row.scene();
  rowBase(s, row, width);
  const float left = -width * 0.5f, right = width * 0.5f;
  label(s, "FriendSource", &row, "Invite to play", {left + 1.0f, -0.18f, 0}, 0.2f, false, kMuted, Text::Align::Left)
      ->sortingOrder = kWidgetOrder + kList + 3;
  Made invite = button(s, "InviteFriendButton", &row, "Invite", {right - 1.3f, 0, 0}, {2.4f, 0.52f},
                       blueButton({2.4f, 0.52f}), {});
  setOrder(invite, kList + 2, kList + 3);
  GameObject* b = &invite.button->gameObject();
  // Shifts the caption left to make room for the coin and the reward on the same button.
  invite.text->gameObject().localPosition.x = -0.42f;
  picture(s, "InviteCoin", b, {0.36f, 0, 0}, {0.3f, 0.3f}, coin(48), kList + 3);
  // The amount is read when the row is built: a reward of 50 would show as "+50". Rows already
  // made keep their text if it changes.
  label(s, "InviteReward", b, "+" + std::to_string(StaticStrings::rewardCoinsForFriendInvite), {0.56f, -0.01f, 0},
        0.24f, true, kInk, Text::Align::Left)
      ->sortingOrder = kWidgetOrder + kList + 3;
}

// Gives half the visible width in scene units. A screen height of zero would divide by zero, so
// 16:9 is assumed then, which gives 6.4.
float overlayHalfWidth(const Scene& s) {
  const Engine& e = s.engine();
  const float aspect = e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / e.screenHeight() : 16.0f / 9;
  return kOverlayHalfHeight * aspect;
}

}  // namespace

FriendsMenu* addFriendsScreen(Scene& s) {
  // Leaves 0.25 at either side within limits: a 4:3 screen is 9.6 wide and gets a panel of 9.1,
  // while 16:9 would give 12.3 and is held to 11.2.
  const float panelW = std::clamp(overlayHalfWidth(s) * 2 - 0.5f, 8.6f, 11.2f);
  const float panelH = 6.9f;
  const float top = panelH * 0.5f;
  const float headerY = top - 0.55f;
  // The list's view runs from 2.4 down to -3.2, so it is 5.6 high and centred at -0.4, which is a
  // little over six rows.
  const float viewTop = top - 1.05f, viewBottom = -top + 0.25f;
  const Vector2 view{panelW - 0.5f, viewTop - viewBottom};
  const float viewY = (viewTop + viewBottom) * 0.5f;
  // With the widest panel, 11.2, the view is 10.7 and a row 10.6, from which nameChars below comes
  // to 37. With the narrowest, 8.6, a row is 8.0 and nameChars 22.
  const float rowW = view.x - 0.1f;

  // The component sits on an object of its own, apart from the visible root, so hiding the root
  // does not deactivate the menu's object.
  GameObject* holder = node(s, "FriendsMenu", nullptr, {0, 0, 0});
  auto* menu = holder->addComponent<FriendsMenu>();
  menu->rowSpacing = kRowSpacing;
  menu->rowHeight = kRowHeight;
  // The room left of a row's controls, in characters of the name's bold type.
  menu->nameChars = static_cast<int>((rowW - 3.9f) / (0.29f * 0.62f));
  menu->accountSession = sessionRef<AccountSession>(session());

  GameObject* root = node(s, "FriendsScreen", nullptr, {0, 0, 0});
  menu->friendsMenu = root;
  Image* dim = picture(s, "FriendsDim", root, {0, 0, 0}, {60, 10}, nullptr, 0, Color::rgb255(0, 0, 0, 170));
  // The dim is far wider than the panel and takes touches, so one beside the panel does not reach
  // the menu beneath.
  dim->gameObject().hitArea = dim->asHitArea();
  picture(s, "FriendsPanel", root, {0, 0, 0}, {panelW, panelH},
          rounded(int(panelW * 50), int(panelH * 50), 26, kPanelTop, kPanelBottom), 0);

  // The header and footer keep touches off rows scrolled under them.
  touchShield(s, "FriendsHeaderShield", root, {0, (viewTop + kOverlayHalfHeight) * 0.5f, 0},
              {panelW, kOverlayHalfHeight - viewTop}, kHeader);
  // The two shields fill what the view leaves of the overlay's height: the header's from 2.4 up to
  // 3.6, the footer's from -3.2 down to -3.6.
  touchShield(s, "FriendsFooterShield", root, {0, (viewBottom - kOverlayHalfHeight) * 0.5f, 0},
              {panelW, viewBottom + kOverlayHalfHeight}, kHeader);
  label(s, "FriendsTitle", root, "Friends", {-panelW * 0.5f + 0.4f, headerY, 0}, 0.46f, true, Color::white(),
        Text::Align::Left)
      ->sortingOrder = kWidgetOrder + kHeader + 2;

  // The name filter.
  const float fieldW = panelW - 4.1f;
  // Set right of centre to clear the title: on a panel of 11.2 the field is 7.1 wide and runs from
  // -3.1 to 4.0, with the close button starting near 4.8.
  const Vector3 fieldAt{0.45f, headerY, 0};
  Image* frame =
      picture(s, "FilterInputField", root, fieldAt, {fieldW, 0.58f},
              rounded(int(fieldW * 50), 29, 14, Color::rgb255(12, 20, 36), Color::rgb255(20, 32, 54)), kHeader + 1);
  GameObject* field = &frame->gameObject();
  field->hitArea = HitArea::rect(fieldW, 0.58f);
  picture(s, "FilterIcon", field, {-fieldW * 0.5f + 0.32f, 0, 0}, {0.32f, 0.32f}, magnifier(64), kHeader + 3,
          Color::rgb255(130, 150, 180));
  Text* typed =
      label(s, "Text", field, "", {-fieldW * 0.5f + 0.6f, -0.01f, 0}, 0.27f, false, Color::white(), Text::Align::Left);
  typed->sortingOrder = kWidgetOrder + kHeader + 3;
  Text* hint = label(s, "Placeholder", field, "Search friends", {-fieldW * 0.5f + 0.6f, -0.01f, 0}, 0.26f, false,
                     Color::rgb255(110, 128, 156), Text::Align::Left);
  // The hint shares its place and order with the typed text, and the InputField is given both.
  hint->sortingOrder = kWidgetOrder + kHeader + 3;
  auto* input = field->addComponent<InputField>();
  input->textComponent = typed;
  input->placeholder = hint;
  input->characterLimit = 40;
  menu->filterInputField = input;

  // The callback holds a Ref and asks it at each press, so a press after the menu is gone does
  // nothing.
  Ref<FriendsMenu> self(menu);
  setOrder(button(s, "FriendsClose", root, "X", {panelW * 0.5f - 0.5f, headerY, 0}, {0.55f, 0.55f},
                  orangeButton({0.55f, 0.55f}),
                  [self] {
                    if (auto* m = self.get()) m->hideFriends();
                  }),
           kHeader + 2, kHeader + 3);

  // The list.
  GameObject* mask = node(s, "FriendsMask", root, {0, viewY, 0});
  auto* scroll = mask->addComponent<ScrollRect>();
  scroll->viewportSize = view;
  // Content as large as the view means there is nothing to scroll until rows are laid out.
  scroll->contentSize = view;
  GameObject* content = node(s, "List", mask, {0, 0, 0});
  scroll->content = content;
  menu->list = content;
  menu->scroll = scroll;
  // Rows fade out under the panel's lower edge instead of ending in a hard cut.
  picture(s, "FriendsFade", root, {0, viewBottom + 0.2f, 0}, {view.x, 0.4f},
          rounded(64, 16, 0, Color{kPanelBottom.r, kPanelBottom.g, kPanelBottom.b, 0}, kPanelBottom), kHeader - 1);
  // Centred on the list's view, which lies lower than the panel's centre.
  Text* empty = label(s, "FriendsEmpty", root, "No friends yet", {0, viewY, 0}, 0.3f, false, kMuted);
  menu->emptyText = empty;

  // The templates run after this function has returned, so the width is captured by value. It
  // stays as computed here even if the window changes later.
  menu->friendTemplate = Prefab{"FriendRow", [rowW](GameObject& row) { socialRow(row, rowW); }};
  menu->friendTemplate2 = Prefab{"AccountFriendRow", [rowW](GameObject& row) { backEndRow(row, rowW); }};

  // The remove question.
  GameObject* dialog = node(s, "FriendsConfirmDialog", root, {0, 0, 0});
  // A second dim at the dialog's order covers the header as well, so the list, filter and close
  // button are out of reach while the question is open.
  Image* ddim =
      picture(s, "FriendsConfirmDim", dialog, {0, 0, 0}, {60, 10}, nullptr, kDialog, Color::rgb255(0, 0, 0, 130));
  ddim->gameObject().hitArea = ddim->asHitArea();
  picture(s, "FriendsConfirmPanel", dialog, {0, 0, 0}, {5.8f, 2.6f},
          rounded(290, 130, 20, Color::rgb255(44, 70, 118), Color::rgb255(26, 42, 74)), kDialog + 1);
  Text* question = label(s, "FriendsConfirmText", dialog, "", {0, 0.45f, 0}, 0.32f, true);
  // Leaves 0.3 at either side of the 5.8 wide panel.
  question->wrapWidth = 5.2f;
  question->sortingOrder = kWidgetOrder + kDialog + 3;
  // Has no action yet, since the friend in question is unknown while building. The button is
  // handed to the menu below as confirmDialogButton.
  Made yes = button(s, "ConfirmRemoveButton", dialog, "Remove", {-1.25f, -0.68f, 0}, {2.0f, 0.56f},
                    redButton({2.0f, 0.56f}), {});
  yes.text->color = Color::white();
  setOrder(yes, kDialog + 2, kDialog + 3);
  Ref<GameObject> dref(dialog);
  setOrder(
      button(s, "CancelRemoveButton", dialog, "Cancel", {1.25f, -0.68f, 0}, {2.0f, 0.56f}, blueButton({2.0f, 0.56f}),
             [dref] {
               if (auto* d = dref.get()) d->setActive(false);
             }),
      kDialog + 2, kDialog + 3);
  // The dialog gets its own hidden state, separate from the root's, so showing the screen does not
  // bring the question up with it.
  dialog->setActive(false);
  menu->confirmDialog = dialog;
  menu->confirmDialogText = question;
  menu->confirmDialogButton = yes.button;

  root->setActive(false);
  return menu;
}

void openFriendsScreen() {
  // Does nothing when no friends screen is registered. The empty lists mean that no social friends
  // are passed along.
  if (FriendsScreen* f = sceneObjects().friendsScreen.get()) f->showFriends({}, {}, {});
}

namespace {

// A stand-in for a downloaded profile photo: a soft backdrop and a head-and-shoulders portrait.
TexturePtr samplePhoto(int n) {
  // n must not be negative, because its remainders index the tables below.
  const int px = 100;
  auto t = std::make_shared<Texture>(px, px);
  static const Color skies[] = {Color::rgb255(120, 180, 230), Color::rgb255(236, 170, 120),
                                Color::rgb255(140, 200, 150), Color::rgb255(200, 160, 220),
                                Color::rgb255(230, 210, 120)};
  static const Color shirts[] = {Color::rgb255(40, 60, 110), Color::rgb255(170, 46, 56), Color::rgb255(30, 120, 86),
                                 Color::rgb255(110, 74, 46), Color::rgb255(64, 64, 76)};
  static const Color skins[] = {Color::rgb255(246, 210, 182), Color::rgb255(214, 164, 124),
                                Color::rgb255(150, 102, 72)};
  static const Color hairs[] = {Color::rgb255(70, 44, 24), Color::rgb255(24, 22, 24), Color::rgb255(196, 140, 60),
                                Color::rgb255(120, 60, 30)};
  // Different divisors keep the features from changing in step: n = 7 takes sky 2, shirt 1, skin 0
  // and hair 2, and being odd has short hair.
  const Color sky = skies[n % 5], shirt = shirts[(n / 5) % 5], skin = skins[(n / 2) % 3], hair = hairs[(n / 3) % 4];
  const bool longHair = n % 2 == 0;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      // The 50 is half of px, so the two have to change together.
      const float fx = (x + 0.5f) / 50 - 1, fy = (y + 0.5f) / 50 - 1;  // -1..1, y down
      Color c = Color::lerp(Color::lerp(sky, Color::white(), 0.35f), sky, (fy + 1) * 0.5f);
      // Dividing fx by 0.84 makes the circle an ellipse: at the 0.44 limit below, the head is 0.44
      // tall and about 0.37 wide from its centre.
      const float head = std::hypot(fx / 0.84f, fy + 0.02f);
      const float hairCap = std::hypot(fx / 0.92f, fy + 0.12f);
      // Painted back to front, a later test overwriting an earlier one: long hair, shirt, neck,
      // face, then the hair over the forehead. Reordering these lines changes what covers what.
      if (longHair && hairCap < 0.6f && fy < 0.55f) c = hair;
      if (std::hypot(fx / 1.3f, fy - 1.2f) < 0.72f) c = shirt;
      if (std::abs(fx) < 0.16f && fy > 0.3f && fy < 0.62f) c = Color::lerp(skin, Color::black(), 0.12f);  // the neck
      // Lightens the skin towards the upper left by at most a quarter.
      if (head < 0.44f) c = Color::lerp(skin, Color::white(), std::clamp(-fx * 0.3f - fy * 0.2f, 0.0f, 0.25f));
      if (hairCap < 0.5f && fy < -0.18f) c = hair;
      t->set(x, y, c);
    }
  t->touch();
  return t;
}

// Fills the screen through the same calls the managers make.
class FriendsPreviewFiller : public Component {
 public:
  // start() reads this, and it is set after addComponent returns, so start() has to run later than
  // that.
  bool askRemove = false;
  bool scrolled = false;  // to the end of the list
  // Every frame: the list scrolls to its top when it first shows; the screen lays it out after this.
  void update() override {
    if (!scrolled) return;
    if (auto* m = gameObject().getComponent<FriendsMenu>())
      if (ScrollRect* sr = m->scroll.get()) sr->setNormalizedY(1);
  }
  void start() override {
    auto* m = gameObject().getComponent<FriendsMenu>();
    // The filler has to sit on the same object as the FriendsMenu.
    if (!m) return;
    // The hooks are replaced before any friend is added, so that the lookups for the sample rows
    // are answered from here.
    m->hooks.readRecord = [](const std::string& id, std::function<void(const services::UserData&)> ok,
                             FriendsHooks::Fail) {
      // For p3 and p5 neither callback is called, which shows rows whose picture never arrives.
      if (id != "p3" && id != "p5") ok({{"PlayerAvatarUrl", "sample:" + id}});
    };
    m->hooks.loadPicture = [](const std::string& url, std::function<void(TexturePtr)> done) {
      // Gives 0 to 96, the same for one address within a run. std::hash differs between standard
      // libraries, so the portraits may too.
      const int n = static_cast<int>(std::hash<std::string>{}(url) % 97);
      done(roundFriendPicture(*samplePhoto(n), kFriendPicturePixels));
    };
    const std::vector<std::string> ids{"p1", "p2", "p3", "p4", "p5"};
    const std::vector<std::string> names{"Marco Rossi", "Aiko Tanaka", "Sven Larsen", "Priya Sharma", "Lucas Moreau"};
    m->addAccountFriends(ids, std::vector<std::string>(ids.size()), {});
    // The index is the friend's place in ids, so the names must be in the same order.
    for (std::size_t i = 0; i < ids.size(); ++i) m->updateName(static_cast<int>(i), names[i], ids[i]);
    m->updateFriendStatus(2, "p1");
    m->updateFriendStatus(2, "p3");
    m->updateFriendStatus(0, "p2");
    m->updateFriendStatus(0, "p4");
    // The lists run in parallel; the second friend's empty picture address shows a row without a
    // photo, as s4 does below.
    m->showFriends({"Emma Johnson", "Diego Alvarez"}, {"s1", "s2"}, {"sample:s1", ""});
    m->AddSocialFriend("Hannah Müller", "s3", "sample:s3");
    m->AddSocialFriend("Noah Williams", "s4", "");
    if (askRemove) {
      // p2 was added second, hence index 1. With fewer than two rows a null row is passed.
      GameObject* row = m->friendsObjects.size() > 1 ? m->friendsObjects[1].get() : nullptr;
      m->RemoveFriend("p2", "Aiko Tanaka", row);
    }
  }
};

}  // namespace

void defineFriendsPreviews(Engine& e) {
  auto preview = [](Scene& s, bool askRemove, bool scrolled) {
    previewCamera(s);
    // Writes to the shared session, so the sample balance stays there after the scene is built.
    session().profile.coinsCount = 12345;
    FriendsMenu* m = addFriendsScreen(s);
    auto* filler = m->gameObject().addComponent<FriendsPreviewFiller>();
    filler->askRemove = askRemove;
    filler->scrolled = scrolled;
  };
  // The scene functions run after this one returns, so they take the helper by copy.
  e.defineScene("FriendsPreview", [preview](Scene& s) { preview(s, false, false); });
  e.defineScene("FriendsScrolledPreview", [preview](Scene& s) { preview(s, false, true); });
  e.defineScene("FriendsRemovePreview", [preview](Scene& s) { preview(s, true, false); });
}

}  // namespace rl::menu
