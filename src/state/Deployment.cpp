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
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  return true;
}

DeploymentValues parseDeploymentSettings(std::string_view text, const DeploymentLog& log) {
  DeploymentValues values;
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
      {"PlayFabTitleID", &DeploymentValues::PlayFabTitleID, isTitleId, "5 upper-case hexadecimal characters"},
      {"PhotonAppID", &DeploymentValues::PhotonAppID, isUuidText, "a UUID"},
      {"PhotonChatID", &DeploymentValues::PhotonChatID, isUuidText, "a UUID"},
      {"facebookShareLinkAndroid", &DeploymentValues::facebookShareLinkAndroid, isWebLink, "a web link"},
  };
  for (const Entry& entry : entries) {
    auto it = doc.find(entry.name);
    if (it == doc.end()) continue;
    if (it->is_string() && entry.valid(it->get_ref<const std::string&>())) {
      values.*entry.member = it->get<std::string>();
    } else {
      log(std::string("deployment settings: \"") + entry.name + "\" is not " + entry.form +
          "; keeping the placeholder");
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
  return parseDeploymentSettings(text.str(), log);
}

void Deployment::useFile(fs::path file) { packagedFile() = std::move(file); }

const DeploymentValues& Deployment::current() {
  static const DeploymentValues values = [] {
    const DeploymentLog log = [](std::string_view line) { std::cerr << "rackline: " << line << '\n'; };
    if (const char* env = std::getenv("RACKLINE_DEPLOYMENT"); env != nullptr && env[0] != '\0') {
      return loadDeploymentSettings(env, log);
    }
    if (!packagedFile().empty()) return loadDeploymentSettings(packagedFile(), log);
    return DeploymentValues{};
  }();
  return values;
}

}  // namespace rl
