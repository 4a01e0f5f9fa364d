#pragma once
// An engine on the null backend with the remote-settings objects in it, the real daemon on
// loopback as the remote-settings service and file server, and doubles only for the device
// services a test must control: links are recorded instead of opened, and the installed
// applications are a list.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestDaemon.h"
#include "config/ConfigEnvironment.h"
#include "config/GameConfigManager.h"
#include "config/RecommendGame.h"
#include "platform/engine/Engine.h"
#include "support/TempFolder.h"

namespace rl::config::testing {

struct RecordingLinks : LinkOpener {
  std::vector<std::string> opened;
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

struct ListedApplications : InstalledApplications {
  std::vector<std::string> installed;
  std::vector<std::string> packageNames() override { return installed; }
  std::string ownPackage() const override { return "org.rackline.pool"; }
};

// Counts the daemon's answered requests for one path, read from its request log.
class ServedCounter {
 public:
  ServedCounter();
  ~ServedCounter();
  int served(const std::string& path) const;

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<void> previous_;
};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The daemon serving `remote` as its remote settings, on `port` (0: any free one); the game's
  // remote-settings address points at it.
  void startDaemon(const nlohmann::json& remote, std::uint16_t port = 0);
  void stopDaemon();
  // The operator's edit of the settings, taken by the running daemon.
  void changeRemoteSettings(const nlohmann::json& remote);
  // A file under the daemon's static files, and its address.
  std::string serve(const std::string& path, const std::string& bytes);

  // A fresh engine showing a scene with what the entry scene adds; `withPromotion` adds the
  // menu's promotion panel as well.
  void openEntryScene(bool withPromotion = false);
  // Loads a scene with only the promotion panel (the controller stays from the entry scene).
  void openMenu();

  // Runs frames, each with a little real time for replies, until `done`; false after 10 s.
  bool runUntil(const std::function<bool()>& done);
  // Runs frames for `seconds` of game time.
  void runFor(double seconds);

  GameConfigManager* config() const { return GameConfigManager::instance.get(); }
  UpdatePanelManager* panel() const { return config() ? config()->updatePanel.get() : nullptr; }
  RecommendGame* promotion() const;
  bool logged(const std::string& part) const;
  int countLogged(const std::string& part) const;

  ::rl::testing::TempFolder data;
  RecordingLinks links;
  ListedApplications apps;
  std::vector<std::string> log;
  std::unique_ptr<test::TestDaemon> daemon;
  std::uint16_t port = 0;
  engine::NullBackend backend{1280, 720};
  std::unique_ptr<engine::Engine> engine;
};

// A loopback TCP port that nothing listens on: held bound (connections are refused) so that no
// other process's daemon can take it, until release() hands it to the test's own daemon.
class HeldPort {
 public:
  HeldPort();
  ~HeldPort() { release(); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::uint16_t port() const { return port_; }
  void release();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A small picture as PNG bytes, of one colour.
std::string pngIcon(Color c, int side = 8);

}  // namespace rl::config::testing
