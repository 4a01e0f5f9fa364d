#pragma once
// Small table components: the spin indicator that opens the panel, the backdrop's hit area,
// the fine-aim wheel, the free-spot probe, the hand icon's upright lock, the ghost-ball outline.

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/ui/ScrollRect.h"

namespace rl {

class CueController;
class SpinController;

class CueSpinShow : public engine::Component {
 public:
  engine::Ref<engine::GameObject> bigCueSpin;
  engine::Ref<engine::GameObject> blackRect;
  engine::Ref<CueController> cueControllerScript;
  void onPointerDown(const engine::PointerEvent&) override;
};

// The spin panel's backdrop: it takes every touch beside the face.
class CueSpinBackgroundController : public engine::Component {
 public:
  engine::HitArea coll;
  engine::Ref<SpinController> spin;
  void onPointerUp(const engine::PointerEvent&, bool) override;
  void awake() override { coll = gameObject().hitArea; }
  void enableCollider() { gameObject().hitArea = coll; }
  void disableCollider() { gameObject().hitArea = {}; }
};

// The fine-aim wheel: while it is dragged, the cue turns at a tenth of the speed.
class CueMiniRotaion : public engine::ScrollRect {
 public:
  engine::Ref<CueController> cueController;
  bool isFirst = false;
  void onPointerDown(const engine::PointerEvent&) override;
  void onPointerUp(const engine::PointerEvent&, bool) override;
};

class FindNewWhiteBallPosition : public engine::Component {
 public:
  engine::Ref<engine::GameObject> ballHand;
  bool triggerCollides = true;
  bool findNew = false;
  Vector3 newPos;
  void findNewPosition();
  void update() override;
  void onTriggerEnter(const engine::ContactInfo& c) override;
  void onTriggerExit(const engine::ContactInfo& c) override;
};

class lockHandRotation : public engine::Component {
 public:
  void update() override { gameObject().setRotation({}); }
};

class CircleLineRenderer : public engine::Component {
 public:
  int segments = 20;
  float xradius = 0, yradius = 0;
  engine::Ref<engine::LineRenderer> lineRenderer;
  void start() override;
};

}  // namespace rl

namespace rl {
// Switches its object off once the components before it have started (a panel that must
// know its layout but starts hidden).
class HideAfterStart : public engine::Component {
 public:
  void start() override { gameObject().setActive(false); }
};
}  // namespace rl
