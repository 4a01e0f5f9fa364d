/*
 * Plays one clip at a time as an engine voice and remembers its handle in voice_, where 0 means
 * none. `mute` is read when a sound starts or setVolume() runs.
 */
#include "platform/engine/AudioSource.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace rl::engine {

AudioSource::~AudioSource() { stop(); }

void AudioSource::awake() {
  if (playOnAwake) play();
}

void AudioSource::play() {
  // Stopping first keeps the old voice from playing on after its handle is overwritten.
  stop();
  if (!clip || !isActiveAndEnabled()) return;
  voice_ = engine().audio().play(clip, mute ? 0 : volume_, loop);
}

void AudioSource::stop() {
  if (voice_) engine().audio().stop(voice_);
  voice_ = 0;
}

bool AudioSource::isPlaying() const { return voice_ && engine().audio().isPlaying(voice_); }

void AudioSource::setVolume(float v) {
  volume_ = std::clamp(v, 0.0f, 1.0f);
  if (voice_) engine().audio().setVolume(voice_, mute ? 0 : volume_);
}

void AudioSource::playOneShot(const AudioClipPtr& c, float volumeScale) {
  // The voice handle is not kept, so stop() and setVolume() do not reach a one-shot.
  if (c && isActiveAndEnabled()) engine().audio().play(c, mute ? 0 : volume_ * volumeScale, false);
}

}  // namespace rl::engine
