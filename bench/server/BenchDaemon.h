#pragma once
// The daemon binary as a bench's child process: started on a settings file, its bound ports read
// from its log, stopped with SIGTERM.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rl::bench {

struct StartedDaemon {
  pid_t pid = 0;
  int log = -1;  // the read end of its standard output; the caller must keep draining it
  std::uint16_t http = 0, room = 0, chat = 0;
  std::vector<std::uint16_t> roomPorts;  // every room host, the first being `room`
  std::vector<std::uint16_t> chatPorts;  // every chat host, the first being `chat`
};

inline StartedDaemon startDaemon(const std::filesystem::path& settingsFile) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    execl(RACKLINE_SERVER_BINARY, RACKLINE_SERVER_BINARY, "--settings", settingsFile.c_str(), "--log-level", "info",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The daemon logs the ports it bound; read until that line.
  std::string out;
  char buf[512];
  std::smatch m;
  std::regex re("listening: http (\\d+) room (\\d+) chat (\\d+)");
  while (!std::regex_search(out, m, re)) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) throw std::runtime_error("daemon did not start: " + out);
    out.append(buf, static_cast<std::size_t>(n));
  }
  StartedDaemon d{pid,
                  fds[0],
                  static_cast<std::uint16_t>(std::stoi(m[1])),
                  static_cast<std::uint16_t>(std::stoi(m[2])),
                  static_cast<std::uint16_t>(std::stoi(m[3])),
                  {},
                  {}};
  // Logged just before: "room ports: 7351 7360 ...".
  std::smatch pm;
  if (std::regex_search(out, pm, std::regex("room ports:([ 0-9]*)"))) {
    std::istringstream in(pm[1].str());
    for (int p; in >> p;) d.roomPorts.push_back(static_cast<std::uint16_t>(p));
  }
  if (d.roomPorts.empty()) d.roomPorts.push_back(d.room);
  if (std::regex_search(out, pm, std::regex("chat ports:([ 0-9]*)"))) {
    std::istringstream in(pm[1].str());
    for (int p; in >> p;) d.chatPorts.push_back(static_cast<std::uint16_t>(p));
  }
  if (d.chatPorts.empty()) d.chatPorts.push_back(d.chat);
  return d;
}

inline void stopDaemon(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace rl::bench
