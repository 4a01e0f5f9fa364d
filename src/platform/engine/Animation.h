#pragma once
// Animation players driven by clip name: keyframed tweens of position, scale, z rotation,
// colour, alpha and image fill on the object or a named child, with end-of-clip hooks.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Vector.h"

namespace rl::engine {

enum class AnimProperty { Position, Scale, RotationZ, Color, Alpha, Fill };
enum class Ease { Linear, InOut };

struct AnimKey {
  float time = 0;             // seconds from the clip's start
  float v[4] = {0, 0, 0, 0};  // x,y,z (position, scale), r,g,b,a (colour), v[0] (alpha, fill, degrees)
  static AnimKey vec(float t, Vector3 p) { return {t, {p.x, p.y, p.z, 0}}; }
  static AnimKey color(float t, Color c) { return {t, {c.r, c.g, c.b, c.a}}; }
  static AnimKey scalar(float t, float s) { return {t, {s, 0, 0, 0}}; }
};

struct AnimTrack {
  AnimProperty property = AnimProperty::Position;
  std::string path;           // child path below the animated object; empty: the object itself
  std::vector<AnimKey> keys;  // in time order
  Ease ease = Ease::Linear;
};

struct AnimationClip {
  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  std::vector<AnimTrack> tracks;
  std::function<void()> onEnd;  // once when a clip ends, and at each wrap of a looping clip
};

class Animation : public Component {
 public:
  ~Animation() override;
  void awake() override;
  void start() override;

  void addClip(AnimationClip clip);
  bool hasClip(const std::string& name) const;
  // Starts a clip from its beginning (replacing the one playing). False for an unknown name.
  bool play(const std::string& name);
  // Stops where it is; no end hook runs.
  void stop();
  bool isPlaying() const { return playing_ >= 0; }
  bool isPlaying(const std::string& name) const;
  // Jumps the playing clip to a time (seconds) and applies it.
  void sample(const std::string& name, float time);

  std::string playAutomatically;  // clip to play when the component starts
  float speed = 1;
  // Runs after a clip's own hook, with the clip's name.
  std::function<void(const std::string&)> onClipEnd;

  // Called by the engine once a frame with the scaled frame time.
  void advance(double dt);

 private:
  void apply(const AnimationClip& clip, float t);
  std::vector<AnimationClip> clips_;
  int playing_ = -1;
  double time_ = 0;
};

}  // namespace rl::engine
