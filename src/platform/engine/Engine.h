#pragma once
// The engine: scenes, objects, the one main loop, game time, input dispatch, delayed calls,
// routines, service pumps, animations and drawing.
//
// One frame, in this order (Engine::frame):
//   1. queued input events: touch state, app pause/resume, pointer down/drag/up dispatch;
//   2. start() of components that have not started;
//   3. as many fixed steps as elapsed game time needs; each step: fixedUpdate() of every
//      component, then exactly one physics step, then that step's trigger and collision
//      notifications (collected during the step, dispatched after it);
//   4. update() of every component;
//   5. due delayed calls, then due routines;
//   6. service pumps (network replies become callbacks here);
//   7. animations, with their end-of-clip hooks;
//   8. destruction of objects destroyed during the frame, then a requested scene load;
//   9. drawing (and a requested screenshot).
// Within a phase, components run by execution order, then creation order.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Backend.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"

namespace rl::engine {

class Camera;
class Renderer;
class Animation;

// The physics layer seen from the loop: one step of fixed length, then its notifications.
class PhysicsStepper {
 public:
  virtual ~PhysicsStepper() = default;
  virtual void step(double seconds) = 0;
  virtual void dispatchNotifications() = 0;
};

struct EngineSettings {
  int64_t fixedStepNs = 3'125'000;        // 1/320 s
  int64_t maxFrameDeltaNs = 250'000'000;  // a stalled frame counts as at most this much
};

// A template for creating objects: a name and a function that adds components and children.
struct Prefab {
  std::string name;
  std::function<void(GameObject&)> build;
};

class Engine {
 public:
  explicit Engine(Backend& backend, EngineSettings settings = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that runs this thread's loop.
  static Engine& current();
  static bool exists();

  // Scenes. A builder fills a fresh scene with its objects; components added while it runs
  // wake only after it has finished, so its field settings are seen by awake().
  void defineScene(const std::string& name, std::function<void(Scene&)> builder);
  bool hasScene(const std::string& name) const;
  // Loads at the end of the current frame (immediately when no frame is running).
  void loadScene(const std::string& name);
  Scene& activeScene() { return *active_; }
  // Keeps a root object (and its children) alive across scene loads.
  void dontDestroyOnLoad(GameObject* obj);
  // What the game keeps across scene loads, for as long as this engine runs.
  Services& services() { return services_; }

  GameObject* createObject(const std::string& name, GameObject* parent = nullptr);
  GameObject* instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation = {},
                          GameObject* parent = nullptr);
  // Destroyed at the end of the frame (after delaySeconds of game time when given), with its
  // children; refs read empty from then on.
  void destroy(GameObject* obj, double delaySeconds = 0);

  // Active objects only, over the active scene and the persistent objects.
  GameObject* find(const std::string& name) const;
  GameObject* findWithTag(const std::string& tag) const;
  std::vector<GameObject*> findAllWithTag(const std::string& tag) const;

  // Time. Game time is scaled real time; fixed steps count integer ticks of fixedStepNs.
  int64_t timeNs() const { return timeNs_; }
  double time() const { return timeNs_ * 1e-9; }
  double deltaTime() const { return deltaNs_ * 1e-9; }
  double fixedDeltaTime() const { return settings_.fixedStepNs * 1e-9; }
  int64_t fixedStepNs() const { return settings_.fixedStepNs; }
  int64_t fixedTicks() const { return fixedTicks_; }
  bool inFixedStep() const { return inFixedStep_; }
  double timeScale() const { return timeScale_; }
  void setTimeScale(double s) { timeScale_ = s < 0 ? 0 : s; }
  double realtimeSinceStartup() const { return realNs_ * 1e-9; }
  uint64_t frameCount() const { return frame_; }

  Input& input() { return input_; }
  int screenWidth() const { return backend_.screenWidth(); }
  int screenHeight() const { return backend_.screenHeight(); }
  AudioDevice& audio() { return backend_.audio(); }
  void setQualityLevel(int level);
  int qualityLevel() const { return quality_; }

  // The camera tagged "MainCamera", else the lowest-depth camera.
  Camera* mainCamera() const;
  const std::vector<Camera*>& cameras() const { return cameras_; }
  // The topmost active camera that draws a layer (the one whose touches reach it).
  Camera* cameraForLayer(int layer) const;

  void setPhysics(PhysicsStepper* physics) { physics_ = physics; }
  PhysicsStepper* physics() const { return physics_; }
  using PumpId = int;
  PumpId addPump(std::function<void()> pump);
  void removePump(PumpId id);

  // Renders this frame to a PNG file at drawing time. Returns false if the frame is already drawn.
  void captureScreenshot(const std::string& path) { capturePath_ = path; }
  bool lastCaptureOk() const { return lastCaptureOk_; }

