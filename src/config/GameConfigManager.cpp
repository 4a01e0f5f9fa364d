/*
 * Takes the controller from start-up to applied settings. awake builds the transports, the probe
 * and the settings client; start loops on checkReachability until an answer is positive, then
 * fetch hands the result to ApplyRemoteSettings, which fills the fields other panels read and runs
 * the version gate. awake has to come first, since the later steps use probe_ and client_ without
 * testing them. Network callbacks hold a Ref and look the controller up again, so an answer that
 * arrives after its destruction is dropped.
 */
#include "config/GameConfigManager.h"

namespace rl::config {

engine::Ref<GameConfigManager> GameConfigManager::instance;

namespace {
constexpr const char* kUserAttributes = R"({"expansionFlag": false})";
constexpr const char* kAppAttributes = R"({"level": 0, "score": 0, "appVersion": ""})";
constexpr long kProbeTimeoutMs = 3000;
}  // namespace

GameConfigManager::GameConfigManager() = default;
GameConfigManager::~GameConfigManager() = default;

void GameConfigManager::awake() {
  // A second controller stays inert and goes at its start, inside a frame, where destroying is safe.
  if (instance && instance.get() != this) {
    duplicate_ = true;
    // Leaving here keeps pump_ at 0, so the duplicate's onDestroy has no pump to remove, and
    // instance goes on pointing at the first controller.
    return;
  }
  engine::GameObject* root = &gameObject();
  while (root->parent()) root = root->parent();
  engine().dontDestroyOnLoad(root);
  instance = this;
  http_ = std::make_unique<services::HttpTransport>();
  // The probe has a transport of its own so that its 3000 ms timeout does not also cut short the
  // settings fetch.
  services::HttpOptions probe;
  probe.timeoutMs = kProbeTimeoutMs;
  probeHttp_ = std::make_unique<services::HttpTransport>(probe);
  const std::string base = remoteSettingsBaseUrl();
  probe_ = std::make_unique<services::DaemonReachability>(*probeHttp_, base + "/");
  client_ = std::make_unique<services::RemoteSettingsClient>(*http_, base);
  // The pump captures a bare this, so onDestroy must remove it before the transports go.
  pump_ = engine().addPump([this] {
    http_->poll();
    probeHttp_->poll();
  });
}

void GameConfigManager::start() {
  if (duplicate_)
    engine().destroy(&gameObject());
  else
    waitForNetworkThenFetch();
}

void GameConfigManager::onDestroy() {
  if (pump_) engine().removePump(pump_);
  pump_ = 0;
}

void GameConfigManager::checkReachability(std::function<void(bool)> done) {
  waiting_.push_back(std::move(done));
  // A size above 1 means a check is already out: the first caller makes it 1 and starts the check,
  // a second makes it 2 and just waits for the same answer.
  if (waiting_.size() > 1) return;
  Reachability& r = environment().reachability ? *environment().reachability : static_cast<Reachability&>(*probe_);
  engine::Ref<GameConfigManager> self = this;
  r.check([self](bool reachable) {
    GameConfigManager* m = self.get();
    if (!m) return;
    // The list is emptied before the callbacks run, so one that asks again brings the size to 1
    // and starts a new check instead of joining this finished one.
    auto callers = std::move(m->waiting_);
    m->waiting_.clear();
    for (auto& c : callers) c(reachable);
  });
}

void GameConfigManager::waitForNetworkThenFetch() {
  engine::Ref<GameConfigManager> self = this;
  checkReachability([self](bool reachable) {
    GameConfigManager* m = self.get();
    if (!m) return;
    if (reachable) return m->fetch();
    if (m->updatePanel) m->updatePanel->NoNetwork();
    m->invoke("NetworkWait", 1, [m] { m->waitForNetworkThenFetch(); });
  });
}

void GameConfigManager::fetch() {
  client_->setCustomUserId("some-user-id");
  client_->setEnvironmentId("an-env-id");
  engine::Ref<GameConfigManager> self = this;
  client_->fetch(
      kUserAttributes, kAppAttributes,
      [self](services::ConfigOrigin origin) {
        // The inner lambda can hold m bare because ApplyRemoteSettings calls it before returning
        // and does not store it.
        if (GameConfigManager* m = self.get())
          m->ApplyRemoteSettings(origin, [m](const std::string& name) { return m->client_->getJson(name, "{}"); });
      },
      [](const services::ServiceError& e) { logLine("remote settings fetch failed: " + e.code + " " + e.message); });
}

void GameConfigManager::ApplyRemoteSettings(services::ConfigOrigin origin,
                                            const std::function<std::string(const std::string&)>& entry) {
  if (origin != services::ConfigOrigin::Remote) {
    logLine(std::string("remote settings came from the ") +
            (origin == services::ConfigOrigin::Cached ? "cache" : "defaults") + "; nothing applied");
    return;
  }
  // Each entry stands alone: a refused one leaves its fields as they were and the next is still
  // read.
  if (auto p = readRecommendGame(entry("RecommendGame"), logLine)) {
    isOpenRecommendGame = p->IsOpen;
    RecommendGame = std::move(p->GameData);
  }
  // Without a readable entry the gate runs on the local values: no check, the network watch on.
  checkVersion(readVersionUpdate(entry("VersionUpdate"), logLine).value_or(VersionValues{}));
  if (auto f = readFreeCoin(entry("FreeCoin"), logLine)) {
    IsOpenFreeCoin = f->IsOpen;
    FreeCoin = f->Number;
  }
  // Raised after the fields are set, even if some entries were refused; RecommendGame::update
  // compares this count to decide whether to choose again.
  ++applied_;
}

void GameConfigManager::checkVersion(const VersionValues& v) {
  if (v.IsOpenForceQuit) {
    logLine("remote settings: the app is switched off (IsOpenForceQuit); quitting");
    engine().requestQuit();
    return;
  }
  if (v.IsOpenUpdate) {
    // With "1.0" here, a remote "2.3" is outdated (1 < 2) and "1.9" is not (1 = 1). The outdated
    // case returns before CheckNetworked, whose false isUpdate would hide the update panel at the
    // first reachable answer.
    VersionCheck c = compareVersions(LocalVersionNumber, v.Version);
    if (c == VersionCheck::Outdated) {
      if (updatePanel) updatePanel->ShowPanel(v.IsOpenForceUpdate, v.GameLink, {});
      return;
    }
    if (c == VersionCheck::Unreadable)
      logLine("remote settings: cannot compare version \"" + v.Version + "\" with the app's \"" + LocalVersionNumber +
              "\"; no update asked for");
  }
  if (updatePanel) updatePanel->CheckNetworked(false, v.IsOpenForceUpdate);
}

}  // namespace rl::config
