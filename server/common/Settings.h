#pragma once
// The daemon's settings: one JSON file, every key optional; absent keys take the defaults below.

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace rl::server {

struct Settings {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t httpPort = 7350;  // accounts, remote settings, social stand-in, static files
  std::uint16_t roomPort = 7351;  // ENet
  std::uint16_t chatPort = 7352;  // ENet
  std::filesystem::path dataDir;  // default: $XDG_DATA_HOME/rackline-server
  std::string storeUrl;           // "sqlite:<path>" or "postgresql://..."; default sqlite file in dataDir
  std::filesystem::path secretFile;  // default: dataDir/secret.key
  std::filesystem::path socialSeed;  // users and friendships of the social stand-in (optional)
  std::filesystem::path staticDir;   // default: dataDir/static
  std::filesystem::path tlsCert, tlsKey;  // HTTPS when both are set
  std::string publicUrl;             // base of picture addresses; default from bind and port
  nlohmann::json remoteConfig = nlohmann::json::object();  // entry name -> JSON value
  unsigned long long passwordOpsLimit = 0;  // 0: libsodium's interactive level
  std::size_t passwordMemLimit = 0;
  std::int64_t sessionTtlSeconds = 24 * 3600;
  std::int64_t roomTokenTtlSeconds = 15 * 60;  // carried in clear over ENet, so short-lived
  std::int64_t socialTokenTtlSeconds = 3600;
  int httpThreads = 8;
  std::size_t maxPeers = 4000;  // ENet connections per service (ENet's ceiling is 4095)

  // Fills every derived default (paths, store URL, public URL).
  void resolveDefaults();
  std::string httpBaseUrl() const;
};

// Throws std::runtime_error with the reason when the file cannot be read or a value has the wrong type.
Settings loadSettings(const std::filesystem::path& file);
Settings settingsFromJson(const nlohmann::json& j);
std::filesystem::path defaultDataDir();

}  // namespace rl::server
