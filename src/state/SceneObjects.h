#pragma once
// The objects of the running scene that code outside it needs (the menu's canvases and
// dialogs, the table's balls): each scene's builder and components fill in their own, and
// the set goes with the scene.

#include <string>
#include <vector>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ui/Text.h"
#include "state/FriendsScreen.h"

namespace rl {

using engine::Ref;
using ScreenObject = engine::Ref<engine::GameObject>;

struct SceneObjects {
  // Shows the menu's message dialog with a short refusal text.
  void OpenDialog(const std::string& text);

  ScreenObject tablesCanvas;
  Ref<FriendsScreen> friendsScreen;  // the menu's friends screen
  ScreenObject matchPlayerObject;
  ScreenObject backButtonMatchPlayers;
  ScreenObject MatchPlayersCanvas;
  ScreenObject dialog;
  Ref<engine::Text> dialogText;
  ScreenObject invitationDialog;
  ScreenObject friendButtonMenu;
  ScreenObject smallMenu;
  ScreenObject coinsTextMenu;
  ScreenObject coinsTextShop;
  ScreenObject usingCueText;
  ScreenObject whiteBall;
  ScreenObject ballHand;
  std::vector<ScreenObject> balls;
  std::vector<Ref<engine::AudioSource>> audioSources;
};

// The running scene's set.
SceneObjects& sceneObjects();
// A component of the running scene that others call, e.g. sceneRef<CueController>().
template <typename T>
Ref<T>& sceneRef() {
  return engine::Engine::current().activeScene().services().slot<Ref<T>>();
}

}  // namespace rl
