#pragma once
// The cross-promotion panel: one other game, chosen by weight among the promoted games that
// are not installed, shown with its icon and a pulsing download label; a tap opens its store
// page. The component stays active on its object; `panel` is the part shown and hidden.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/RemoteValues.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/RemoteSettingsClient.h"

namespace rl::config {

// The game whose weight band holds `a`, counting the bands from 1 in list order: the first i
// with t < a <= t + weights[i], t the sum of the weights before it. -1 when none does.
int chooseByWeight(const std::vector<int>& weights, std::int64_t a);

class RecommendGame : public engine::Component {
 public:
  engine::Ref<engine::Image> gameIcon;
  engine::Ref<engine::Text> downText;
  std::string GameLink;
  float time = 0;  // seconds into the current pulse step
  Color TargetColor;
  Vector3 TargetScale;
  bool isPlay = false;
  std::string CurrentShowPacek;
  std::map<std::string, bool> installState;  // install checks, kept for the panel's life
  engine::Ref<engine::GameObject> panel;

  RecommendGame();
  ~RecommendGame() override;
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;
  void onDestroy() override;

  // The panel's button: opens the shown game's store page; a game whose install state was
  // looked up counts as installed from then on.
  void ClickDownload();
  bool isInstall(const std::string& packName);

 private:
  void select();
  void loadIcon(const RecommendGameData& game);
  void show(const engine::TexturePtr& icon, const RecommendGameData& game);
  void hidePanel();
  void newTargetColor();

  std::unique_ptr<services::HttpTransport> http_;
  std::unique_ptr<services::WebDownloads> web_;
  engine::Engine::PumpId pump_ = 0;
  std::uint64_t seenApplied_ = 0;
  std::uint64_t load_ = 0;  // only the latest icon load may show
};

}  // namespace rl::config
