#pragma once
// A scene: a named set of objects, all destroyed together when the next scene loads.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Services.h"

namespace rl::engine {

class Scene {
 public:
  Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
  ~Scene();
  const std::string& name() const { return name_; }
  Engine& engine() const { return engine_; }

  // Creates a root object (or a child of parent) in this scene.
  GameObject* create(const std::string& name, GameObject* parent = nullptr);
  // All objects in creation order, active or not.
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  GameObject* find(const std::string& name, bool includeInactive = false) const;
  // What the game keeps for this scene; dropped with it.
  Services& services() { return services_; }

 private:
  friend class Engine;
  friend class GameObject;
  std::unique_ptr<GameObject> release(GameObject* obj);
  void adopt(std::unique_ptr<GameObject> obj);
  Engine& engine_;
  std::string name_;
  Services services_;  // declared first, so dropped after the objects
  std::vector<std::unique_ptr<GameObject>> objects_;
};

}  // namespace rl::engine
