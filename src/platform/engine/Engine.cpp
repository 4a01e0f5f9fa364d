#include "platform/engine/Engine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "platform/engine/Animation.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Renderer.h"

namespace rl::engine {

namespace {
// Lets the routine clock functions below find the engine of their thread without being handed a
// pointer.
thread_local Engine* g_current = nullptr;

bool before(const Component* a, const Component* b) { return a->executionOrderKey() < b->executionOrderKey(); }
}  // namespace

int64_t routineNowNs() { return g_current ? g_current->timeNs_ : 0; }
uint64_t routineFrame() { return g_current ? g_current->frame_ : 0; }

Engine::Engine(Backend& backend, EngineSettings settings) : backend_(backend), settings_(settings) {
  assert(!g_current && "one engine per thread");
  // A step of zero would keep the loop in runFixedSteps from ending, so such values take the
  // default.
  if (settings_.fixedStepNs <= 0) settings_.fixedStepNs = EngineSettings{}.fixedStepNs;
  g_current = this;
  active_ = std::make_unique<Scene>(*this, "");
  persistent_ = std::make_unique<Scene>(*this, "DontDestroyOnLoad");
}

// The scenes go first, while the component lists, the queues and g_current still exist, because
// component destructors unregister themselves through the engine.
Engine::~Engine() {
  unloadScene(*active_);
  unloadScene(*persistent_);
  active_.reset();
  persistent_.reset();
  routines_.clear();
  delayed_.clear();
  g_current = nullptr;
}

Engine& Engine::current() {
  assert(g_current);
  return *g_current;
}

bool Engine::exists() { return g_current != nullptr; }

// ---- scenes and objects ----

void Engine::defineScene(const std::string& name, std::function<void(Scene&)> builder) {
  sceneDefs_[name] = std::move(builder);
}

bool Engine::hasScene(const std::string& name) const { return sceneDefs_.count(name) > 0; }

void Engine::loadScene(const std::string& name) {
  if (inFrame_)
    pendingLoad_ = name;
  else
    performLoad(name);
}

void Engine::performLoad(const std::string& name) {
  auto it = sceneDefs_.find(name);
  if (it == sceneDefs_.end()) {
    std::fprintf(stderr, "engine: no scene named \"%s\"\n", name.c_str());
    return;
  }
  unloadScene(*active_);
  active_ = std::make_unique<Scene>(*this, name);
  // While this count is above zero, registerComponent queues new components instead of waking
  // them, so an awake can rely on the rest of the scene being built.
  ++building_;
  it->second(*active_);
  --building_;
  if (building_ == 0) {
    // Moved out before the loop, since an awake may instantiate a prefab, which fills and empties
    // wakeQueue_ again.
    auto queue = std::move(wakeQueue_);
    wakeQueue_.clear();
    for (auto* c : queue) wake(c);
  }
}

void Engine::unloadScene(Scene& scene) {
  // Callbacks first, while every object of the scene still exists.
  for (auto& o : scene.objects_) {
    for (auto& c : o->components_) {
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
    }
  }
  for (auto& o : scene.objects_)
    for (auto& c : o->components_)
      if (c->awoken_) c->onDestroy();
  for (auto& o : scene.objects_) {
    o->parent_ = nullptr;
    o->children_.clear();
  }
  scene.objects_.clear();
}

void Engine::dontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  while (obj->parent_) obj = obj->parent_;
  // The walk above has reached the root, so the whole tree moves even when a child was passed in.
  moveToScene(obj, persistent_.get());
}

void Engine::collectSubtree(GameObject* obj, std::vector<GameObject*>& out) const {
  out.push_back(obj);
  for (auto* c : obj->children_) collectSubtree(c, out);
}

void Engine::moveToScene(GameObject* obj, Scene* scene) {
  std::vector<GameObject*> tree;
  collectSubtree(obj, tree);
  for (auto* o : tree) {
    if (o->scene_ == scene) continue;
    auto owned = o->scene_->release(o);
    if (owned) scene->adopt(std::move(owned));
  }
}

GameObject* Engine::createIn(Scene& scene, const std::string& name, GameObject* parent) {
  std::unique_ptr<GameObject> obj(new GameObject(*this, &scene, name));
  obj->seq_ = seq_++;
  GameObject* raw = obj.get();
  // A child lives in its parent's scene, whichever scene was asked for, so a parent and its
  // children are unloaded together.
  Scene* home = parent ? parent->scene_ : &scene;
  home->adopt(std::move(obj));
  if (parent) {
    raw->parent_ = parent;
    parent->children_.push_back(raw);
    raw->refreshHierarchy();
  }
  return raw;
}

