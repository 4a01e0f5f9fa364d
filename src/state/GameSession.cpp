
/*
 * Finds the session in the engine's services and the scene's objects in the active scene's, and
 * shows messages through that scene's dialog.
 */
#include "state/GameSession.h"
#include <cstdio>
#include "state/SceneObjects.h"

namespace rl {

GameSession& session() { return engine::Engine::current().services().slot<GameSession>(); }

// The active scene is looked up on each call, so fetch the set again after a scene change.
SceneObjects& sceneObjects() { return engine::Engine::current().activeScene().services().slot<SceneObjects>(); }

void SceneObjects::OpenDialog(const std::string& text) {
  if (engine::Text* t = dialogText.get()) t->text = text;
  if (engine::GameObject* d = dialog.get())
    d->setActive(true);
  else
    std::fprintf(stderr, "no message dialog in this scene for \"%s\"\n", text.c_str());
}

}  // namespace rl
