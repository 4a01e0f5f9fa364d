#pragma once
// The game's long-lived state: the player, the match set-up and what the account layer keeps
// across scenes. The app owns one and binds it to its engine; a test builds its own (a fresh
// engine makes a fresh one).

#include <functional>
#include <memory>
#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/engine/Services.h"
#include "state/MatchAccount.h"
#include "state/MatchSetup.h"
#include "state/PlayerProfile.h"

namespace rl::services {
class ChatClient;
}

namespace rl {

using engine::Ref;
using ScreenObject = engine::Ref<engine::GameObject>;

struct GameSession {
  PlayerProfile profile;
  MatchSetup match;
  MatchAccount* account = nullptr;  // while the account object lives
  std::shared_ptr<services::ChatClient> chatClient;
  // Where the table's notes go; the app points it at the account log.
  std::function<void(std::string_view)> log;
  // Kept by the layers above: their controllers that outlive scenes, the running frame.
  engine::Services services;
};

// The session of this thread's engine.
GameSession& session();

// A controller that outlives scenes, e.g. sessionRef<AccountSession>(s).
template <typename T>
engine::Ref<T>& sessionRef(const GameSession& s) {
  return s.services.slot<engine::Ref<T>>();
}

}  // namespace rl
