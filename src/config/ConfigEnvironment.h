#pragma once
// What the remote-settings code reaches outside itself, in one place so that tests and the
// deployment can point it elsewhere: the daemon's address, the device services, the log and
// the random draws. Empty members take the defaults named beside them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/device/InstalledApplications.h"
#include "platform/device/LinkOpener.h"
#include "platform/device/Reachability.h"

namespace rl::config {

using ConfigLog = std::function<void(std::string_view line)>;

struct ConfigEnvironment {
  std::string settingsBaseUrl;                    // remoteSettingsBaseUrl()
  Reachability* reachability = nullptr;           // whether the daemon answers
  LinkOpener* links = nullptr;                    // the system's browser or store
  InstalledApplications* applications = nullptr;  // the desktop's: none
  std::filesystem::path iconFolderBase;           // the app's data folder
  ConfigLog log;                                  // the game's log
  // A random integer in [lo, hi]; default: one generator seeded once per process.
  std::function<std::int64_t(std::int64_t lo, std::int64_t hi)> randomInt;
};

ConfigEnvironment& environment();

// The remote-settings service: the environment's address, else the deployment's daemon (the
// local one, http://127.0.0.1:7350, by default).
std::string remoteSettingsBaseUrl();

void logLine(std::string_view line);
std::int64_t randomInt(std::int64_t lo, std::int64_t hi);
float randomFloat(float lo, float hi);
LinkOpener& links();
InstalledApplications& applications();

// Opens a store or web link from the remote settings; other kinds of address (files, custom
// schemes) are refused with a log line, since the settings come from the network.
bool openRemoteLink(const std::string& url);

}  // namespace rl::config