GameObject* Engine::createObject(const std::string& name, GameObject* parent) {
  return createIn(*active_, name, parent);
}

GameObject* Engine::instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation, GameObject* parent) {
  GameObject* obj = createObject(prefab.name, parent);
  // Placed before the builder runs, so the builder and the awake calls it leads to see the
  // requested position and rotation.
  obj->setPosition(position);
  obj->setRotation(rotation);
  if (prefab.build) {
    ++building_;
    prefab.build(*obj);
    --building_;
    // Inside a scene builder or another prefab the count is still above zero here, and waking is
    // left to the outermost build.
    if (building_ == 0) {
      auto queue = std::move(wakeQueue_);
      wakeQueue_.clear();
      for (auto* c : queue) wake(c);
    }
  }
  return obj;
}

void Engine::destroy(GameObject* obj, double delaySeconds) {
  if (!obj || obj->destroyPending_) return;
  if (delaySeconds > 0) {
    timedDestroy_.push_back({obj, timeNs_ + static_cast<int64_t>(delaySeconds * 1e9 + 0.5)});
    return;
  }
  std::vector<GameObject*> tree;
  collectSubtree(obj, tree);
  for (auto* o : tree) o->destroyPending_ = true;
  if (inFrame_)
    destroyList_.push_back(obj);
  else
    destroyNow(obj);
}

void Engine::destroyNow(GameObject* obj) {
  std::vector<GameObject*> tree;
  collectSubtree(obj, tree);
  for (auto* o : tree)
    for (auto& c : o->components_)
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
  for (auto* o : tree)
    for (auto& c : o->components_)
      if (c->awoken_) c->onDestroy();
  if (obj->parent_) {
    auto& sib = obj->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
    obj->parent_ = nullptr;
  }
  // Children before parents, so no destructor sees a parent already gone.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    GameObject* o = *it;
    o->children_.clear();
    o->parent_ = nullptr;
    auto owned = o->scene_->release(o);
    owned.reset();
  }
}

GameObject* Engine::find(const std::string& name) const {
  auto slash = name.find('/');
  if (slash != std::string::npos) {
    // Splits at the first slash: "a/b/c" finds the object "a" and then asks it for the child path
    // "b/c". An inactive result counts as not found.
    GameObject* root = find(name.substr(0, slash));
    GameObject* child = root ? root->findChild(name.substr(slash + 1)) : nullptr;
    return child && child->activeInHierarchy() ? child : nullptr;
  }
  // The active scene is searched first, so its object wins over a persistent one of the same name.
  for (const Scene* s : {active_.get(), persistent_.get()})
    if (GameObject* o = s->find(name)) return o;
  return nullptr;
}

GameObject* Engine::findWithTag(const std::string& tag) const {
  for (const Scene* s : {active_.get(), persistent_.get()})
    for (auto& o : s->objects_)
      if (o->tag == tag && !o->destroyPending_ && o->activeInHierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::findAllWithTag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for (const Scene* s : {active_.get(), persistent_.get()})
    for (auto& o : s->objects_)
      if (o->tag == tag && !o->destroyPending_ && o->activeInHierarchy()) out.push_back(o.get());
  return out;
}

// ---- components ----

void Engine::registerComponent(Component* c) {
  c->seq_ = seq_++;
  c->order_ = c->executionOrder();
  pending_.push_back(c);
  startsDue_ = true;
  if (building_ > 0)
    wakeQueue_.push_back(c);
  else
    wake(c);
}

void Engine::unregisterComponent(Component* c) {
  pending_.erase(std::remove(pending_.begin(), pending_.end(), c), pending_.end());
  wakeQueue_.erase(std::remove(wakeQueue_.begin(), wakeQueue_.end(), c), wakeQueue_.end());
  // A scan: the null slots left by earlier removals would break a binary search.
  auto clear = [&](std::vector<Component*>& list) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it == list.end()) return false;
    *it = nullptr;
    return true;
  };
  if (clear(components_)) {
    compactNeeded_ = true;
    if (c->hasFixedUpdate_) clear(fixedUpdaters_);
    if (c->hasUpdate_) clear(updaters_);
    clear(unstarted_);
  }
  for (auto& d : delayed_)
    if (d.comp == c) d.cancelled = true;
  for (auto& r : routines_)
    if (r.comp == c) r.stopped = true;
}

