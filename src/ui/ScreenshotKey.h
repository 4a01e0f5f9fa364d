#pragma once
// The developer screenshot key: K captures the screen to the data folder.

#include <string>

#include "platform/engine/Component.h"

namespace rl {

class ScreenshotKey : public engine::Component {
 public:
  void update() override;
  // The file a capture taken now goes to: folder/WxH_seconds.png.
  static std::string fileName(int screenWidth, int screenHeight, double secondsSinceStart);
};

}  // namespace rl
