/*
 * Draws one promoted game by weight, gets its icon and pulses the download label. Enabling the
 * component runs select, which filters the games and passes the drawn one to loadIcon; show
 * follows at once from the cache or later from the download callback. update runs select again
 * when the controller's applied count has moved, then steps the pulse.
 */
#include "config/RecommendGame.h"

#include "config/ConfigEnvironment.h"
#include "config/GameConfigManager.h"
#include "config/IconCache.h"

namespace rl::config {

namespace fs = std::filesystem;

// With weights {2, 0, 3} the bands are 1-2, none and 3-5: a = 3 fails 3 <= 2 twice, then meets 2 <
// 3 <= 5 and gives 2. A weight of 0 is never chosen, and a = 0 or 6 gives -1.
int chooseByWeight(const std::vector<int>& weights, std::int64_t a) {
  std::int64_t t = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (t < a && a <= t + weights[i]) return static_cast<int>(i);
    t += weights[i];
  }
  return -1;
}

RecommendGame::RecommendGame() = default;
RecommendGame::~RecommendGame() = default;

void RecommendGame::awake() {
  services::HttpOptions o;
  o.maxBody = kIconLimits.maxBytes;  // a bigger reply fails before it fills memory
  http_ = std::make_unique<services::HttpTransport>(o);
  web_ = std::make_unique<services::WebDownloads>(*http_);
  pump_ = engine().addPump([this] { http_->poll(); });
  newTargetColor();
  TargetScale = {0.6f, 0.6f, 0.6f};
}

void RecommendGame::onDestroy() {
  if (pump_) engine().removePump(pump_);
  pump_ = 0;
}

void RecommendGame::newTargetColor() {
  TargetColor = {randomFloat(0.3f, 1), randomFloat(0.3f, 1), randomFloat(0.3f, 1), 1};
}

void RecommendGame::onEnable() { select(); }

void RecommendGame::onDisable() {
  isPlay = false;
  hidePanel();
}

void RecommendGame::hidePanel() {
  if (panel) panel->setActive(false);
}

bool RecommendGame::isInstall(const std::string& packName) {
  if (auto it = installState.find(packName); it != installState.end()) return it->second;
  bool found = false;
  for (const auto& name : applications().packageNames())
    if (name == packName) found = true;
  // Both answers are kept, so a game found missing does not cost another walk through the package
  // list at the next select.
  installState[packName] = found;
  return found;
}

void RecommendGame::select() {
  GameConfigManager* config = GameConfigManager::instance.get();
  // Noted before the gate is tested; otherwise a closed gate would leave the counts unequal and
  // update would call select every frame.
  if (config) seenApplied_ = config->appliedCount();
  if (!config || !config->IsOpenRecommendGame()) {
    hidePanel();
    return;
  }
  isPlay = true;
  // These point into the controller's list, which is fine only because they are used up before
  // select returns.
  std::vector<const RecommendGameData*> candidates;
  std::vector<int> weights;
  std::int64_t sum = 0;
  const std::string own = applications().ownPackage();
  for (const auto& g : config->recommendGame())
    if (g.packName != own && !isInstall(g.packName)) {
      candidates.push_back(&g);
      weights.push_back(g.WeightValue);
      sum += g.WeightValue;
    }
  if (candidates.empty()) {
    hidePanel();
    return;
  }
  if (sum < 1) return;  // weights all 0: nothing to choose, the panel stays as it is
  int chosen = chooseByWeight(weights, randomInt(1, sum));
  if (chosen >= 0) loadIcon(*candidates[static_cast<std::size_t>(chosen)]);
}

void RecommendGame::loadIcon(const RecommendGameData& game) {
  // Raised for cached icons too, so a download still out for an earlier choice cannot replace the
  // icon chosen now.
  const std::uint64_t load = ++load_;
  const std::string name = iconFileName(game.iconUrl);
  const fs::path path = PathForFile(name, kIconFolder);
  std::error_code ec;
  bool cached = fs::exists(path, ec);
  if (cached) {
    if (engine::TexturePtr icon = GetNativeFile(name)) return show(icon, game);
    // A damaged cache file is fetched anew and replaced, rather than leaving the panel blank for good.
  }
  engine::Ref<RecommendGame> self = this;
  // The callback takes its own copy of game, because newly applied settings can replace the
  // controller's list while the download is out.
  web_->download(
      game.iconUrl,
      [self, load, game, path, cached](const std::string& bytes) {
        RecommendGame* r = self.get();
        if (!r || load != r->load_) return;
        DecodedPicture d = decodePicture(bytes, kIconLimits);
        if (!d.texture) {
          logLine("game icon " + game.iconUrl + " refused: " + d.error);
          return;
        }
        r->show(d.texture, game);
        std::error_code e;
        // The icon is already on screen, so a failed write costs only the cache entry. A true
        // cached here means the old file could not be used, which is why it is overwritten
        // although it exists.
        if (cached || !fs::exists(path, e)) {
          std::string png = encodePng(*d.texture);
          IoStatus s = png.empty() ? IoStatus::fail("cannot encode it as PNG") : SaveNativeFile(png, path);
          if (!s) logLine("cannot cache the game icon " + path.string() + ": " + s.error);
        }
      },
      [self, load](const services::ServiceError& e) {
        RecommendGame* r = self.get();
        if (!r || load != r->load_) return;
        logLine("Get request error in download game icon: " + e.message);
      });
}

void RecommendGame::show(const engine::TexturePtr& icon, const RecommendGameData& game) {
  if (!gameIcon) return;
  // Icon, link and package change together, so that ClickDownload acts on the game on screen and
  // not on one whose icon is still loading.
  gameIcon->texture = icon;
  GameLink = game.gameUrl;
  CurrentShowPacek = game.packName;
  if (panel) panel->setActive(true);
}

void RecommendGame::ClickDownload() {
  openRemoteLink(GameLink);
  // Marked as installed, the game drops out at the next select.
  if (auto it = installState.find(CurrentShowPacek); it != installState.end()) it->second = true;
}

void RecommendGame::update() {
  GameConfigManager* config = GameConfigManager::instance.get();
  // Settings that arrive while the panel is on screen are shown without waiting for the next visit.
  if (config && config->appliedCount() != seenApplied_) select();
  if (!isPlay || !downText) return;
  const float dt = static_cast<float>(engine().deltaTime());
  engine::GameObject& label = downText->gameObject();
  // Each frame closes dt * 4 of the remaining gap, so the motion slows as it nears the target: at
  // dt 0.02 a scale of 1 heading for 0.6 goes to 1 - 0.4 * 0.08 = 0.968. After a second the other
  // branch picks new targets.
  if (time < 1) {
    downText->color = Color::lerp(downText->color, TargetColor, dt * 4);
    label.localScale = label.localScale + (TargetScale - label.localScale) * (dt * 4);
    time += dt;
  } else {
    newTargetColor();
    // The exact comparison with 1 works because the scale target is set only from the literals 0.6
    // and 1, never computed.
    TargetScale = TargetScale.x == 1 ? Vector3{0.6f, 0.6f, 0.6f} : Vector3{1, 1, 1};
    time = 0;
  }
}

}  // namespace rl::config
