// "LoginSplash": the splash, the login panel with its three ways in, the e-mail dialogs, the
// social network's log-in screen and the connection-lost dialog, wired to the sign-in managers.
#include "scenes/LoginSplashScene.h"

#include "accounts/AccountSession.h"
#include "accounts/ConnectionLostController.h"
#include "accounts/SocialLoginDialog.h"
#include "accounts/SocialSession.h"
#include "accounts/StartScriptController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "table/TableArt.h"
#include "ui/SceneKit.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

const Color kNight = Color::rgb255(14, 24, 40);
const Color kPanelTop = Color::rgb255(36, 54, 86), kPanelBottom = Color::rgb255(22, 34, 58);
const Color kMuted = Color::rgb255(180, 200, 230);
const Color kNotice = Color::rgb255(255, 120, 110);

// Drawing orders: the scene's screens, the e-mail dialogs, the network's screen, then the
// connection-lost dialog above everything.
constexpr int kScreen = 10, kDialog = 100, kNetwork = 200, kLost = 300;

// Nothing drawn here sets its own layer: each visible piece passes through this helper, which puts
// it on the UI layer. A null parent makes a top-level object, so `at` is then a place in the scene
// and otherwise an offset from the parent.
GameObject* node(Scene& s, const std::string& name, GameObject* parent, Vector3 at = {}) {
  GameObject* g = s.create(name, parent);
  g->layer = kUiLayer;
  g->localPosition = at;
  return g;
}

// The text gets a child object of its own, so hiding or moving the parent carries it along.
// Callers keep the returned pointer when the wording or visibility changes later.
Text* label(Scene& s, const std::string& name, GameObject* parent, const std::string& text, Vector3 at, float size,
            int order, Color color = Color::white(), bool bold = false) {
  auto* t = node(s, name, parent, at)->addComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->bold = bold;
  t->color = color;
  t->sortingOrder = order;
  return t;
}

// The art is drawn at 100 pixels per unit to match the picture's size: a 6.2 by 3.8 window gets a
// 620 by 380 texture, and the default radius of 28 pixels is 0.28 units. A new size needs new art,
// or the corners stretch.
Image* panel(Scene& s, const std::string& name, GameObject* parent, Vector3 at, Vector2 size, int order, Color top,
             Color bottom, int radiusPx = 28) {
  auto* img = node(s, name, parent, at)->addComponent<Image>();
  img->size = size;
  img->sortingOrder = order;
  img->texture =
      art::roundedRect(static_cast<int>(size.x * 100), static_cast<int>(size.y * 100), radiusPx, top, bottom);
  return img;
}

// A dimmed backdrop over the whole screen that takes the touches meant for what lies below.
void dim(Scene& s, GameObject* parent, int order) {
  // The picture has no texture, just black at alpha 150 of 255. Its width is three times its
  // height, so it still reaches both sides of a screen up to three times as wide as it is high.
  auto* img = node(s, "Dim", parent)->addComponent<Image>();
  img->size = {kUiHalfHeight * 2 * 3, kUiHalfHeight * 2};
  img->color = Color::rgb255(0, 0, 0, 150);
  img->sortingOrder = order;
  // The hit area is taken from the picture once its size is set, so touches are caught over the
  // same rectangle that is darkened.
  img->gameObject().hitArea = img->asHitArea();
}

// A style is filled in the order top, bottom, text: the first two are the ends of the face's
// gradient and the third is the caption's colour.
struct ButtonStyle {
  Color top, bottom, text;
};
const ButtonStyle kGold{Color::rgb255(255, 196, 64), Color::rgb255(224, 128, 24), Color::rgb255(60, 30, 8)};
const ButtonStyle kTeal{Color::rgb255(64, 200, 180), Color::rgb255(20, 140, 128), Color::rgb255(4, 40, 36)};
const ButtonStyle kNetworkBlue{Color::rgb255(86, 128, 220), Color::rgb255(52, 88, 178), Color::white()};
const ButtonStyle kGrey{Color::rgb255(120, 132, 150), Color::rgb255(84, 94, 112), Color::white()};

