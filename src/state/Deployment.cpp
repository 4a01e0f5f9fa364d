/*
 * Turns a JSON settings text into DeploymentValues, starting from the defaults and overwriting a
 * field only when its entry passes a form check, so one bad entry doesn't cost the others.
 * current() chooses the source once, loadDeploymentSettings() reads the file and
 * parseDeploymentSettings() decodes it, reporting through the log callback it was handed.
 * useFile() only stores a path, which has no effect once current() has built its values.
 */
#include "state/Deployment.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace rl {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool isHex(char c, bool upperOnly) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'A' && c <= 'F') return true;
  return !upperOnly && c >= 'a' && c <= 'f';
}

// A function-local static is built on the first call, so useFile() works even from another file's
// static initialiser.
fs::path& packagedFile() {
  static fs::path file;
  return file;
}

}  // namespace

bool isTitleId(std::string_view text) {
  if (text.size() != 5) return false;
  for (char c : text) {
    if (!isHex(c, /*upperOnly=*/true)) return false;
  }
  return true;
}

bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 put the hyphens at 8, 13, 18 and 23 (8 + 1 + 4 = 13, and so on);
    // 32 digits and 4 hyphens make 36.
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !isHex(text[i], /*upperOnly=*/false)) return false;
  }
  return true;
}

bool isWebLink(std::string_view text) {
  std::string_view rest;
  if (text.starts_with("https://")) {
    rest = text.substr(8);
  } else if (text.starts_with("http://")) {
    rest = text.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/') return false;
  for (char c : text) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  return true;
}

bool isHostName(std::string_view text) {
  if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-' || text.back() == '-')
    return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  // A single trailing dot passes, as in "example.com."; an IPv6 address has already failed above
  // on its colons.
  return text.find("..") == std::string_view::npos;
}

DeploymentValues parseDeploymentSettings(std::string_view text, const DeploymentLog& log, const fs::path& baseFolder) {
  DeploymentValues values;
  // With exceptions off, a syntax error comes back as a discarded value, which the next line
  // tests.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    log("deployment settings: not a JSON object; using placeholder service identifiers");
    return values;
  }
  struct Entry {
    const char* name;
    std::string DeploymentValues::*member;
    bool (*valid)(std::string_view);
    const char* form;
  };
  const Entry entries[] = {
      {"PlayFabTitleID", &DeploymentValues::titleId, isTitleId, "5 upper-case hexadecimal characters"},
      {"PhotonAppID", &DeploymentValues::roomAppId, isUuidText, "a UUID"},
      {"PhotonChatID", &DeploymentValues::chatAppId, isUuidText, "a UUID"},
      {"facebookShareLinkAndroid", &DeploymentValues::shareLinkAndroid, isWebLink, "a web link"},
  };
  for (const Entry& entry : entries) {
    auto it = doc.find(entry.name);
    if (it == doc.end()) continue;
    // is_string() must come first: get_ref() throws on a value of another type.
    if (it->is_string() && entry.valid(it->get_ref<const std::string&>())) {
      values.*entry.member = it->get<std::string>();
    } else {
      log(std::string("deployment settings: \"") + entry.name + "\" is not " + entry.form +
          "; keeping the placeholder");
    }
  }
  const auto refuse = [&log](const char* name, const char* form) {
    log(std::string("deployment settings: \"") + name + "\" is not " + form + "; keeping the placeholder");
  };
  if (auto it = doc.find("ServiceHost"); it != doc.end()) {
    if (it->is_string() && isHostName(it->get_ref<const std::string&>()))
      values.ServiceHost = it->get<std::string>();
    else
      refuse("ServiceHost", "a host name or IPv4 address");
  }
  struct Port {
    const char* name;
    int DeploymentValues::*member;
  };
  for (const Port& port : {Port{"HttpPort", &DeploymentValues::HttpPort}, Port{"RoomPort", &DeploymentValues::RoomPort},
                           Port{"ChatPort", &DeploymentValues::ChatPort}}) {
    auto it = doc.find(port.name);
    if (it == doc.end()) continue;
    // Read as long long for the range test: 4294967739 narrowed to a 32-bit int would become 443
    // and pass. A quoted "443" or 443.0 is refused, not being a JSON integer.
    if (it->is_number_integer() && it->get<long long>() >= 1 && it->get<long long>() <= 65535)
      values.*port.member = it->get<int>();
    else
      refuse(port.name, "a port number from 1 to 65535");
  }
  if (auto it = doc.find("UseTLS"); it != doc.end()) {
    if (it->is_boolean())
      values.UseTLS = it->get<bool>();
    else
      refuse("UseTLS", "true or false");
  }
  if (auto it = doc.find("CAFile"); it != doc.end()) {
    if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
      fs::path ca = it->get<std::string>();
      // With the settings in conf/, "ca.pem" becomes conf/ca.pem; without a base folder it stays
      // relative to the working directory.
      values.CAFile = (ca.is_relative() && !baseFolder.empty() ? baseFolder / ca : ca).string();
    } else {
      refuse("CAFile", "a file path");
    }
  }
  return values;
}

DeploymentValues loadDeploymentSettings(const fs::path& file, const DeploymentLog& log) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    log("deployment settings: cannot read " + file.string() + "; using placeholder service identifiers");
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parseDeploymentSettings(text.str(), log, file.parent_path());
}

void Deployment::useFile(fs::path file) { packagedFile() = std::move(file); }

const DeploymentValues& Deployment::current() {
  static const DeploymentValues values = [] {
    const DeploymentLog log = [](std::string_view line) { std::cerr << "rackline: " << line << '\n'; };
    // An empty variable counts as unset. A set one wins outright: if its file can't be read, the
    // result is the defaults, not the packaged file.
    if (const char* env = std::getenv("RACKLINE_DEPLOYMENT"); env != nullptr && env[0] != '\0') {
      return loadDeploymentSettings(env, log);
    }
    if (!packagedFile().empty()) return loadDeploymentSettings(packagedFile(), log);
    return DeploymentValues{};
  }();
  return values;
}

}  // namespace rl
