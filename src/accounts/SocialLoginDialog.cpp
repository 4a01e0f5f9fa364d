#include "accounts/SocialLoginDialog.h"

namespace rl {

void SocialLoginDialog::open(services::SocialClient& social, const std::vector<std::string>& permissions,
                             std::function<void(const SocialLoginResult&)> done, std::function<void(bool)> hide) {
  // A second open() while the dialog is up is ignored, and its handlers are never called.
  if (isOpen()) return;
  social_ = &social;
  permissions_ = permissions;
  done_ = std::move(done);
  hide_ = std::move(hide);
  busy_ = false;
  if (auto* t = permissionsText.get()) {
    std::string lines;
    for (const auto& p : permissions) lines += (lines.empty() ? "" : "\n") + p;
    t->text = lines;
  }
  if (auto* e = errorText.get()) e->gameObject().setActive(false);
  if (auto* b = logInButton.get()) b->interactable = true;
  if (canvas) canvas->setActive(true);
  if (hide_) hide_(false);
}

void SocialLoginDialog::logIn() {
  if (!social_ || busy_) return;
  busy_ = true;
  if (auto* b = logInButton.get()) b->interactable = false;
  if (auto* e = errorText.get()) e->gameObject().setActive(false);
  const std::string user = userName ? userName->text : "", pass = password ? password->text : "";
  // The screen may be gone with its scene before the network answers.
  engine::Ref<SocialLoginDialog> self(this);
  social_->logInWithReadPermissions(
      user, pass, permissions_,
      [self](const services::AccessToken&) {
        if (auto* d = self.get()) d->close({true, {}});
      },
      [self, this](const services::ServiceError& e) {
        if (!self) return;
        busy_ = false;
        if (auto* b = logInButton.get()) b->interactable = true;
        if (auto* t = errorText.get()) {
          t->text =
              e.httpStatus == 0 ? "The network cannot be reached. Try again later." : "Wrong user name or password.";
          t->gameObject().setActive(true);
        }
      });
}

void SocialLoginDialog::cancel() {
  if (social_) close({false, {}});
}

void SocialLoginDialog::close(const SocialLoginResult& result) {
  social_ = nullptr;
  busy_ = false;
  if (password) password->setText("");
  if (canvas) canvas->setActive(false);
  // Both handlers are moved out and the members cleared before either is called, so a handler may
  // open the dialog again without its new handlers being wiped.
  auto done = std::move(done_);
  auto hide = std::move(hide_);
  done_ = nullptr;
  hide_ = nullptr;
  if (hide) hide(true);
  if (done) done(result);
}

}  // namespace rl
