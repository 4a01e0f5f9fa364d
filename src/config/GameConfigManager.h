#pragma once
// The remote-settings controller: waits for the network (showing the no-network panel each
// second until it is there), fetches the remote settings once, and applies them when they came
// from the remote service: the promoted games, the version gate and the free-coin gift. Created
// in the entry scene, it outlives every scene; GameConfigManager::instance reaches it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/RemoteValues.h"
#include "config/UpdatePanelManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/services/DaemonReachability.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/RemoteSettingsClient.h"

namespace rl::config {

class GameConfigManager : public engine::Component {
 public:
  static engine::Ref<GameConfigManager> instance;

  std::string LocalVersionNumber = "1.0";  // only the part before the first "." counts
  engine::Ref<UpdatePanelManager> updatePanel;
  bool IsOpenFreeCoin = false;
  int FreeCoin = 0;

  bool IsOpenRecommendGame() const { return isOpenRecommendGame; }
  const std::vector<RecommendGameData>& recommendGame() const { return RecommendGame; }

  GameConfigManager();
  ~GameConfigManager() override;
  void awake() override;
  void start() override;
  void onDestroy() override;

  // Applies the entries only when `origin` is the remote service: promotion, then the version
  // check, then free coins. `entry` gives an entry's JSON text ("{}" when absent).
  void ApplyRemoteSettings(services::ConfigOrigin origin, const std::function<std::string(const std::string&)>& entry);

  // Asks the device whether the network is reachable; the answer comes on the main loop. A check
  // asked for while one is out shares its answer.
  void checkReachability(std::function<void(bool)> done);
  // Counts the times remote values were applied, so that panels showing them can choose again.
  std::uint64_t appliedCount() const { return applied_; }

 private:
  void waitForNetworkThenFetch();
  void fetch();
  void checkVersion(const VersionValues& v);

  bool isOpenRecommendGame = false;
  std::vector<RecommendGameData> RecommendGame;
  std::uint64_t applied_ = 0;

  std::unique_ptr<services::HttpTransport> http_, probeHttp_;
  std::unique_ptr<services::RemoteSettingsClient> client_;
  std::unique_ptr<services::DaemonReachability> probe_;
  std::vector<std::function<void(bool)>> waiting_;  // the answer of the check in flight goes to each
  engine::Engine::PumpId pump_ = 0;
  bool duplicate_ = false;
};

}  // namespace rl::config
