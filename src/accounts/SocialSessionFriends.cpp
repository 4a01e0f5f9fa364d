// The player's friends on the social network, handed to the friends screen.
#include <nlohmann/json.hpp>

#include "accounts/AccountsEnvironment.h"
#include "accounts/SocialSession.h"
#include "platform/services/wire/JsonDepth.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"

namespace rl {

using accounts::log;
using nlohmann::json;

namespace {

// One request is made and no further page is asked for. The fields named here are the ones
// parseFriendsGraph reads, so the two change together.
constexpr const char* kFriendsPath = "/me/friends?limit=5000&fields=id,name,picture.width(100).height(100)";

// A missing key and a value of the wrong type both give empty text, so callers test only for
// empty. With numberToo a whole number 42 comes back as "42".
std::string textAt(const json& o, const char* key, bool numberToo = false) {
  auto it = o.find(key);
  if (it == o.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (numberToo && it->is_number_integer()) return it->dump();
  return {};
}

}  // namespace

// No value means the reply has no data array; an empty array gives an empty list, which still
// counts as an answer. Rows without an id are dropped, while a missing name or picture is left
// empty.
std::optional<std::vector<SocialFriend>> parseFriendsGraph(const std::string& raw) {
  const json j = wire::parseJson(raw);
  if (!j.is_object() || !j.contains("data") || !j["data"].is_array()) return std::nullopt;
  std::vector<SocialFriend> out;
  for (const json& e : j["data"]) {
    if (!e.is_object()) continue;
    // Ids are text on the network, but a number names the same user.
    SocialFriend f{textAt(e, "name"), textAt(e, "id", true), {}};
    if (f.id.empty()) continue;
    if (auto p = e.find("picture"); p != e.end() && p->is_object())
      if (auto d = p->find("data"); d != p->end() && d->is_object()) f.pictureUrl = textAt(*d, "url");
    out.push_back(std::move(f));
  }
  return out;
}

void SocialSession::getSocialInvitableFriends() {
  // The flag alone is not enough: a friends screen other than the one filled has no rows yet, so
  // it asks again.
  if (alreadyGotFriends && friendsScreenFilled.get() == sceneObjects().friendsScreen.get()) {
    log("Have Friends 88888");
    return;
  }
  social_->graphGet(kFriendsPath, [this](const services::GraphResult& r) { onInvitableFriends(r); });
}

void SocialSession::onInvitableFriends(const services::GraphResult& result) {
  // Returning here leaves the flag and the filled screen as they were, so a later opening can ask
  // again.
  if (!result.error.empty()) {
    log("Something went wrong. " + result.error + "  " + result.raw);
    return;
  }
  const auto friends = parseFriendsGraph(result.raw);
  if (!friends) {
    log("The friends reply has no friends list");
    return;
  }
  log("Friends Count: " + std::to_string(friends->size()));
  FriendsScreen* screen = sceneObjects().friendsScreen.get();
  for (const SocialFriend& f : *friends) {
    log("URL: " + f.pictureUrl);
    if (screen) screen->AddSocialFriend(f.name, f.id, f.pictureUrl);
  }
  // Without a screen to take them the rows were never made: the next opening asks again.
  if (screen) {
    alreadyGotFriends = true;
    friendsScreenFilled = screen;
  }
}

}  // namespace rl