  void requestQuit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

  // Runs one frame (phases above).
  void frame();
  // Runs frames until quit, or until maxFrames have run when it is above 0.
  void run(uint64_t maxFrames = 0);

  // Focus for text entry (input fields).
  void setTextFocus(Component* field);
  Component* textFocus() const { return textFocus_.get(); }

  // For the physics bridge and tests: deliver notifications to an object's components.
  void notifyTriggerEnter(GameObject& self, const ContactInfo& info);
  void notifyTriggerExit(GameObject& self, const ContactInfo& info);
  void notifyCollisionEnter(GameObject& self, const ContactInfo& info);

 private:
  friend class Component;
  friend class GameObject;
  friend class Camera;
  friend class Renderer;
  friend class Animation;
  friend class Scene;
  friend int64_t routineNowNs();
  friend uint64_t routineFrame();

  struct DelayedCall {
    std::shared_ptr<Object*> owner;
    Component* comp;
    std::string name;
    int64_t dueNs;
    int64_t repeatNs;  // 0: once
    uint64_t seq;
    std::function<void()> fn;
    bool cancelled = false;
  };
  struct RoutineSlot {
    RoutineId id;
    std::shared_ptr<Object*> owner;
    Component* comp;
    Routine routine;
    bool stopped = false;
  };
  struct Pressed {
    int fingerId;
    Ref<GameObject> target;
    Vector2 lastPos;
  };

  GameObject* createIn(Scene& scene, const std::string& name, GameObject* parent);
  void moveToScene(GameObject* obj, Scene* scene);
  void collectSubtree(GameObject* obj, std::vector<GameObject*>& out) const;
  void registerComponent(Component* c);
  void unregisterComponent(Component* c);
  void wake(Component* c);
  void wakeObjectTree(GameObject* obj);
  void setEnabledState(Component* c, bool on);
  void onObjectActiveChanged(GameObject* obj, bool nowActive);
  void destroyNow(GameObject* obj);
  void unloadScene(Scene& scene);
  void performLoad(const std::string& name);
  void mergePending();
  template <typename F>
  void forEachComponent(F&& f) {
    forEachIn(components_, f);
  }
  template <typename F>
  void forEachIn(std::vector<Component*>& list, F&& f);
  void compact();
  int iterating_ = 0;

  void dispatchPointer(const std::vector<InputEvent>& events);
  GameObject* pick(Vector2 screen) const;
  void runStarts();
  void runFixedSteps(int64_t untilNs);
  void runDelayedCalls();
  void runRoutines();
  void draw();

  Backend& backend_;
  EngineSettings settings_;
  Services services_;  // outlives the scenes, which are unloaded first
  Input input_;
  std::map<std::string, std::function<void(Scene&)>> sceneDefs_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::string pendingLoad_;
  bool inFrame_ = false;
  int building_ = 0;
  std::vector<Component*> wakeQueue_;

  std::vector<Component*> components_;  // sorted by (order, seq); null entries compacted later
  // Subsets of components_ in its order: those whose class has its own fixedUpdate() or
  // update(), and those not started yet. A step visits only these; the others' callbacks
  // would do nothing.
  std::vector<Component*> fixedUpdaters_, updaters_, unstarted_;
  // Something may have become ready to start (added, enabled, activated) since the last pass
  // over unstarted_ began; without that, the pass would start nothing.
  bool startsDue_ = true;
  std::vector<Component*> pending_;
  bool compactNeeded_ = false;
  uint64_t seq_ = 1;

  std::vector<DelayedCall> delayed_;
  std::vector<RoutineSlot> routines_;
  RoutineId nextRoutine_ = 1;
  std::vector<std::pair<PumpId, std::function<void()>>> pumps_;
  PumpId nextPump_ = 1;
  std::vector<Camera*> cameras_;
  std::vector<Renderer*> renderers_;
  std::vector<Animation*> animations_;
  std::vector<Pressed> pressed_;
  std::vector<GameObject*> destroyList_;
  struct TimedDestroy {
    Ref<GameObject> obj;
    int64_t dueNs;
  };
  std::vector<TimedDestroy> timedDestroy_;
  Ref<Component> textFocus_;
  PhysicsStepper* physics_ = nullptr;

  int64_t timeNs_ = 0, deltaNs_ = 0, realNs_ = 0;
  int64_t fixedTicks_ = 0;
  bool inFixedStep_ = false;
  double timeScale_ = 1.0;
  uint64_t frame_ = 0;
  int quality_ = 0;
  bool quit_ = false;
  std::string capturePath_;
  bool lastCaptureOk_ = true;
};

}  // namespace rl::engine
