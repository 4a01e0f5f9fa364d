#pragma once
// Generated pictures made once per process: scenes that reload (a rematch, the menu) reuse
// them instead of painting them again.

#include <functional>
#include <map>
#include <string>

#include "platform/engine/Texture.h"

namespace rl::engine {

// The texture made by make() the first time this key was asked for. Callers must not
// change the pixels of a cached texture.
inline TexturePtr cachedTexture(const std::string& key, const std::function<TexturePtr()>& make) {
  static std::map<std::string, TexturePtr> cache;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  return cache[key] = make();
}

}  // namespace rl::engine
