// The network wait at start-up and the network watch, with the real daemon going away and
// coming back on its port.
#include "ConfigFixture.h"

#include "platform/engine/ui/Button.h"
#include "platform/services/DaemonReachability.h"

namespace rl::config::testing {
namespace {

using nlohmann::json;

// The FreeCoin number is there to be read back: once 300 arrives, the settings really came
// through. The version stays at "1.0", and the tests that switch the update check on still expect
// no update panel.
json remoteSettings(bool update, bool forced) {
  return {{"VersionUpdate",
           {{"Android",
             {{"IsOpenUpdate", update},
              {"IsOpenForceUpdate", forced},
              {"IsOpenForceQuit", false},
              {"GameLink", "https://store.example/rackline"},
              {"Version", "1.0"}}}}},
          {"FreeCoin", {{"Android", {{"IsOpen", true}, {"Number", 300}}}}}};
}

class Network : public ConfigTest {
 protected:
  // The panel is shared with the update questions, so being shown is not enough and the text is
  // compared too. The null test comes first so that this can be polled before the panel exists.
  bool showsNoNetwork() const { return panel() && panel()->shown() && panel()->Tips->text == panel()->NoNetworkTips; }
};

TEST_F(Network, StartUpWaitsForTheDaemonShowingTheNoNetworkPanelEachSecond) {
  HeldPort held;
  // The address is set before the scene opens and is not changed afterwards. The daemon started
  // later has to take this same port, or the waiting controller would never find it.
  port = held.port();
  environment().settingsBaseUrl = "http://127.0.0.1:" + std::to_string(port);
  openEntryScene();
  ASSERT_TRUE(runUntil([&] { return showsNoNetwork(); }));
  EXPECT_EQ(panel()->Tips->text, "The network connection failed, please open the network.");
  EXPECT_EQ(panel()->YesText->text, "OK");
  EXPECT_FALSE(panel()->NoButton->gameObject().activeInHierarchy());
  EXPECT_EQ(panel()->YesButton->gameObject().localPosition.x, 0.0f);

  panel()->YesButton->click();
  EXPECT_FALSE(panel()->shown()) << "OK hides it";
  ASSERT_TRUE(runUntil([&] { return showsNoNetwork(); })) << "and the wait shows it again";
  EXPECT_EQ(config()->appliedCount(), 0u) << "nothing is fetched without the network";

  // The port must be given up first, since the daemon is to listen on it.
  held.release();
  startDaemon(remoteSettings(true, false), port);
  ASSERT_TRUE(runUntil([&] { return config()->appliedCount() > 0; }));
  EXPECT_EQ(config()->FreeCoin, 300);
  ASSERT_TRUE(runUntil([&] { return !panel()->shown(); })) << "the watch, started by the passed check, hides it";
}

TEST_F(Network, TheWatchShowsItsPanelWhileTheDaemonIsAwayAndHidesItWhenItIsBack) {
  startDaemon(remoteSettings(true, false));
  // Kept for the restart below: the watch goes on asking at the old address, so the daemon has to
  // come back there.
  const std::uint16_t onPort = port;
  openEntryScene();
  ASSERT_TRUE(runUntil([&] { return config()->appliedCount() > 0; }));
  EXPECT_TRUE(config()->isInvoking("CheckNetworked"));
  EXPECT_FALSE(panel()->shown());

  stopDaemon();
  ASSERT_TRUE(runUntil([&] { return showsNoNetwork(); }));
  startDaemon(remoteSettings(true, false), onPort);
  ASSERT_TRUE(runUntil([&] { return !panel()->shown(); }));
  // A second outage shows that the watch keeps running after a recovery instead of ending with its
  // first good answer.
  stopDaemon();
  ASSERT_TRUE(runUntil([&] { return showsNoNetwork(); })) << "for the rest of the app's life";
}

// The daemon's own answer, counted, so a test knows the watch has looked.
struct CountedReachability : Reachability {
  explicit CountedReachability(const std::string& url) : probe(http, url) {}
  void check(std::function<void(bool)> done) override {
    probe.check([this, done = std::move(done)](bool r) {
      // The count goes up before the answer is passed on, and both happen in one callback, so a
      // counted answer has also reached the watch by the next frame.
      ++(r ? reachable : unreachable);
      done(r);
    });
  }
  // Must stay above the probe, which is built from it: members are initialised in the order they
  // are declared.
  services::HttpTransport http;
  services::DaemonReachability probe;
  int reachable = 0, unreachable = 0;
};

TEST_F(Network, AWatchStartedWithTheForcedFlagNeverShowsTheNoNetworkPanel) {
  startDaemon(remoteSettings(false, true));
  CountedReachability counted("http://127.0.0.1:" + std::to_string(port) + "/");
  environment().reachability = &counted;
  openEntryScene();
  // This transport belongs to the test, so the engine has to poll it each frame for its answers to
  // come in.
  engine->addPump([&] { counted.http.poll(); });
  ASSERT_TRUE(runUntil([&] { return config()->appliedCount() > 0; }));
  EXPECT_TRUE(config()->isInvoking("CheckNetworked"));
  stopDaemon();
  // Three failed checks are awaited so that the hidden panel is a decision of the watch, and not a
  // watch that has yet to look.
  ASSERT_TRUE(runUntil([&] { return counted.unreachable >= 3; }));
  EXPECT_FALSE(panel()->shown());
}

}  // namespace
}  // namespace rl::config::testing
