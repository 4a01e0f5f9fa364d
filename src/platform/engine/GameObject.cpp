/*
 * Holds a tree of objects, each with a transform relative to its parent, a cached active state and
 * components it owns. World values are worked out through the parent chain on request, so moving a
 * parent moves its subtree without touching the children. Changing activity or parent first
 * refreshes the cached flags down the subtree and only then reports the change to the engine.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace rl::engine {

GameObject::GameObject(Engine& engine, Scene* scene, std::string n)
    : name(std::move(n)), engine_(&engine), scene_(scene) {}

GameObject::~GameObject() {
  // Components first, while the object still reads as alive to their destructors.
  while (!components_.empty()) components_.pop_back();
}

// Works top down, because each child reads its parent's cached flag, which must already be
// current.
void GameObject::refreshHierarchy() {
  const bool was = hierarchyActive_;
  hierarchyActive_ = active_ && (!parent_ || parent_->hierarchyActive_);
  if (hierarchyActive_ && !was) engine_->startsDue_ = true;
  for (GameObject* c : children_) c->refreshHierarchy();
}

void GameObject::setActive(bool on) {
  if (active_ == on) return;
  bool was = activeInHierarchy();
  active_ = on;
  refreshHierarchy();
  propagateActive(was);
}

// Compares the effective state, so switching an object under an inactive parent notifies nobody.
void GameObject::propagateActive(bool wasActive) {
  bool now = activeInHierarchy();
  if (now != wasActive) engine_->onObjectActiveChanged(this, now);
}

void GameObject::setParent(GameObject* p, bool keepWorld) {
  if (p == parent_ || p == this) return;
  for (GameObject* a = p; a; a = a->parent_)
    if (a == this) return;  // would make a cycle
  // World values depend on parent_, so they must be read before it changes.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  bool was = activeInHierarchy();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  refreshHierarchy();
  if (p) {
    p->children_.push_back(this);
    if (p->scene_ != scene_) engine_->moveToScene(this, p->scene_);
  }
  if (keepWorld) {
    setPosition(wp);
    setRotation(wr);
    Vector3 ps = p ? p->lossyScale() : Vector3{1, 1, 1};
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    // Under a parent of scale 2, a world scale of 6 becomes a local 3; a zero parent axis keeps
    // the world value.
    localScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
  }
  propagateActive(was);
}

// Path "a/b" takes the first child "a" not pending destruction, then looks for "b" in it alone,
// without trying a second "a". Inactive children count too.
GameObject* GameObject::findChild(const std::string& path) const {
  const GameObject* cur = this;
  size_t start = 0;
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const GameObject* next = nullptr;
    for (auto* c : cur->children_)
      if (c->name == part && !c->destroyPending_) {
        next = c;
        break;
      }
    cur = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

// Needs a non-null parent_, as do the three methods after it.
Vector3 GameObject::positionBelowParent() const { return parent_->transformPoint(localPosition); }

void GameObject::setPositionBelowParent(Vector3 world) { localPosition = parent_->inverseTransformPoint(world); }

Quaternion GameObject::rotationBelowParent() const { return (parent_->rotation() * localRotation).normalized(); }

void GameObject::setRotationBelowParent(Quaternion world) {
  localRotation = (parent_->rotation().inverse() * world).normalized();
}

// Multiplies axis by axis and ignores rotation, so it is inexact below rotated, unevenly scaled
// parents.
Vector3 GameObject::lossyScale() const {
  return parent_ ? Vector3::scale(parent_->lossyScale(), localScale) : localScale;
}

Vector3 GameObject::transformPoint(Vector3 local) const {
  Vector3 p = position();
  return p + rotation() * Vector3::scale(lossyScale(), local);
}

// Undoes transformPoint in reverse order: translation, rotation, then scale.
Vector3 GameObject::inverseTransformPoint(Vector3 world) const {
  Vector3 v = rotation().inverse() * (world - position());
  Vector3 s = lossyScale();
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // Set before registering, so the engine can reach the owner from the component.
  raw->object_ = this;
  components_.push_back(std::move(c));
  engine_->registerComponent(raw);
}

bool GameObject::hitTest(Vector2 world) const {
  if (hitArea.shape == HitArea::Shape::None) return false;
  Vector3 local = inverseTransformPoint({world.x, world.y, position().z});
  Vector2 d{local.x - hitArea.offset.x, local.y - hitArea.offset.y};
  if (hitArea.shape == HitArea::Shape::Circle) return d.sqrMagnitude() <= hitArea.radius * hitArea.radius;
  // The size is the full extent: width 4 accepts local offsets from -2 to 2, edges included.
  return std::abs(d.x) <= hitArea.size.x * 0.5f && std::abs(d.y) <= hitArea.size.y * 0.5f;
}

}  // namespace rl::engine
