#pragma once
// The headless online bot: signs in as a guest, picks its table, meets the other player through
// the services daemon, lets the table bot play each frame, asks for the given number of
// rematches, and reports every step as one line on standard output.

#include <functional>
#include <string>
#include <vector>

#include "platform/math/Vector.h"

#include "platform/engine/Component.h"

namespace rl {

class OnlineBot : public engine::Component {
 public:
  int table = 1;
  int rematches = 0;
  std::function<void(const std::string&)> report;
  // Given a name, writes the frame being drawn to a picture of that name (empty: no pictures).
  std::function<void(const std::string& name)> capture;
  bool done = false;
  bool failed = false;

  void update() override;
  void fixedUpdate() override;

 private:
  enum class Stage { SigningIn, Searching, Playing, Result, Leaving };
  Stage stage_ = Stage::SigningIn;
  int frames_ = 0;
  int coinsAtStart_ = 0, coinsOffTable_ = 0;
  bool resultReported_ = false;
  int menuFrames_ = 0;
  int matchUpFrames_ = -1, tableFrames_ = -1;
  bool matchUpShot_ = false, tableShot_ = false, winnerShot_ = false;
  void takePictures(const std::string& scene);
  void watchSync();
  void checkFinalApplied();
  int stepsSinceFinal_ = 0;
  bool syncWatched_ = false;
  int syncShots_ = 0;
  std::vector<Vector3> lastFinal_;
};

}  // namespace rl
