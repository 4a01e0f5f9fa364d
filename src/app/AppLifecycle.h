#pragma once
// Lives across scenes and writes pending preference changes when the app goes to the
// background or quits, since a phone may kill a backgrounded app without notice.

#include "platform/engine/Component.h"

namespace rl {

class AppLifecycle : public engine::Component {
 public:
  void onApplicationPause(bool paused) override;
  void onDestroy() override;
  static void savePending();
};

}  // namespace rl
