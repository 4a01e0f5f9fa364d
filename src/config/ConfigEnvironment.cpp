/*
 * Routes the remote-settings code's outside needs through one shared, changeable environment. Each
 * helper looks there at every call and falls back to a default when the member is empty, so a
 * replacement takes effect from the next call.
 */
#include "config/ConfigEnvironment.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <random>
#include <string>

#include "state/Deployment.h"

namespace rl::config {

ConfigEnvironment& environment() {
  static ConfigEnvironment env;
  return env;
}

std::string remoteSettingsBaseUrl() {
  if (!environment().settingsBaseUrl.empty()) return environment().settingsBaseUrl;
  const DeploymentValues& v = Deployment::current();
  return std::string(v.UseTLS ? "https://" : "http://") + v.ServiceHost + ":" + std::to_string(v.HttpPort);
}

void logLine(std::string_view line) {
  if (environment().log)
    environment().log(line);
  else
    spdlog::info("{}", line);
}

// Both ends can be drawn; lo must not exceed hi, as the standard distribution requires.
std::int64_t randomInt(std::int64_t lo, std::int64_t hi) {
  if (environment().randomInt) return environment().randomInt(lo, hi);
  static std::mt19937_64 rng{std::random_device{}()};
  return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// Picks one of 1001 evenly spaced values, both ends included: from 0 to 1, a draw of 250 gives
// 0.25.
float randomFloat(float lo, float hi) {
  constexpr std::int64_t kSteps = 1000;
  return lo + (hi - lo) * static_cast<float>(randomInt(0, kSteps)) / kSteps;
}

LinkOpener& links() { return environment().links ? *environment().links : systemLinkOpener(); }

InstalledApplications& applications() {
  static DesktopApplications desktop;
  return environment().applications ? *environment().applications : desktop;
}

bool openRemoteLink(const std::string& url) {
  for (const char* scheme : {"https://", "http://", "market://", "itms-apps://"})
    if (url.rfind(scheme, 0) == 0 && url.size() > std::string_view(scheme).size()) {
      if (!links().openUrl(url)) logLine("cannot open the link " + url);
      return true;
    }
  logLine("refused to open \"" + url + "\": not a web or store link");
  return false;
}

}  // namespace rl::config
