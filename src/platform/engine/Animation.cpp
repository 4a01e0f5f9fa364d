#include "platform/engine/Animation.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"

namespace rl::engine {

Animation::~Animation() {
  auto& v = engine().animations_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Animation::awake() { engine().animations_.push_back(this); }

void Animation::start() {
  // A clip that was started before start() runs is not replaced by the automatic one.
  if (!playAutomatically.empty() && !isPlaying()) play(playAutomatically);
}

void Animation::addClip(AnimationClip clip) {
  for (auto& c : clips_)
    if (c.name == clip.name) {
      c = std::move(clip);
      return;
    }
  clips_.push_back(std::move(clip));
}

bool Animation::hasClip(const std::string& name) const {
  return std::any_of(clips_.begin(), clips_.end(), [&](auto& c) { return c.name == name; });
}

bool Animation::play(const std::string& name) {
  for (size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i].name == name) {
      playing_ = static_cast<int>(i);
      time_ = 0;
      // The first pose is applied at once, so the object does not show its old state until the
      // next advance().
      apply(clips_[i], 0);
      return true;
    }
  return false;
}

// time_ and the pose stay as they are; play() resets the clock.
void Animation::stop() { playing_ = -1; }

bool Animation::isPlaying(const std::string& name) const {
  return playing_ >= 0 && clips_[static_cast<size_t>(playing_)].name == name;
}

void Animation::sample(const std::string& name, float t) {
  for (auto& c : clips_)
    if (c.name == name) apply(c, t);
}

void Animation::advance(double dt) {
  if (playing_ < 0) return;
  int idx = playing_;
  time_ += dt * speed;
  const AnimationClip& clip = clips_[static_cast<size_t>(idx)];
  if (time_ < clip.length) {
    apply(clip, static_cast<float>(time_));
    return;
  }
  // Copied because a hook may call addClip(), which can reallocate clips_ or overwrite this clip
  // while its hook runs.
  std::string name = clip.name;
  std::function<void()> hook = clip.onEnd;
  // Without the length test a zero-length loop would never leave the while; such a clip ends like
  // a one-shot. With length 1, a time of 2.5 wraps to 0.5, and the hooks run once for that frame,
  // not twice.
  if (clip.loop && clip.length > 0) {
    while (time_ >= clip.length) time_ -= clip.length;
    apply(clip, static_cast<float>(time_));
  } else {
    // A frame usually overshoots the end, so the pose is set at exactly `length`. playing_ is
    // cleared before the hooks run, so that a clip started by a hook is not cancelled.
    apply(clip, clip.length);
    playing_ = -1;
  }
  // The hooks may play another clip, or destroy this object (deferred to the frame's end).
  if (hook) hook();
  if (onClipEnd) onClipEnd(name);
}

namespace {
float eased(float u, Ease e) { return e == Ease::InOut ? u * u * (3 - 2 * u) : u; }

// Needs at least one key, in time order; times outside the keys hold the first or last value. With
// keys 0 at 0 s and 10 at 2 s, time 0.5 gives u = 0.25: 2.5 when linear, about 1.56 with InOut.
AnimKey valueAt(const AnimTrack& tr, float t) {
  const auto& k = tr.keys;
  if (t <= k.front().time) return k.front();
  if (t >= k.back().time) return k.back();
  for (size_t i = 1; i < k.size(); ++i)
    if (t <= k[i].time) {
      float span = k[i].time - k[i - 1].time;
      float u = eased(span > 0 ? (t - k[i - 1].time) / span : 1, tr.ease);
      AnimKey out{t, {}};
      for (int j = 0; j < 4; ++j) out.v[j] = k[i - 1].v[j] + (k[i].v[j] - k[i - 1].v[j]) * u;
      return out;
    }
  return k.back();
}
}  // namespace

void Animation::apply(const AnimationClip& clip, float t) {
  for (const auto& tr : clip.tracks) {
    if (tr.keys.empty()) continue;
    GameObject* target = tr.path.empty() ? &gameObject() : gameObject().findChild(tr.path);
    if (!target) continue;
    AnimKey v = valueAt(tr, t);
    Renderer* r = nullptr;
    switch (tr.property) {
      case AnimProperty::Position:
        target->localPosition = {v.v[0], v.v[1], v.v[2]};
        break;
      case AnimProperty::Scale:
        target->localScale = {v.v[0], v.v[1], v.v[2]};
        break;
      case AnimProperty::RotationZ:
        target->localRotation = Quaternion::eulerZ(v.v[0]);
        break;
      case AnimProperty::Color:
        if ((r = target->getComponent<Renderer>())) r->color = {v.v[0], v.v[1], v.v[2], v.v[3]};
        break;
      case AnimProperty::Alpha:
        for (auto* rr : target->getComponents<Renderer>()) rr->color.a = v.v[0];
        break;
      case AnimProperty::Fill:
        if ((r = target->getComponent<Renderer>())) r->setFill(v.v[0]);
        break;
    }
  }
}

}  // namespace rl::engine
