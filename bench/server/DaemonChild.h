#pragma once
// The daemon as a bench's child process, in a data folder of its own that goes with it. Every
// port is left to the system; its log is drained, and the lines holding any of `counted` (the
// warnings and errors that belong to a result) are counted.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchDaemon.h"
#include "LoadStats.h"

namespace rl::bench {

struct DaemonChild {
  pid_t pid = 0;
  std::filesystem::path dir;
  std::uint16_t http = 0, room = 0;
  std::vector<std::uint16_t> roomPorts, chatPorts;
  std::atomic<long> warnings{0};

  // `prepare` runs on the data folder before the daemon starts (a store made ready, say).
  DaemonChild(const std::string& name, nlohmann::json settings, std::vector<std::string> counted,
              const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    dir = std::filesystem::temp_directory_path() / ("rackline-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* port : {"http_port", "room_port", "chat_port", "room_more_ports", "chat_more_ports"})
      settings[port] = 0;
    settings["data_dir"] = dir.string();
    std::ofstream(dir / "settings.json") << settings.dump();
    if (prepare) prepare(dir);
    StartedDaemon d = startDaemon(dir / "settings.json");
    pid = d.pid;
    http = d.http;
    room = d.room;
    roomPorts = d.roomPorts;
    chatPorts = d.chatPorts;
    countLoggedWarnings(d.log, warnings, std::move(counted));
  }
  ~DaemonChild() {
    stopDaemon(pid);
    std::filesystem::remove_all(dir);
  }
  DaemonChild(const DaemonChild&) = delete;
  DaemonChild& operator=(const DaemonChild&) = delete;

  long rssKiB() const { return bench::rssKiB(pid); }
  double cpuSeconds() const { return bench::cpuSeconds(pid); }
};

}  // namespace rl::bench