// The face is a panel whose corner radius follows its height: 0.74 high gives 29 pixels against a
// half height of 37, so the ends are nearly round. The caption is a child one drawing order
// higher, so a button takes up `order` and `order + 1`.
Button* button(Scene& s, const std::string& name, GameObject* parent, const std::string& caption, Vector3 at,
               Vector2 size, int order, const ButtonStyle& style, std::function<void()> onClick) {
  Image* img = panel(s, name, parent, at, size, order, style.top, style.bottom, static_cast<int>(size.y * 40));
  auto* b = img->gameObject().addComponent<Button>();
  b->addListener(std::move(onClick));
  label(s, "Text", &img->gameObject(), caption, {0, -0.02f, 0}, size.y * 0.42f, order + 1, style.text, true);
  return b;
}

// A caption that works as a link.
Button* link(Scene& s, const std::string& name, GameObject* parent, const std::string& caption, Vector3 at, int order,
             std::function<void()> onClick) {
  // There is no face to press, so the touch area is estimated from the caption's length at 0.16
  // units a character: "Back" gets 0.64 and "Forgot password?" 2.56. The length is counted in
  // bytes, so accented letters would widen it.
  Text* t = label(s, name, parent, caption, at, 0.26f, order, Color::rgb255(140, 200, 255));
  t->gameObject().hitArea = HitArea::rect(static_cast<float>(caption.size()) * 0.16f, 0.45f);
  auto* b = t->gameObject().addComponent<Button>();
  b->addListener(std::move(onClick));
  return b;
}

// Lights the field's frame while it takes typing.
class FieldFocus : public Component {
 public:
  // Both are set after the component is added, and update tests each before use, so an unset one
  // leaves the colour alone.
  Ref<InputField> field;
  Ref<Image> frame;
  // Focus is polled each frame rather than signalled, so the frame also loses its light when the
  // focus goes elsewhere.
  void update() override {
    if (InputField* f = field.get())
      if (Image* i = frame.get())
        i->color = f->isFocused() ? Color::rgb255(255, 210, 120) : Color::rgb255(90, 110, 140);
  }
};

// A field is a white frame with a darker or light fill on top, then the typed text and the hint at
// the same place. They take the orders `order`, `order + 1` and `order + 2`, so one started at
// kDialog + 2 reaches 104, well below the network's screen at 200.
InputField* field(Scene& s, const std::string& name, GameObject* parent, const std::string& hint, Vector3 at,
                  float width, int order, bool password = false, bool light = false) {
  const Vector2 size{width, 0.62f};
  Image* frame =
      panel(s, name, parent, at, {size.x + 0.06f, size.y + 0.06f}, order, Color::white(), Color::white(), 14);
  // The frame's object is the field itself: the input component, the focus light and the touch
  // area sit on it, and the fill and both texts are its children.
  GameObject* g = &frame->gameObject();
  // Touches count on the inner size. The frame is 0.06 larger each way, which leaves a border of
  // 0.03 on each side.
  g->hitArea = HitArea::rect(size.x, size.y);
  panel(s, "Fill", g, {}, size, order + 1, light ? Color::rgb255(250, 251, 253) : Color::rgb255(16, 24, 40),
        light ? Color::rgb255(238, 241, 246) : Color::rgb255(24, 34, 54), 12);
  const Color ink = light ? Color::rgb255(30, 34, 44) : Color::white();
  // Left-aligned text starts at its own position, so it is placed at the left edge plus a margin
  // of 0.18: a field 5.4 wide starts its text at -2.52.
  Text* text = label(s, "Text", g, "", {-size.x * 0.5f + 0.18f, -0.01f, 0}, 0.3f, order + 2, ink);
  text->align = Text::Align::Left;
  Text* placeholder = label(s, "Placeholder", g, hint, {-size.x * 0.5f + 0.18f, -0.01f, 0}, 0.28f, order + 2,
                            Color::rgb255(120, 134, 156));
  placeholder->align = Text::Align::Left;
  auto* f = g->addComponent<InputField>();
  f->textComponent = text;
  f->placeholder = placeholder;
  f->password = password;
  // The limit applies to each field built here, e-mail and password alike.
  f->characterLimit = 128;
  auto* focus = g->addComponent<FieldFocus>();
  focus->field = f;
  focus->frame = frame;
  return f;
}

// Turns the loading ball while the splash waits.
class Spinner : public Component {
 public:
  // The turn is scaled by the frame time, so the speed is 240 degrees a second at any frame rate:
  // one turn in 1.5 seconds, or 4 degrees a frame at 60 frames a second. The minus sign makes it
  // clockwise.
  void update() override {
    gameObject().setRotationZ(gameObject().rotationZ() - 240.0f * static_cast<float>(engine().deltaTime()));
  }
};

