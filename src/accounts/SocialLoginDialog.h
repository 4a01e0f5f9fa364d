#pragma once
// The social network's own log-in screen, as the stand-in shows it: the user name and password
// of a network user, the read permissions the game asks for, and log-in or cancel. While it is
// up the game is hidden (the hide handler is told), as under the network's SDK.

#include <functional>
#include <string>
#include <vector>

#include "accounts/SocialSession.h"
#include "platform/engine/Component.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "platform/services/SocialClient.h"

namespace rl {

class SocialLoginDialog : public engine::Component {
 public:
  ScreenObject canvas;
  engine::Ref<engine::InputField> userName, password;
  engine::Ref<engine::Text> permissionsText, errorText;
  engine::Ref<engine::Button> logInButton;

  // Shows the screen. `done` gets the outcome once, after the screen has closed.
  void open(services::SocialClient& social, const std::vector<std::string>& permissions,
            std::function<void(const SocialLoginResult&)> done, std::function<void(bool gameShown)> hide);
  bool isOpen() const { return social_ != nullptr; }

  void logIn();
  void cancel();

 private:
  void close(const SocialLoginResult& result);

  services::SocialClient* social_ = nullptr;
  std::vector<std::string> permissions_;
  std::function<void(const SocialLoginResult&)> done_;
  std::function<void(bool)> hide_;
  bool busy_ = false;
};

}  // namespace rl
