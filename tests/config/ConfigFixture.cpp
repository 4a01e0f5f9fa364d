/*
 * Runs the remote-settings and promotion scenes on a null-backend engine against a real daemon on
 * loopback, with helpers that watch the result. startDaemon puts the daemon's address in the
 * global environment(), openEntryScene builds the scenes on a new engine, and runUntil or runFor
 * then drives the frames, with short real pauses for replies. ServedCounter counts requests by
 * taking the place of spdlog's default logger, and HeldPort keeps a port refused until a daemon is
 * to start on it.
 */
#include "ConfigFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "config/ConfigScenes.h"
#include "platform/device/PictureCodec.h"

namespace rl::config::testing {

// Two locks: base_sink holds its own while sink_it_ runs, and counts guards the map, which
// served() reads while other threads may be logging.
struct ServedCounter::Sink : spdlog::sinks::base_sink<std::mutex> {
  mutable std::mutex counts;
  std::map<std::string, int> served;

 protected:
  // The daemon logs "METHOD PATH STATUS" for every request it answers.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string line(msg.payload.data(), msg.payload.size());
    const std::string prefix = "GET ", ok = " 200";
    // The length check stops "GET 200", where prefix and suffix share a space and the subtraction
    // below would wrap. "GET /files/a.png 200" has 20 characters, so the 12 after the prefix,
    // /files/a.png, become the key.
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + ok.size() ||
        line.compare(line.size() - ok.size(), ok.size(), ok) != 0)
      return;
    std::lock_guard lock(counts);
    ++served[line.substr(prefix.size(), line.size() - prefix.size() - ok.size())];
  }
  void flush_() override {}
};

ServedCounter::ServedCounter() : sink_(std::make_shared<Sink>()) {
  auto previous = spdlog::default_logger();
  previous_ = previous;
  auto logger = std::make_shared<spdlog::logger>("served", sink_);
  logger->set_level(spdlog::level::debug);
  spdlog::set_default_logger(logger);
}

ServedCounter::~ServedCounter() { spdlog::set_default_logger(std::static_pointer_cast<spdlog::logger>(previous_)); }

int ServedCounter::served(const std::string& path) const {
  std::lock_guard lock(sink_->counts);
  auto it = sink_->served.find(path);
  return it == sink_->served.end() ? 0 : it->second;
}

HeldPort::HeldPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  // The zeroed address leaves the port at 0, so the system picks a free one, and getsockname reads
  // back which. Without a listen call, connections to it are refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

void HeldPort::release() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second release, such as the destructor's, do nothing.
  fd_ = -1;
}

std::string pngIcon(Color c, int side) {
  engine::Texture t(side, side);
  t.fill(c);
  return encodePng(t);
}

void ConfigTest::SetUp() {
  auto& env = environment();
  env.iconFolderBase = data.path();
  env.links = &links;
  env.applications = &apps;
  env.log = [this](std::string_view line) { log.emplace_back(line); };
}

// environment() outlives the test and holds pointers to this fixture's members and a callback on
// it, so it is cleared once the engine and daemon are gone.
void ConfigTest::TearDown() {
  engine.reset();
  daemon.reset();
  environment() = {};
}

void ConfigTest::startDaemon(const nlohmann::json& remote, std::uint16_t onPort) {
  daemon =
      std::make_unique<test::TestDaemon>("sqlite:" + (data.path() / "store.db").string(), [&](server::Settings& s) {
        s.remoteConfig = remote;
        s.httpPort = onPort;
      });
  port = daemon->daemon().httpPort();
  environment().settingsBaseUrl = "http://127.0.0.1:" + std::to_string(port);
}

// Leaves port and the settings address as they were, so the game goes on asking a service that is
// gone.
void ConfigTest::stopDaemon() { daemon.reset(); }

void ConfigTest::changeRemoteSettings(const nlohmann::json& remote) {
  server::Settings fresh;
  fresh.remoteConfig = remote;
  daemon->daemon().reloadRemoteConfig(fresh, "test");
}

std::string ConfigTest::serve(const std::string& path, const std::string& bytes) {
  auto file = daemon->daemon().settings().staticDir / path;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return "http://127.0.0.1:" + std::to_string(port) + "/files/" + path;
}

void ConfigTest::openEntryScene(bool withPromotion) {
  engine.reset();
  engine = std::make_unique<engine::Engine>(backend);
  engine->defineScene("Entry", [withPromotion](engine::Scene& s) {
    addRemoteSettings(s);
    if (withPromotion) addPromotionPanel(s);
  });
  engine->defineScene("Menu", [](engine::Scene& s) { addPromotionPanel(s); });
  engine->loadScene("Entry");
}

void ConfigTest::openMenu() {
  engine->loadScene("Menu");
  engine->frame();
}

bool ConfigTest::runUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine->frame();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void ConfigTest::runFor(double seconds) {
  const double until = engine->time() + seconds;
  while (engine->time() < until) {
    engine->frame();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

RecommendGame* ConfigTest::promotion() const {
  engine::GameObject* g = engine->find("RecommendGame");
  return g ? g->getComponent<RecommendGame>() : nullptr;
}

bool ConfigTest::logged(const std::string& part) const { return countLogged(part) > 0; }

int ConfigTest::countLogged(const std::string& part) const {
  int n = 0;
  // Adds 1 for each matching line, however often the text occurs in it.
  for (const auto& l : log) n += l.find(part) != std::string::npos;
  return n;
}

}  // namespace rl::config::testing
