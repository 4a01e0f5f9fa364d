#pragma once
// Scene objects: name, tag, layer, active flag, a transform in a parent-child tree,
// components, and an optional hit area for touches.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/math/Vector.h"

namespace rl::engine {

class Scene;
class Engine;

// Where touches land on an object, in its local units (scaled by its world scale).
struct HitArea {
  enum class Shape { None, Rect, Circle } shape = Shape::None;
  Vector2 size;  // Rect: full width and height
  float radius = 0;
  Vector2 offset;  // centre relative to the object's position
  static HitArea rect(float w, float h, Vector2 off = {}) { return {Shape::Rect, {w, h}, 0, off}; }
  static HitArea circle(float r, Vector2 off = {}) { return {Shape::Circle, {}, r, off}; }
};

class GameObject : public Object {
 public:
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  HitArea hitArea;

  Engine& engine() const { return *engine_; }
  Scene* scene() const { return scene_; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const { return hierarchyActive_; }
  void setActive(bool on);

  // Hierarchy. setParent keeps the world transform when keepWorld is true.
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  void setParent(GameObject* parent, bool keepWorld = true);
  // Child by name, or a path of names separated by '/'; finds inactive children too.
  GameObject* findChild(const std::string& path) const;

  // Local transform.
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale{1, 1, 1};

  // World transform. An object without a parent (every ball) is its own world, asked for in
  // every tick.
  Vector3 position() const { return parent_ ? positionBelowParent() : localPosition; }
  void setPosition(Vector3 world) {
    if (parent_)
      setPositionBelowParent(world);
    else
      localPosition = world;
  }
  Quaternion rotation() const { return parent_ ? rotationBelowParent() : localRotation; }
  void setRotation(Quaternion world) {
    if (parent_)
      setRotationBelowParent(world);
    else
      localRotation = world;
  }
  Vector3 lossyScale() const;
  // Rotation about z in degrees, [0, 360): the table's aim angle reads this.
  float rotationZ() const { return rotation().eulerZ(); }
  void setRotationZ(float degrees) { setRotation(Quaternion::eulerZ(degrees)); }
  Vector3 transformPoint(Vector3 local) const;
  Vector3 inverseTransformPoint(Vector3 world) const;

  // Components.
  template <typename T, typename... Args>
  T* addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Component* base = raw;
    base->hasFixedUpdate_ = detail::declaresFixedUpdate<T>();
    base->hasUpdate_ = detail::declaresUpdate<T>();
    attach(std::move(c));
    return raw;
  }
  template <typename T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  T* getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (auto* ch : children_)
      if (auto* t = ch->getComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Whether a world point (x, y) lies in the hit area.
  bool hitTest(Vector2 world) const;

 private:
  friend class Engine;
  friend class Scene;
  GameObject(Engine& engine, Scene* scene, std::string name);
  void attach(std::unique_ptr<Component> c);
  Vector3 positionBelowParent() const;
  void setPositionBelowParent(Vector3 world);
  Quaternion rotationBelowParent() const;
  void setRotationBelowParent(Quaternion world);
  void propagateActive(bool wasActive);
  // Recomputes the cached hierarchy flag of this object and everything below it.
  void refreshHierarchy();

  Engine* engine_;
  Scene* scene_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool hierarchyActive_ = true;  // active_ and every ancestor's; asked for in every phase of every frame
  bool destroyPending_ = false;
  uint64_t seq_ = 0;
};

}  // namespace rl::engine