void Engine::wake(Component* c) {
  // A component on an inactive object stays unawoken until wakeObjectTree or setEnabledState tries
  // again. A disabled one is still awoken, but gets no onEnable.
  if (c->awoken_ || !c->object_->activeInHierarchy() || c->object_->destroyPending_) return;
  c->awoken_ = true;
  c->awake();
  // Checked again because awake itself may have disabled the component or deactivated its object.
  if (c->enabled_ && !c->enabledCalled_ && c->object_->activeInHierarchy()) {
    c->enabledCalled_ = true;
    c->onEnable();
  }
}

void Engine::wakeObjectTree(GameObject* obj) {
  std::vector<GameObject*> tree;
  collectSubtree(obj, tree);
  std::vector<Component*> comps;
  for (auto* o : tree)
    if (o->activeInHierarchy())
      for (auto& c : o->components_) comps.push_back(c.get());
  for (auto* c : comps) {
    if (!c->awoken_)
      wake(c);
    else if (c->enabled_ && !c->enabledCalled_) {
      c->enabledCalled_ = true;
      c->onEnable();
    }
  }
}

void Engine::setEnabledState(Component* c, bool on) {
  if (on) startsDue_ = true;
  if (!c->object_->activeInHierarchy()) return;
  if (on) {
    if (!c->awoken_)
      wake(c);
    else if (!c->enabledCalled_) {
      c->enabledCalled_ = true;
      c->onEnable();
    }
  } else if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    c->onDisable();
  }
}

void Engine::onObjectActiveChanged(GameObject* obj, bool nowActive) {
  if (building_ > 0 && nowActive) return;  // the builder's end wakes what is active then
  if (nowActive) {
    wakeObjectTree(obj);
    return;
  }
  std::vector<GameObject*> tree;
  collectSubtree(obj, tree);
  for (auto* o : tree)
    for (auto& c : o->components_) {
      c->stopAllRoutines();  // a routine does not survive its object's deactivation
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
    }
  for (auto& p : pressed_)
    if (p.target.get() && !p.target->activeInHierarchy()) p.target.reset();
}

void Engine::mergePending() {
  if (pending_.empty()) return;
  compact();
  std::vector<Component*> add = std::move(pending_);
  pending_.clear();
  std::sort(add.begin(), add.end(), before);
  std::vector<Component*> some;
  auto mergeInto = [&](std::vector<Component*>& list, auto&& wanted) {
    some.clear();
    for (Component* c : add)
      if (wanted(c)) some.push_back(c);
    if (some.empty()) return;
    std::vector<Component*> merged;
    merged.reserve(list.size() + some.size());
    std::merge(list.begin(), list.end(), some.begin(), some.end(), std::back_inserter(merged), before);
    list = std::move(merged);
  };
  mergeInto(components_, [](Component*) { return true; });
  mergeInto(fixedUpdaters_, [](Component* c) { return c->hasFixedUpdate_; });
  mergeInto(updaters_, [](Component* c) { return c->hasUpdate_; });
  mergeInto(unstarted_, [](Component* c) { return !c->started_; });
}

void Engine::compact() {
  if (!compactNeeded_ || iterating_ > 0) return;
  for (auto* list : {&components_, &fixedUpdaters_, &updaters_, &unstarted_})
    list->erase(std::remove(list->begin(), list->end(), nullptr), list->end());
  compactNeeded_ = false;
}

template <typename F>
void Engine::forEachIn(std::vector<Component*>& list, F&& f) {
  if (iterating_ == 0) mergePending();
  ++iterating_;
  size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Component* c = list[i];
    if (c && c->enabled_ && c->object_->hierarchyActive_ && !c->object_->destroyPending_) f(c);
  }
  --iterating_;
}

// ---- the frame ----

