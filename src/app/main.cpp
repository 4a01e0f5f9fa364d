// rackline: the game. Windowed by default; --headless runs the same game with no window and
// no sound, frames advancing by a fixed step.
#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <regex>

#include "app/AppLifecycle.h"
#include "platform/device/DataDir.h"
#include "platform/engine/Engine.h"
#include "platform/engine/sdl/BackendFactory.h"
#include "scenes/Scenes.h"
#include "state/GameManager.h"

namespace {
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Rackline: eight-ball pool"};
  bool headless = false;
  uint64_t frames = 0;
  std::string screenshot, size = "1280x720", dataDir, scene = "LoginSplash";
  app.add_flag("--headless", headless, "No window and no sound; frames advance by a fixed step");
  app.add_option("--frames", frames, "Run this many frames, then exit (0: until quit)");
  app.add_option("--screenshot", screenshot, "Write the last frame to this PNG file (needs --frames)");
  app.add_option("--size", size, "Window or offscreen size, WIDTHxHEIGHT")->check([](const std::string& v) {
    return std::regex_match(v, std::regex("[1-9][0-9]{1,4}x[1-9][0-9]{1,4}")) ? "" : "expected WIDTHxHEIGHT";
  });
  app.add_option("--data-dir", dataDir, "Folder for preferences, credentials and captures");
  app.add_option("--scene", scene, "Scene to open first");
  CLI11_PARSE(app, argc, argv);

  if (!dataDir.empty()) rl::DataDir::setOverride(dataDir);
  rl::engine::BackendOptions opts;
  opts.headless = headless;
  std::sscanf(size.c_str(), "%dx%d", &opts.width, &opts.height);
  std::string note;
  auto backend = rl::engine::makeBackend(opts, &note);
  if (!note.empty()) spdlog::warn("{}{}", note, frames == 0 ? " (Ctrl-C to stop)" : "");
  else if (headless) spdlog::info("running headless");

  rl::engine::Engine engine(*backend);
  rl::GameManager::Instance();
  rl::scenes::defineScenes(engine);
  if (!engine.hasScene(scene)) {
    spdlog::error("no scene named {}", scene);
    return 2;
  }
  engine.loadScene(scene);
  rl::engine::GameObject* lifecycle = engine.createObject("AppLifecycle");
  lifecycle->addComponent<rl::AppLifecycle>();
  engine.dontDestroyOnLoad(lifecycle);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  engine.addPump([&engine] {
    if (g_stop) engine.requestQuit();
  });
  if (frames > 0) {
    engine.run(frames - 1);
    if (!screenshot.empty()) engine.captureScreenshot(screenshot);
    engine.frame();
    if (!screenshot.empty() && !engine.lastCaptureOk()) return 1;
  } else {
    engine.run();
  }
  rl::AppLifecycle::savePending();
  return 0;
}