// Everything hangs below `root`, so switching that one object shows or hides the whole splash, the
// turning ball included.
void splash(Scene& s, GameObject* root) {
  label(s, "Title", root, "Rackline", {0, 1.6f, 0}, 0.9f, kScreen, Color::white(), true);
  label(s, "Subtitle", root, "Eight-ball pool", {0, 0.85f, 0}, 0.32f, kScreen, kMuted);
  GameObject* ball = node(s, "LoadingBall", root, {0, -0.55f, 0});
  auto* img = ball->addComponent<Image>();
  img->size = {0.9f, 0.9f};
  img->texture = cachedArt("ballIcon", 128, 8, 0, [] { return art::ballIcon(128, 8); });
  img->sortingOrder = kScreen;
  ball->addComponent<Spinner>();
  label(s, "Status", root, "Signing in...", {0, -1.55f, 0}, 0.3f, kScreen, kMuted);
}

}  // namespace

// Managers are created first because the buttons need references to them, then the screens and
// dialogs are built, and last the managers are given the widgets. Screens and dialogs are switched
// off once built, so the scene begins with none of them showing until the start script chooses.
void buildLoginSplash(Scene& s) {
  GameSession& g = session();
  // A sign-in scene always starts from fresh managers.
  if (auto* p = sessionRef<AccountSession>(g).get()) s.engine().destroy(&p->gameObject());
  // Each lookup is tested because there may be no manager left from before. The clearing comes
  // ahead of the creation below, so that these lookups cannot find the new managers.
  if (auto* f = sessionRef<SocialSession>(g).get()) f->destroy();
  if (auto* c = sessionRef<ConnectionLostController>(g).get()) c->destroy();

  addCameras(s, {0, 0, -10}, kNight);
  addBackdrop(s, Color::rgb255(24, 44, 78), kNight);

  // The controller sits on the root and the visible part on a child canvas. Hiding the canvas
  // leaves the controller's own object active, so it can still bring the dialog up later.
  GameObject* lostRoot = node(s, "ConnectionLost", nullptr);
  auto* lost = lostRoot->addComponent<ConnectionLostController>();
  GameObject* lostCanvas = node(s, "ConnectionLostCanvas", lostRoot);
  dim(s, lostCanvas, kLost);
  panel(s, "Panel", lostCanvas, {0, 0, 0}, {6.2f, 3.8f}, kLost + 1, kPanelTop, kPanelBottom);
  label(s, "Title", lostCanvas, "Connection Lost", {0, 1.15f, 0}, 0.48f, kLost + 2, Color::white(), true);
  label(s, "Message", lostCanvas, "The game cannot reach its services.\nCheck your connection and try again.",
        {0, 0.2f, 0}, 0.27f, kLost + 2, kMuted);
  // The click handlers outlive this function, so they hold a Ref and test it at the press; if the
  // controller has gone, the press does nothing.
  Ref<ConnectionLostController> lostRef(lost);
  button(s, "RetryButton", lostCanvas, "Retry", {-1.4f, -1.05f, 0}, {2.4f, 0.74f}, kLost + 2, kGold, [lostRef] {
    if (auto* c = lostRef.get()) c->retry();
  });
  button(s, "QuitButton", lostCanvas, "Quit", {1.4f, -1.05f, 0}, {2.4f, 0.74f}, kLost + 2, kGrey, [lostRef] {
    if (auto* c = lostRef.get()) c->closeApp();
  });
  // The canvas is switched off, not the root above it, which would take the controller with it.
  lostCanvas->setActive(false);
  lost->canvas = lostCanvas;

  // The widget fields of both managers are filled near the end of this function. Code that runs
  // inside addComponent therefore finds them not yet set.
  auto* pf = s.create("AccountSession")->addComponent<AccountSession>();
  auto* fb = s.create("SocialSession")->addComponent<SocialSession>();
  Ref<AccountSession> pfRef(pf);
  Ref<SocialSession> fbRef(fb);
  // Turns a member function into a click handler: the returned lambda keeps the Ref and the member
  // pointer, and calls the function if the manager still exists. The operation must take no
  // arguments and return nothing.
  auto onPf = [pfRef](void (AccountSession::*op)()) {
    return [pfRef, op] {
      if (auto* p = pfRef.get()) (p->*op)();
    };
  };
  // The same for the other manager. In the dialogs below, buttons that submit a form go to
  // AccountSession, while those that open or close a dialog, and the three ways in, go to
  // SocialSession.
  auto onFb = [fbRef](void (SocialSession::*op)()) {
    return [fbRef, op] {
      if (auto* f = fbRef.get()) (f->*op)();
    };
  };

  GameObject* splashRoot = node(s, "SplashCanvas", nullptr);
  splash(s, splashRoot);

  // Splash and login screen share the order kScreen and overlap, so they are meant to be shown one
  // at a time.
  GameObject* loginRoot = node(s, "LoginCanvas", nullptr);
  label(s, "Title", loginRoot, "Rackline", {0, 2.35f, 0}, 0.8f, kScreen, Color::white(), true);
  label(s, "Subtitle", loginRoot, "Sign in to play", {0, 1.6f, 0}, 0.32f, kScreen, kMuted);
  button(s, "GuestButton", loginRoot, "Play as Guest", {0, 0.55f, 0}, {4.6f, 0.82f}, kScreen, kGold,
         onFb(&SocialSession::GuestLogin));
  button(s, "EmailLoginButton", loginRoot, "E-mail Login", {0, -0.45f, 0}, {4.6f, 0.82f}, kScreen, kTeal,
         onFb(&SocialSession::IDLoginButtonPressed));
  button(s, "SocialLoginButton", loginRoot, "Social Network", {0, -1.45f, 0}, {4.6f, 0.82f}, kScreen, kNetworkBlue,
         onFb(&SocialSession::SocialLogin));
  label(s, "Hint", loginRoot, "A guest account stays on this device.", {0, -2.45f, 0}, 0.24f, kScreen, kMuted);

  // E-mail sign-in.
  GameObject* idLogin = node(s, "IDLoginDialog", nullptr);
  dim(s, idLogin, kDialog);
  panel(s, "Panel", idLogin, {0, 0.25f, 0}, {6.6f, 5.4f}, kDialog + 1, kPanelTop, kPanelBottom);
  label(s, "Title", idLogin, "E-mail Login", {0, 2.4f, 0}, 0.46f, kDialog + 2, Color::white(), true);
  InputField* loginEmail = field(s, "LoginEmail", idLogin, "E-mail", {0, 1.45f, 0}, 5.4f, kDialog + 2);
  InputField* loginPassword = field(s, "LoginPassword", idLogin, "Password", {0, 0.6f, 0}, 5.4f, kDialog + 2, true);
  // The wording is fixed here and the label starts hidden, so showing it is enough to report a
  // refused log-in.
  Text* loginNotice =
      label(s, "LoginInvalidNotice", idLogin, "Wrong e-mail or password", {0, -0.08f, 0}, 0.26f, kDialog + 2, kNotice);
  // The pair of buttons is centred 1.4 to either side; at 2.5 wide they leave a gap of 0.3 and end
  // at 2.65, just inside the fields' 2.7. The other two e-mail dialogs use the same spacing.
  button(s, "EmailSignInButton", idLogin, "Log In", {-1.4f, -0.9f, 0}, {2.5f, 0.74f}, kDialog + 2, kGold,
         onPf(&AccountSession::LoginWithEmailAccount));
  button(s, "ShowRegisterButton", idLogin, "Register", {1.4f, -0.9f, 0}, {2.5f, 0.74f}, kDialog + 2, kTeal,
         onFb(&SocialSession::showRegisterDialog));
  link(s, "ForgotPasswordButton", idLogin, "Forgot password?", {-1.4f, -1.85f, 0}, kDialog + 2,
       onFb(&SocialSession::showForgetPasswordDialog));
  link(s, "LoginBackButton", idLogin, "Back", {1.9f, -1.85f, 0}, kDialog + 2, onFb(&SocialSession::CloseLoginDialog));
  loginNotice->gameObject().setActive(false);
  idLogin->setActive(false);

  // Registration.
  GameObject* reg = node(s, "IDRegisterDialog", nullptr);
  dim(s, reg, kDialog);
  panel(s, "Panel", reg, {0, 0.45f, 0}, {6.6f, 5.6f}, kDialog + 1, kPanelTop, kPanelBottom);
  label(s, "Title", reg, "Register", {0, 2.6f, 0}, 0.46f, kDialog + 2, Color::white(), true);
  // Fields are 0.8 apart and their frames 0.68 high, which leaves 0.12 between them. Another row
  // would have to move the notice and buttons down and enlarge the panel.
  InputField* regEmail = field(s, "RegisterEmail", reg, "E-mail", {0, 1.7f, 0}, 5.4f, kDialog + 2);
  InputField* regPassword =
      field(s, "RegisterPassword", reg, "Password (6 or more characters)", {0, 0.9f, 0}, 5.4f, kDialog + 2, true);
  InputField* regNickname = field(s, "RegisterNickname", reg, "Nickname", {0, 0.1f, 0}, 5.4f, kDialog + 2);
  // Built empty, unlike the log-in notice, because the reason for a refusal varies; the managers
  // receive the text itself.
  Text* regNotice = label(s, "RegisterInvalidInput", reg, "", {0, -0.6f, 0}, 0.26f, kDialog + 2, kNotice);
  button(s, "RegisterButton", reg, "Register", {-1.4f, -1.5f, 0}, {2.5f, 0.74f}, kDialog + 2, kGold,
         onPf(&AccountSession::RegisterNewAccountWithID));
  button(s, "RegisterBackButton", reg, "Back", {1.4f, -1.5f, 0}, {2.5f, 0.74f}, kDialog + 2, kGrey,
         onFb(&SocialSession::CloseRegisterDialog));
  regNotice->gameObject().setActive(false);
  reg->setActive(false);

  // Password reset.
  GameObject* reset = node(s, "ForgetPasswordDialog", nullptr);
  dim(s, reset, kDialog);
  panel(s, "Panel", reset, {0, 0.25f, 0}, {6.6f, 4.4f}, kDialog + 1, kPanelTop, kPanelBottom);
  label(s, "Title", reset, "Reset Password", {0, 1.8f, 0}, 0.46f, kDialog + 2, Color::white(), true);
  label(s, "Explain", reset, "We send a recovery e-mail to this address.", {0, 1.1f, 0}, 0.24f, kDialog + 2, kMuted);
  InputField* resetEmail = field(s, "ResetEmail", reset, "E-mail", {0, 0.35f, 0}, 5.4f, kDialog + 2);
  // White instead of the notice colour, since this line carries information as well as trouble.
  Text* resetInfo = label(s, "ResetPasswordInformation", reset, "", {0, -0.38f, 0}, 0.24f, kDialog + 2, Color::white());
  button(s, "ResetSendButton", reset, "Send", {-1.4f, -1.3f, 0}, {2.5f, 0.74f}, kDialog + 2, kGold,
         onPf(&AccountSession::resetPassword));
  button(s, "ResetBackButton", reset, "Back", {1.4f, -1.3f, 0}, {2.5f, 0.74f}, kDialog + 2, kGrey,
         onFb(&SocialSession::CloseForgetPasswordDialog));
  resetInfo->gameObject().setActive(false);
  reset->setActive(false);

  // The social network's own log-in screen: its colours, not the game's.
  GameObject* net = node(s, "SocialLoginDialog", nullptr);
  // As with the connection-lost dialog, the component lives on the outer object and just the
  // canvas inside is hidden.
  auto* netDialog = net->addComponent<SocialLoginDialog>();
  GameObject* netCanvas = node(s, "SocialLoginCanvas", net);
  dim(s, netCanvas, kNetwork);
  const Color white = Color::white(), paper = Color::rgb255(240, 242, 245), ink = Color::rgb255(28, 30, 33);
  const Color grey = Color::rgb255(96, 103, 112);
  const Color headerTop = Color::rgb255(66, 103, 178), headerBottom = Color::rgb255(54, 88, 160);
  panel(s, "Panel", netCanvas, {0, 0.35f, 0}, {6.4f, 6.2f}, kNetwork + 1, white, paper, 18);
  // Centred at 3.0 and 0.9 high, the header ends at 3.45, exactly the panel's top edge, and it has
  // the same corner radius so the upper corners coincide.
  panel(s, "Header", netCanvas, {0, 3.0f, 0}, {6.4f, 0.9f}, kNetwork + 2, headerTop, headerBottom, 18);
  // Square lower corners where the header meets the page.
  auto* edge = node(s, "HeaderEdge", netCanvas, {0, 2.65f, 0})->addComponent<Image>();
  // The strip spans 2.55 to 2.75 and the header's lower edge is at 2.55 with corners of 0.18, so
  // it covers them fully. It takes the header's bottom colour to blend with the end of the
  // gradient; changing the header's height or radius means moving it too.
  edge->size = {6.4f, 0.2f};
  edge->color = headerBottom;
  edge->sortingOrder = kNetwork + 2;
  label(s, "Brand", netCanvas, "Social network", {0, 2.99f, 0}, 0.38f, kNetwork + 3, white, true);
  label(s, "Ask", netCanvas, "Log in to continue to Rackline", {0, 2.2f, 0}, 0.28f, kNetwork + 2, ink, true);
  InputField* netUser =
      field(s, "SocialUserName", netCanvas, "User name", {0, 1.45f, 0}, 5.2f, kNetwork + 2, false, true);
  InputField* netPass =
      field(s, "SocialPassword", netCanvas, "Password", {0, 0.65f, 0}, 5.2f, kNetwork + 2, true, true);
  label(s, "Receives", netCanvas, "Rackline will receive:", {0, -0.05f, 0}, 0.24f, kNetwork + 2, grey);
  // Left empty here; the dialog is handed this label below to fill in.
  Text* perms = label(s, "Permissions", netCanvas, "", {0, -0.62f, 0}, 0.24f, kNetwork + 2, ink, true);
  Text* netError =
      label(s, "SocialError", netCanvas, "", {0, -1.45f, 0}, 0.24f, kNetwork + 2, Color::rgb255(200, 40, 40));
  Ref<SocialLoginDialog> netRef(netDialog);
  // Its pointer is kept, unlike Cancel's, because the dialog is given this button as well as being
  // called by it.
  Button* netLogIn = button(s, "SocialLogInButton", netCanvas, "Log In", {-1.4f, -2.2f, 0}, {2.5f, 0.74f}, kNetwork + 2,
                            kNetworkBlue, [netRef] {
                              if (auto* d = netRef.get()) d->logIn();
                            });
  button(s, "SocialCancelButton", netCanvas, "Cancel", {1.4f, -2.2f, 0}, {2.5f, 0.74f}, kNetwork + 2, kGrey, [netRef] {
    if (auto* d = netRef.get()) d->cancel();
  });
  netError->gameObject().setActive(false);
  netCanvas->setActive(false);
  netDialog->canvas = netCanvas;
  netDialog->userName = netUser;
  netDialog->password = netPass;
  netDialog->permissionsText = perms;
  netDialog->errorText = netError;
  netDialog->logInButton = netLogIn;

  // The managers see the same widgets.
  pf->loginEmail = fb->loginEmail = loginEmail;
  pf->loginPassword = fb->loginPassword = loginPassword;
  // The managers take the notice's object, not its text, because its wording does not change.
  pf->loginInvalidEmailorPassword = fb->loginInvalidEmailorPassword = &loginNotice->gameObject();
  // The names differ between the managers: this loginCanvas is the e-mail dialog, whereas
  // SocialSession's loginCanvas is the screen with the three ways in and it knows the e-mail
  // dialog as idLoginDialog. Swapping them would hide or show the wrong one.
  pf->loginCanvas = idLogin;
  pf->registerEmail = fb->registerEmail = regEmail;
  pf->registerPassword = fb->registerPassword = regPassword;
  pf->registerNickname = fb->registerNickname = regNickname;
  pf->registerInvalidInput = fb->registerInvalidInput = regNotice;
  // The same object is SocialSession's idRegisterDialog, so both managers can switch it and
  // neither may assume it is as they left it.
  pf->registerCanvas = reg;
  pf->resetPasswordEmail = fb->resetPasswordEmail = resetEmail;
  pf->resetPasswordInformationText = fb->resetPasswordInformationText = resetInfo;
  fb->splashCanvas = splashRoot;
  fb->loginCanvas = loginRoot;
  fb->idLoginDialog = idLogin;
  fb->idRegisterDialog = reg;
  fb->forgetPasswordDialog = reset;
  // SocialSession gets the dialog component rather than its canvas, so it goes through the
  // dialog's own methods.
  fb->socialLoginDialog = netDialog;

  // It is given the same two roots as SocialSession, so a choice made at the start and a later
  // change of screen act on the same objects.
  auto* start = s.create("StartScript")->addComponent<StartScriptController>();
  start->splashCanvas = splashRoot;
  start->LoginCanvas = loginRoot;
  // Both start hidden; the entry choice shows one when the scene starts.
  splashRoot->setActive(false);
  // Switching a root off hides its children without changing their own state, so showing it again
  // needs just this one object.
  loginRoot->setActive(false);
}

}  // namespace rl::scenes