void Engine::frame() {
  inFrame_ = true;
  int64_t delta = std::clamp<int64_t>(backend_.frameDeltaNs(), 0, settings_.maxFrameDeltaNs);
  realNs_ += delta;
  deltaNs_ = static_cast<int64_t>(static_cast<double>(delta) * timeScale_);
  int64_t targetNs = timeNs_ + deltaNs_;
  timeNs_ = targetNs;
  ++frame_;
  backend_.audio().tick(realNs_);

  // 1. input
  backend_.pollEvents(input_);
  auto consumed = input_.beginFrame();
  if (consumed.quit) quit_ = true;
  if (consumed.pause || consumed.resume) {
    bool paused = consumed.pause && !consumed.resume;
    forEachComponent([&](Component* c) { c->onApplicationPause(paused); });
  }
  dispatchPointer(consumed.pointer);

  // 2. starts
  runStarts();
  // 3. fixed steps
  runFixedSteps(targetNs);
  // 4. frame callbacks
  runStarts();  // components created by fixed steps start before their first update
  forEachIn(updaters_, [](Component* c) {
    if (c->started_) c->update();
  });
  // 5. delayed calls, routines
  runDelayedCalls();
  runRoutines();
  // 6. pumps
  for (size_t i = 0; i < pumps_.size(); ++i) {
    auto fn = pumps_[i].second;  // a pump may remove itself
    if (fn) fn();
  }
  // 7. animations
  for (size_t i = 0; i < animations_.size(); ++i) {
    Animation* a = animations_[i];
    if (a->isActiveAndEnabled() && !a->gameObject().destroyPending_) a->advance(deltaTime());
  }
  // 8. destruction, scene load
  for (auto& t : timedDestroy_)
    if (t.obj && t.dueNs <= timeNs_) destroy(t.obj.get());
  timedDestroy_.erase(std::remove_if(timedDestroy_.begin(), timedDestroy_.end(),
                                     [&](auto& t) { return !t.obj || t.obj->destroyPending_; }),
                      timedDestroy_.end());
  while (!destroyList_.empty()) {
    auto list = std::move(destroyList_);
    destroyList_.clear();
    for (auto* o : list) destroyNow(o);
  }
  inFrame_ = false;
  if (!pendingLoad_.empty()) {
    std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    performLoad(name);
  }
  compact();
  // 9. drawing
  draw();
}

void Engine::run(uint64_t maxFrames) {
  // A limit of zero means run until something asks to quit.
  for (uint64_t n = 0; !quit_ && (maxFrames == 0 || n < maxFrames); ++n) frame();
}

void Engine::runStarts() {
  if (!startsDue_) return;
  startsDue_ = false;
  forEachIn(unstarted_, [](Component* c) {
    if (!c->started_) {
      c->started_ = true;
      c->start();
    }
  });
  if (iterating_ == 0)
    unstarted_.erase(
        std::remove_if(unstarted_.begin(), unstarted_.end(), [](Component* c) { return c && c->started_; }),
        unstarted_.end());
}

void Engine::runFixedSteps(int64_t untilNs) {
  int64_t step = settings_.fixedStepNs;
  while ((fixedTicks_ + 1) * step <= untilNs) {
    ++fixedTicks_;
    timeNs_ = fixedTicks_ * step;
    inFixedStep_ = true;
    forEachIn(fixedUpdaters_, [](Component* c) {
      if (c->started_) c->fixedUpdate();
    });
    if (physics_) {
      physics_->step(fixedDeltaTime());
      physics_->dispatchNotifications();
    }
    inFixedStep_ = false;
  }
  timeNs_ = untilNs;
}

void Engine::runDelayedCalls() {
  // Due calls in due-time order; calls added while these run wait for a later frame.
  std::vector<size_t> due;
  for (size_t i = 0; i < delayed_.size(); ++i)
    if (!delayed_[i].cancelled && *delayed_[i].owner && delayed_[i].dueNs <= timeNs_) due.push_back(i);
  std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
    if (delayed_[a].dueNs != delayed_[b].dueNs) return delayed_[a].dueNs < delayed_[b].dueNs;
    return delayed_[a].seq < delayed_[b].seq;
  });
  for (size_t i : due) {
    if (delayed_[i].cancelled || !*delayed_[i].owner) continue;
    if (delayed_[i].comp->gameObject().destroyPending_) continue;
    auto fn = delayed_[i].fn;  // the call may add more, moving the vector
    if (delayed_[i].repeatNs == 0) delayed_[i].cancelled = true;
    fn();
    if (!delayed_[i].cancelled) {
      while (delayed_[i].dueNs <= timeNs_) delayed_[i].dueNs += delayed_[i].repeatNs;
    }
  }
  delayed_.erase(
      std::remove_if(delayed_.begin(), delayed_.end(), [](const DelayedCall& d) { return d.cancelled || !*d.owner; }),
      delayed_.end());
}

