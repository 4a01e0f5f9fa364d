/*
 * Owns a scene's objects through one list of unique pointers; parent and child links are plain
 * pointers, so release and adopt hand over ownership without touching the tree.
 */
#include "platform/engine/Scene.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace rl::engine {

Scene::~Scene() {
  // Break the tree first so that no object's destructor walks to one already gone.
  for (auto& o : objects_) {
    o->parent_ = nullptr;
    o->children_.clear();
  }
  while (!objects_.empty()) objects_.pop_back();
}

GameObject* Scene::create(const std::string& name, GameObject* parent) { return engine_.createIn(*this, name, parent); }

GameObject* Scene::find(const std::string& name, bool includeInactive) const {
  // The first match in list order wins; objects awaiting destruction are skipped even with
  // includeInactive.
  for (auto& o : objects_)
    if (o->name == name && !o->destroyPending_ && (includeInactive || o->activeInHierarchy())) return o.get();
  return nullptr;
}

// Gives null when the object is not in this scene.
std::unique_ptr<GameObject> Scene::release(GameObject* obj) {
  auto it = std::find_if(objects_.begin(), objects_.end(), [obj](auto& p) { return p.get() == obj; });
  if (it == objects_.end()) return nullptr;
  auto out = std::move(*it);
  objects_.erase(it);
  return out;
}

void Scene::adopt(std::unique_ptr<GameObject> obj) {
  obj->scene_ = this;
  objects_.push_back(std::move(obj));
}

}  // namespace rl::engine
