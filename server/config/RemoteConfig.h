#pragma once
// Remote configuration over HTTP: the deployment's entries, each as a JSON text. An entry the
// settings do not hold is simply absent, so the caller's default applies.

#include "server/common/HttpServer.h"

#include "server/common/Settings.h"

namespace rl::server {

void registerRemoteConfig(HttpServer& server, const Settings& settings);

}  // namespace rl::server