void Engine::runRoutines() {
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineSlot& s = routines_[i];
    if (s.stopped || !*s.owner || s.routine.done()) continue;
    RoutineWait& w = s.routine.wait();
    bool ready = false;
    switch (w.kind) {
      case RoutineWait::Kind::None:
        ready = true;
        break;
      case RoutineWait::Kind::Until:
        ready = timeNs_ >= w.dueNs;
        break;
      case RoutineWait::Kind::Frame:
        ready = frame_ > w.afterFrame;
        break;
      case RoutineWait::Kind::Predicate:
        ready = !w.pred || w.pred();
        break;
    }
    if (!ready) continue;
    w.kind = RoutineWait::Kind::None;
    auto h = s.routine.handle();  // resuming may start routines and move the vector
    h.resume();
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const RoutineSlot& s) { return s.stopped || !*s.owner || s.routine.done(); }),
                  routines_.end());
}

Engine::PumpId Engine::addPump(std::function<void()> pump) {
  pumps_.emplace_back(nextPump_, std::move(pump));
  return nextPump_++;
}

void Engine::removePump(PumpId id) {
  for (auto& p : pumps_)
    if (p.first == id) p.second = nullptr;
  pumps_.erase(std::remove_if(pumps_.begin(), pumps_.end(), [](auto& p) { return !p.second; }), pumps_.end());
}

void Engine::setQualityLevel(int level) {
  quality_ = level;
  backend_.setQualityLevel(level);
}

void Engine::setTextFocus(Component* field) {
  textFocus_ = field;
  backend_.setTextInput(field != nullptr);
}

// ---- notifications ----

namespace {
template <typename F>
void toComponents(GameObject& self, F&& f) {
  if (!self.activeInHierarchy()) return;
  // Weak references, because a handler may destroy another component of this object. The activity
  // test before each call also stops delivery once a handler deactivates the object.
  std::vector<Ref<Component>> comps;
  for (auto& c : self.components()) comps.emplace_back(c.get());
  for (auto& c : comps)
    if (c && c->isActiveAndEnabled()) f(*c);
}
}  // namespace

void Engine::notifyTriggerEnter(GameObject& self, const ContactInfo& info) {
  if (!self.destroyPending_) toComponents(self, [&](Component& c) { c.onTriggerEnter(info); });
}
void Engine::notifyTriggerExit(GameObject& self, const ContactInfo& info) {
  if (!self.destroyPending_) toComponents(self, [&](Component& c) { c.onTriggerExit(info); });
}
void Engine::notifyCollisionEnter(GameObject& self, const ContactInfo& info) {
  if (!self.destroyPending_) toComponents(self, [&](Component& c) { c.onCollisionEnter(info); });
}

// ---- pointer ----

GameObject* Engine::pick(Vector2 screen) const {
  std::vector<Camera*> cams = cameras_;
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth > b->depth; });
  for (Camera* cam : cams) {
    if (!cam->isActiveAndEnabled() || !cam->containsScreenPoint(screen)) continue;
    Vector3 w = cam->screenToWorldPoint({screen.x, screen.y, 0});
    GameObject* best = nullptr;
    int bestOrder = 0;
    for (const Scene* s : {active_.get(), persistent_.get()})
      for (auto& o : s->objects_) {
        if (o->hitArea.shape == HitArea::Shape::None || o->destroyPending_ || !cam->drawsLayer(o->layer)) continue;
        if (!o->activeInHierarchy() || !o->hitTest({w.x, w.y})) continue;
        int order = 0;
        if (auto* r = o->getComponent<Renderer>()) order = r->sortingOrder;
        // On top: higher sorting order, then nearer the camera, then created later.
        bool better = !best || order > bestOrder ||
                      (order == bestOrder && (o->position().z < best->position().z ||
                                              (o->position().z == best->position().z && o->seq_ > best->seq_)));
        if (better) {
          best = o.get();
          bestOrder = order;
        }
      }
    if (best) return best;
  }
  return nullptr;
}

