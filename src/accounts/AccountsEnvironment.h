#pragma once
// What sign-in reaches outside the game session: the device stores, where the services daemon
// listens, the diagnostic log and the app's quit. The app uses the device's own stores and the
// deployment's addresses; tests point it at their own folder and daemon.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device/CredentialStore.h"
#include "platform/device/Preferences.h"
#include "state/Deployment.h"

namespace rl::accounts {

struct ServiceEndpoints {
  std::string httpBase;  // "http://host:port", no trailing slash
  std::string roomHost;
  std::uint16_t roomPort = 0;
  std::string chatHost;
  std::uint16_t chatPort = 0;
  std::string caFile;  // extra trusted CA for HTTPS; empty: the system store

  static ServiceEndpoints fromDeployment(const DeploymentValues& v);
};

struct AccountsEnvironment {
  Preferences* preferences = nullptr;         // null: Preferences::device()
  CredentialStore* credentials = nullptr;     // null: CredentialStore::device()
  std::optional<ServiceEndpoints> endpoints;  // empty: from the deployment settings
  std::function<void(std::string_view)> log;  // empty: the game's log
  std::function<void()> quit;                 // empty: the engine's quit
};

// The process-wide environment; tests replace its members.
AccountsEnvironment& environment();

Preferences& preferences();
CredentialStore& credentials();
ServiceEndpoints endpoints();
// One diagnostic line. Never pass a custom id, password, ticket or token.
void log(std::string_view line);

}  // namespace rl::accounts
