#pragma once
// Per-deployment settings: the service identifiers, the store link and where the services
// daemon listens. The values in code are placeholders of the right form, and the addresses
// those of the local daemon the play command starts; a deployment overrides them with a JSON file
//   {"PlayFabTitleID": "1F2E3", "PhotonAppID": "<uuid>", "PhotonChatID": "<uuid>",
//    "facebookShareLinkAndroid": "https://...",
//    "ServiceHost": "pool.example.com", "HttpPort": 443, "RoomPort": 7351, "ChatPort": 7352,
//    "UseTLS": true, "CAFile": "ca.pem"}
// named by the RACKLINE_DEPLOYMENT environment variable, or else by Deployment::useFile().
// Entries may be left out; an entry of the wrong form keeps its placeholder. A relative
// "CAFile" is relative to the settings file.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace rl {

struct DeploymentValues {
  std::string titleId = "00000";
  std::string roomAppId = "00000000-0000-0000-0000-000000000001";
  std::string chatAppId = "00000000-0000-0000-0000-000000000002";
  std::string shareLinkAndroid = "https://rackline.example/store";
  // The services daemon: HTTP (accounts, social stand-in, files) and the two ENet services.
  std::string ServiceHost = "127.0.0.1";
  int HttpPort = 7350;
  int RoomPort = 7351;
  int ChatPort = 7352;
  bool UseTLS = false;  // HTTPS for the HTTP side; the ENet services carry only short-lived tokens
  std::string CAFile;   // extra trusted CA for a deployment's own certificate; empty: system store
};

using DeploymentLog = std::function<void(std::string_view line)>;

// Form checks for the identifiers.
bool isTitleId(std::string_view text);   // 5 upper-case hexadecimal characters
bool isUuidText(std::string_view text);  // 8-4-4-4-12 hexadecimal groups
bool isWebLink(std::string_view text);   // http:// or https:// and a host
bool isHostName(std::string_view text);  // a DNS name or an IPv4 address, at most 253 characters

// Decodes a settings file's text. Malformed text yields the placeholders; a bad entry
// keeps its placeholder. Each problem is one line to `log`. A relative "CAFile" is taken
// relative to `baseFolder`.
DeploymentValues parseDeploymentSettings(std::string_view text, const DeploymentLog& log,
                                         const std::filesystem::path& baseFolder = {});

// Reads and decodes `file`; an unreadable file yields the placeholders and a log line.
DeploymentValues loadDeploymentSettings(const std::filesystem::path& file, const DeploymentLog& log);

class Deployment {
 public:
  Deployment() = delete;
  // The packaged settings file; takes effect only if called before the first read.
  static void useFile(std::filesystem::path file);
  // The settings, read once on first use (environment variable, else useFile(), else
  // the placeholders). Problems go to stderr.
  static const DeploymentValues& current();
};

// A catalogue field whose value comes from the deployment settings on first read.
class DeploymentSetting {
 public:
  using Member = std::string DeploymentValues::*;
  constexpr explicit DeploymentSetting(Member member) : member_(member) {}
  const std::string& value() const { return Deployment::current().*member_; }
  operator const std::string&() const { return value(); }

 private:
  Member member_;
};

}  // namespace rl
