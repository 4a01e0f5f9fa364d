#pragma once
// Sound players: one clip, a volume, looping; play, stop, is-playing. Silent where the
// backend has no sound device, but is-playing still follows the clip's length.

#include "platform/engine/Backend.h"
#include "platform/engine/Component.h"

namespace rl::engine {

class AudioSource : public Component {
 public:
  ~AudioSource() override;
  AudioClipPtr clip;
  bool loop = false;
  bool playOnAwake = false;
  bool mute = false;

  void play();
  void stop();
  bool isPlaying() const;
  float volume() const { return volume_; }
  void setVolume(float v);
  // Plays a clip over whatever this source plays, without stopping it.
  void playOneShot(const AudioClipPtr& c, float volumeScale = 1);

  void awake() override;
  void onDisable() override { stop(); }

 private:
  float volume_ = 1;
  int voice_ = 0;
};

}  // namespace rl::engine
