// For test programs whose scenes start the remote-settings controller (the entry scene, the
// menu): it finds the network and no daemon behind it (port 9 has no listener), so its panel
// never covers their buttons, and it opens no browser.
#include <gtest/gtest.h>

#include "config/ConfigEnvironment.h"

namespace {

struct AlwaysReachable : rl::Reachability {
  void check(std::function<void(bool)> done) override { done(true); }
};
struct NoLinks : rl::LinkOpener {
  bool openUrl(const std::string&) override { return true; }
};

class QuietRemoteSettings : public ::testing::Environment {
 public:
  void SetUp() override {
    auto& env = rl::config::environment();
    env.settingsBaseUrl = "http://127.0.0.1:9";
    env.reachability = &reachable_;
    env.links = &links_;
    env.log = [](std::string_view) {};
  }

 private:
  AlwaysReachable reachable_;
  NoLinks links_;
};

[[maybe_unused]] auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietRemoteSettings);

}  // namespace
