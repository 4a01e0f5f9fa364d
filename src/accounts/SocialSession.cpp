// The social network and the sign-in panels.
#include "accounts/SocialSession.h"

#include <nlohmann/json.hpp>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/ControlAvatars.h"
#include "accounts/SocialLoginDialog.h"
#include "platform/device/PictureCodec.h"
#include "platform/services/wire/JsonDepth.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"

namespace rl {

using accounts::log;
using nlohmann::json;

namespace {

GameSession& gm() { return session(); }

// Where the network's session is kept between starts, as the network's own SDK would keep it.
constexpr std::string_view kSessionKey = "social_access_token";
constexpr double kNormalTimeScale = 1.0;

void setShown(const ScreenObject& o, bool on) {
  if (o) o->setActive(on);
}
void setShown(const engine::Ref<engine::Text>& t, bool on) {
  if (t) t->gameObject().setActive(on);
}
void clearField(const engine::Ref<engine::InputField>& f) {
  if (f) f->setText("");
}

// The network refuses the session itself (expired or revoked), not the request.
bool sessionRefused(const services::GraphResult& r) {
  auto j = wire::parseJson(r.raw);
  return j.is_object() && j.value("error", "") == "InvalidAccessToken";
}

}  // namespace

bool& SocialSession::sdkInitialised() {
  static bool initialised = false;
  return initialised;
}

const std::vector<std::string>& SocialSession::readPermissions() {
  static const std::vector<std::string> permissions{"public_profile", "email", "user_friends"};
  return permissions;
}

SocialSession::SocialSession() {
  const accounts::ServiceEndpoints where = accounts::endpoints();
  services::HttpOptions options;
  options.caFile = where.caFile;
  // One connection: the sign-in's requests queue on it instead of each holding a daemon worker.
  options.maxHostConnections = 1;
  http_ = std::make_unique<services::HttpTransport>(options);
  social_ = std::make_unique<services::SocialClient>(*http_, where.httpBase);
  downloads_ = std::make_unique<services::WebDownloads>(*http_);
  restoreToken();
}

SocialSession::~SocialSession() = default;

void SocialSession::rememberToken(const services::AccessToken& t) {
  json j{{"userId", t.userId}, {"token", t.tokenString}, {"permissions", t.permissions}};
  (void)accounts::credentials().set(kSessionKey, j.dump());
}

bool SocialSession::restoreToken() {
  auto stored = accounts::credentials().get(kSessionKey);
  if (!stored) return false;
  auto j = wire::parseJson(*stored);
  if (!j.is_object() || !j["userId"].is_string() || !j["token"].is_string()) return false;
  services::AccessToken t{j["userId"].get<std::string>(), j["token"].get<std::string>(), {}};
  if (j["permissions"].is_array())
    for (const auto& p : j["permissions"])
      if (p.is_string()) t.permissions.push_back(p.get<std::string>());
  social_->setCurrentAccessToken(t);
  return true;
}

void SocialSession::awake() {
  GameSession& g = gm();
  sessionRef<SocialSession>(g) = this;
  engine().dontDestroyOnLoad(&gameObject());
  pumpId_ = engine().addPump([this] { pump(); });
  if (engine::GameObject* p = engine().find("AccountSession")) accountSession = p->getComponent<AccountSession>();
  if (g.profile.logged) return;
  if (sdkInitialised()) {
    initSession();
  } else {
    // The stand-in needs no round trip to initialise; it completes from the loop like the SDK.
    http_->defer([this] {
      sdkInitialised() = true;
      InitCallback(true);
    });
  }
  g.profile.logged = true;
}

void SocialSession::onDestroy() {
  if (pumpId_) engine().removePump(pumpId_);
  pumpId_ = 0;
}

void SocialSession::pump() { http_->poll(); }

void SocialSession::InitCallback(bool ok) {
  if (!ok) {
    log("Failed to initialize the social network");
    return;
  }
  initSession();
}

void SocialSession::OnHideGame(bool isGameShown) { engine().setTimeScale(isGameShown ? kNormalTimeScale : 0.0); }

void SocialSession::initSession() {
  const std::string kind = accounts::preferences().getString(PrefKeys::LoggedType);
  if (kind == PrefValues::Facebook) {
    if (!social_->isLoggedIn()) {
      log("No stored social-network session");
      dropSocialSession();
      return;
    }
    gm().profile.socialIdMy = social_->currentAccessToken().userId;
    callApiToGetName();
    getMyProfilePicture(gm().profile.socialIdMy);
    LoggedIn = true;
  } else if (kind == PrefValues::Guest) {
    if (auto* p = accountSession.get()) p->Login();
  } else if (kind == PrefValues::EmailAccount) {
    if (auto* p = accountSession.get()) p->LoginWithEmailAccount();
  }
}

void SocialSession::SocialLogin() {
  if (LoggedIn) {
    startRandomGame();
    return;
  }
  openSocialLogin();
}

void SocialSession::IDLogin() {
  if (LoggedIn) return;
  openSocialLogin();
}

void SocialSession::GuestLogin() {
  if (LoggedIn) return;
  if (auto* p = accountSession.get()) p->Login();
}

void SocialSession::openSocialLogin() {
  SocialLoginDialog* dialog = socialLoginDialog.get();
  if (!dialog) return;
  dialog->open(
      *social_, readPermissions(), [this](const SocialLoginResult& r) { AuthCallback(r); },
      [this](bool shown) { OnHideGame(shown); });
}

void SocialSession::AuthCallback(const SocialLoginResult& result) {
  if (!result.loggedIn || !social_->isLoggedIn()) {
    log("User cancelled login");
    return;
  }
  const services::AccessToken& token = social_->currentAccessToken();
  gm().profile.socialIdMy = token.userId;
  for (const auto& permission : token.permissions) log(permission);
  rememberToken(token);
  Preferences& prefs = accounts::preferences();
  prefs.setString(PrefKeys::LoggedType, PrefValues::Facebook);
  (void)prefs.save();
  setShown(loginCanvas, false);
  setShown(splashCanvas, true);
  initSession();
}

void SocialSession::callApiToGetName() {
  social_->graphGet("me?fields=first_name", [this](const services::GraphResult& r) { APICallbackName(r); });
}

void SocialSession::APICallbackName(const services::GraphResult& response) {
  if (!response.error.empty()) {
    log("Error retreiving name: " + response.error);
    return;
  }
  auto j = wire::parseJson(response.raw);
  if (!j.is_object() || !j["first_name"].is_string()) return;
  gm().profile.nameMy = j["first_name"].get<std::string>();
  log("My name " + gm().profile.nameMy);
}

void SocialSession::getMyProfilePicture(const std::string&) {
  social_->graphGet("/me?fields=picture.width(200).height(200)", [this](const services::GraphResult& r) {
    if (!r.error.empty()) {
      log("Error retreiving image: " + r.error);
      if (sessionRefused(r)) dropSocialSession();
      return;
    }
    auto j = wire::parseJson(r.raw);
    std::string url;
    if (j.is_object() && j["picture"].is_object() && j["picture"]["data"].is_object() &&
        j["picture"]["data"]["url"].is_string())
      url = j["picture"]["data"]["url"].get<std::string>();
    gm().profile.avatarMyUrl = url;
    log("My avatar " + url);
    if (!url.empty()) loadImageMy(url);
    if (auto* p = accountSession.get()) p->LoginWithSocialToken();
  });
}

void SocialSession::loadImageMy(const std::string& url) {
  downloads_->download(
      url,
      [](const std::string& bytes) {
        DecodedPicture p = decodePicture(bytes);
        if (p.texture)
          gm().profile.avatarMy = p.texture;
        else
          log("The profile picture is refused: " + p.error);
      },
      [](const services::ServiceError& e) { log("Error downloading the profile picture: " + e.message); });
}

void SocialSession::showLoadingCanvas() {
  setShown(loginCanvas, false);
  setShown(splashCanvas, true);
}

void SocialSession::IDLoginButtonPressed() {
  setShown(loginCanvas, false);
  setShown(idLoginDialog, true);
}

void SocialSession::showRegisterDialog() {
  setShown(idLoginDialog, false);
  setShown(idRegisterDialog, true);
}

void SocialSession::showForgetPasswordDialog() {
  setShown(forgetPasswordDialog, true);
  setShown(idLoginDialog, false);
}

void SocialSession::CloseLoginDialog() {
  setShown(loginInvalidEmailorPassword, false);
  clearField(loginEmail);
  clearField(loginPassword);
  setShown(loginCanvas, true);
  setShown(idLoginDialog, false);
}

void SocialSession::CloseRegisterDialog() {
  clearField(registerEmail);
  clearField(registerPassword);
  clearField(registerNickname);
  setShown(registerInvalidInput, false);
  setShown(loginCanvas, true);
  setShown(idRegisterDialog, false);
}

void SocialSession::CloseForgetPasswordDialog() {
  clearField(resetPasswordEmail);
  setShown(resetPasswordInformationText, false);
  setShown(forgetPasswordDialog, false);
  setShown(loginCanvas, true);
}

void SocialSession::showRefusedEmailSignIn(const std::string& email) {
  setShown(splashCanvas, false);
  setShown(loginCanvas, false);
  setShown(idLoginDialog, true);
  if (auto* f = loginEmail.get()) f->setText(email);
  clearField(loginPassword);
  setShown(loginInvalidEmailorPassword, true);
}

void SocialSession::dropSocialSession() {
  social_->logOut();
  LoggedIn = false;
  (void)accounts::credentials().erase(kSessionKey);
  Preferences& prefs = accounts::preferences();
  prefs.deleteKey(PrefKeys::LoggedType);
  (void)prefs.save();
  setShown(splashCanvas, false);
  setShown(loginCanvas, true);
}

void SocialSession::startRandomGame() {
  if (auto* c = sceneRef<ControlAvatars>().get())
    c->MatchPlayer();
  else if (auto* canvas = sceneObjects().MatchPlayersCanvas.get())
    canvas->setActive(true);
  if (auto* p = accountSession.get()) p->JoinRoomAndStartGame();
}

void SocialSession::destroy() { engine().destroy(&gameObject()); }

}  // namespace rl
