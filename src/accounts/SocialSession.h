#pragma once
// The social-network controller, and the driver of the sign-in panels and dialogs: the login
// panel's three choices, the e-mail dialogs, the splash, the social log-in (the stand-in's own
// screen, reached through the SocialClient) and the resume of the stored sign-in kind.
// Created in "LoginSplash", it survives scene changes like AccountSession.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/RemoteSettingsClient.h"
#include "platform/services/SocialClient.h"
#include "state/FriendsScreen.h"
#include "state/GameSession.h"

namespace rl {

class AccountSession;
class SocialLoginDialog;

// One entry of the social network's friends reply.
struct SocialFriend {
  std::string name;  // empty when the entry carries none
  std::string id;
  std::string pictureUrl;  // empty when the entry carries none
};
// The entries of a friends graph reply, in order; entries without an id are left out. Nothing
// when the reply is no dictionary with a "data" list.
std::optional<std::vector<SocialFriend>> parseFriendsGraph(const std::string& raw);

// What the social network's log-in dialog reports.
struct SocialLoginResult {
  bool loggedIn = false;
  std::string error;  // empty unless the network refused
};

class SocialSession : public engine::Component {
 public:
  SocialSession();
  ~SocialSession() override;

  engine::Ref<AccountSession> accountSession;
  bool LoggedIn = false;           // a social sign-in is being resumed or was completed in this process
  bool alreadyGotFriends = false;  // the social friends reached the friends screen in this process
  // The screen that took them: the menu builds a new, empty one each time it loads.
  Ref<FriendsScreen> friendsScreenFilled;
  ScreenObject splashCanvas, loginCanvas, idLoginDialog, idRegisterDialog, forgetPasswordDialog;
  engine::Ref<engine::InputField> loginEmail, loginPassword, registerEmail, registerPassword, registerNickname,
      resetPasswordEmail;
  ScreenObject loginInvalidEmailorPassword;
  engine::Ref<engine::Text> registerInvalidInput, resetPasswordInformationText;
  engine::Ref<SocialLoginDialog> socialLoginDialog;  // the social network's own log-in screen

  // The read permissions asked for at log-in, in this order.
  static const std::vector<std::string>& readPermissions();

  void awake() override;
  void onDestroy() override;

  void SocialLogin();
  void IDLogin();
  void GuestLogin();
  void IDLoginButtonPressed();
  void showRegisterDialog();
  void showForgetPasswordDialog();
  void CloseLoginDialog();
  void CloseRegisterDialog();
  void CloseForgetPasswordDialog();
  void showLoadingCanvas();
  void AuthCallback(const SocialLoginResult& result);
  void initSession();
  void callApiToGetName();
  void APICallbackName(const services::GraphResult& response);
  void getMyProfilePicture(const std::string& userID);
  void loadImageMy(const std::string& url);
  // Removes the manager's object at once (at the end of this frame).
  void destroy();
  // The match-up screen and a random room for the chosen table.
  void startRandomGame();
  // Asks the network for the player's friends once per process and adds a row for each to
  // the friends screen of the running scene.
  void getSocialInvitableFriends();
  // The friends reply, as getSocialInvitableFriends hands it on.
  void onInvitableFriends(const services::GraphResult& result);

  // The social network's initialisation completed (its is-initialised flag in `ok`).
  void InitCallback(bool ok);
  // The social network's screens cover the game (false) or uncover it (true).
  void OnHideGame(bool isGameShown);

  // A stored e-mail pair the back end refused: back to the e-mail sign-in with its notice.
  void showRefusedEmailSignIn(const std::string& email);
  // A stored social session the network or the back end refused: forget it, back to the panel.
  void dropSocialSession();

  services::SocialClient& social() { return *social_; }

  // Process-wide state of the social network's SDK: initialised once per process.
  static bool& sdkInitialised();

 private:
  void openSocialLogin();
  void pump();
  void rememberToken(const services::AccessToken& token);
  bool restoreToken();

  std::unique_ptr<services::HttpTransport> http_;
  std::unique_ptr<services::SocialClient> social_;
  std::unique_ptr<services::WebDownloads> downloads_;
  engine::Engine::PumpId pumpId_ = 0;
};

}  // namespace rl
