/*
 * Resolves what sign-in reaches outside the session. Each accessor looks at the replaceable
 * environment on every call and falls back to the device store, deployment address or game log
 * when that member is unset, so an override set later still takes effect for later calls.
 */
#include "accounts/AccountsEnvironment.h"

#include <spdlog/spdlog.h>

namespace rl::accounts {

ServiceEndpoints ServiceEndpoints::fromDeployment(const DeploymentValues& v) {
  ServiceEndpoints e;
  e.httpBase = std::string(v.UseTLS ? "https://" : "http://") + v.ServiceHost + ":" + std::to_string(v.HttpPort);
  e.roomHost = e.chatHost = v.ServiceHost;
  e.roomPort = static_cast<std::uint16_t>(v.RoomPort);
  e.chatPort = static_cast<std::uint16_t>(v.ChatPort);
  e.caFile = v.CAFile;
  return e;
}

AccountsEnvironment& environment() {
  static AccountsEnvironment env;
  return env;
}

Preferences& preferences() {
  auto* p = environment().preferences;
  return p ? *p : Preferences::device();
}

CredentialStore& credentials() {
  auto* c = environment().credentials;
  return c ? *c : CredentialStore::device();
}

ServiceEndpoints endpoints() {
  const auto& e = environment().endpoints;
  return e ? *e : ServiceEndpoints::fromDeployment(Deployment::current());
}

void log(std::string_view line) {
  if (environment().log)
    environment().log(line);
  else
    spdlog::info("{}", line);
}

}  // namespace rl::accounts