void Engine::dispatchPointer(const std::vector<InputEvent>& events) {
  for (const auto& e : events) {
    auto it =
        std::find_if(pressed_.begin(), pressed_.end(), [&](const Pressed& p) { return p.fingerId == e.fingerId; });
    switch (e.type) {
      case InputEvent::Type::PointerDown: {
        GameObject* target = pick(e.position);
        if (it != pressed_.end()) pressed_.erase(it);
        pressed_.push_back({e.fingerId, target, e.position});
        if (target) {
          PointerEvent pe{e.fingerId, e.position, {}};
          toComponents(*target, [&](Component& c) { c.onPointerDown(pe); });
        }
        break;
      }
      case InputEvent::Type::PointerMove:
        if (it != pressed_.end()) {
          PointerEvent pe{e.fingerId, e.position, e.position - it->lastPos};
          it->lastPos = e.position;
          if (GameObject* t = it->target.get()) toComponents(*t, [&](Component& c) { c.onPointerDrag(pe); });
        }
        break;
      case InputEvent::Type::PointerUp:
        if (it != pressed_.end()) {
          PointerEvent pe{e.fingerId, e.position, e.position - it->lastPos};
          Ref<GameObject> target = it->target;
          pressed_.erase(it);
          if (GameObject* t = target.get()) {
            bool over = pick(e.position) == t;
            toComponents(*t, [&](Component& c) { c.onPointerUp(pe, over); });
          }
        }
        break;
      default:
        break;
    }
  }
}

// ---- drawing ----

Camera* Engine::mainCamera() const {
  Camera* best = nullptr;
  for (Camera* c : cameras_) {
    if (!c->isActiveAndEnabled()) continue;
    // The first active camera with this tag wins. Failing that, the active camera of lowest depth
    // is returned, or null if there is none.
    if (c->gameObject().tag == "MainCamera") return c;
    if (!best || c->depth < best->depth) best = c;
  }
  return best;
}

Camera* Engine::cameraForLayer(int layer) const {
  Camera* best = nullptr;
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled() && c->drawsLayer(layer) && (!best || c->depth > best->depth)) best = c;
  return best;
}

void Engine::draw() {
  bool capture = !capturePath_.empty();
  RenderDevice* dev = backend_.beginDraw(capture);
  if (!dev) {
    if (capture) lastCaptureOk_ = backend_.endDraw(capturePath_);
    capturePath_.clear();
    return;
  }
  std::vector<Camera*> cams;
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled()) cams.push_back(c);
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  dev->clear(!cams.empty() ? cams.front()->backgroundColor : Color::black());

  // Each renderer's depth once, not once per comparison: a world position walks the parent chain.
  struct Keyed {
    Renderer* r;
    float z;
  };
  std::vector<Keyed> keyed;
  for (Renderer* r : renderers_)
    if (r->isActiveAndEnabled() && !r->gameObject().destroyPending_) keyed.push_back({r, r->gameObject().position().z});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.r->sortingOrder != b.r->sortingOrder) return a.r->sortingOrder < b.r->sortingOrder;
    if (a.z != b.z) return a.z > b.z;  // farther first
    return a.r->seq_ < b.r->seq_;
  });
  std::vector<Renderer*> rs;
  rs.reserve(keyed.size());
  for (const Keyed& k : keyed) rs.push_back(k.r);
  for (Camera* cam : cams) {
    DrawContext ctx{*dev, *cam, screenHeight(), cam->pixelsPerUnit()};
    for (Renderer* r : rs) {
      if (!cam->drawsLayer(r->gameObject().layer)) continue;
      ClipRect clip;
      bool clipped = false;
      for (GameObject* p = r->gameObject().parent(); p && !clipped; p = p->parent())
        for (auto& c : p->components())
          if (auto* cl = dynamic_cast<const Clipper*>(c.get());
              cl && c->isActiveAndEnabled() && cl->deviceClip(ctx, clip)) {
            clipped = true;
            break;
          }
      if (clipped) dev->setClip(&clip);
      r->draw(ctx);
      if (clipped) dev->setClip(nullptr);
    }
  }
  lastCaptureOk_ = backend_.endDraw(capturePath_);
  capturePath_.clear();
}

// ---- silent audio for the null backend ----

int NullBackend::SilentAudio::play(const AudioClipPtr& clip, float, bool loop) {
  if (!clip) return 0;
  int64_t len = static_cast<int64_t>(clip->lengthSeconds() * 1e9);
  voices_.erase(
      std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return !v.loop && v.endNs <= now_; }),
      voices_.end());
  voices_.push_back({next_, now_ + len, loop});
  return next_++;
}

void NullBackend::SilentAudio::stop(int voice) {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; }),
                voices_.end());
}

bool NullBackend::SilentAudio::isPlaying(int voice) const {
  // A voice counts as over at exactly its end time, matching the test in play. An id that was
  // stopped or dropped is reported as not playing.
  for (auto& v : voices_)
    if (v.id == voice) return v.loop || v.endNs > now_;
  return false;
}

}  // namespace rl::engine
