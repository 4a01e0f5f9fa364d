#pragma once
// Generated pictures made once per process: scenes that reload (a rematch, the menu) reuse
// them instead of painting them again. Test binaries run each case as a process of its own,
// so they may also keep the pictures on disk (RACKLINE_ART_CACHE names the folder).

#include <filesystem>
#include <functional>
#include <string>

#include "platform/engine/Texture.h"

namespace rl::engine {

// The texture made by make() the first time this key was asked for. Callers must not
// change the pixels of a cached texture, and make() must depend on nothing but the key and
// the program: a picture on disk is reused by every later run of the same executable.
TexturePtr cachedTexture(const std::string& key, const std::function<TexturePtr()>& make);

// Where pictures are kept between runs; empty: nowhere (the default, unless RACKLINE_ART_CACHE
// is set). Each executable build gets a folder of its own, named by its build id; a new build
// removes the folders of older builds of the same executable.
void setTextureDiskCache(const std::filesystem::path& dir);
// Drops the pictures held in memory (the next request reads the disk or paints again).
void forgetCachedTextures();

}  // namespace rl::engine
