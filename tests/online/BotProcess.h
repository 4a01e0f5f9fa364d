#pragma once
// A headless `rackline --online-bot` child process with its own data folder, its output kept
// in a file and read line by line; killed at the end of the test if still running.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rl::testing {

class BotProcess {
 public:
  BotProcess(const std::filesystem::path& dir, const std::filesystem::path& deployment,
             std::vector<std::string> extra) {
    std::filesystem::create_directories(dir);
    out_ = dir / "out.txt";
    std::vector<std::string> args = {RACKLINE_BINARY, "--headless", "--online-bot", "--data-dir",
                                     (dir / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"RACKLINE_DEPLOYMENT=" + deployment.string()};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("RACKLINE_DEPLOYMENT=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~BotProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The exit code, or nothing if the process is still running after `cap`.
  std::optional<int> wait(std::chrono::seconds cap) {
    const auto until = std::chrono::steady_clock::now() + cap;
    while (!exited_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code_;
  }

  // Waits (up to `cap`) until a line of the output matches `pattern`.
  bool waitForLine(const std::string& pattern, std::chrono::seconds cap) {
    const std::regex re(pattern);
    const auto until = std::chrono::steady_clock::now() + cap;
    for (;;) {
      for (const auto& l : lines())
        if (std::regex_search(l, re)) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void signal(int sig) { ::kill(pid_, sig); }

  std::vector<std::string> lines() const {
    std::ifstream in(out_);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string text() const {
    std::ostringstream s;
    for (auto& l : lines()) s << l << "\n";
    return s.str();
  }

 private:
  std::filesystem::path out_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

// One frame's outcome as a bot prints it.
struct BotResult {
  bool won = false;
  long before = 0, after = 0, stake = 0;
};

// Every "result" line of the bot, in order (one per frame played).
inline std::vector<BotResult> results(const BotProcess& p) {
  static const std::regex re(R"(^result (won|lost) coins (-?\d+) -> (-?\d+) stake (\d+))");
  std::vector<BotResult> out;
  for (const auto& l : p.lines()) {
    std::smatch m;
    if (std::regex_search(l, m, re)) out.push_back({m[1] == "won", std::stol(m[2]), std::stol(m[3]), std::stol(m[4])});
  }
  return out;
}

// The account the bot signed in as; empty before it did.
inline std::string accountOf(const BotProcess& p) {
  static const std::regex re(R"(^signed in as (\S+) coins)");
  for (const auto& l : p.lines()) {
    std::smatch m;
    if (std::regex_search(l, m, re)) return m[1];
  }
  return {};
}

// The deployment file that points a bot at a daemon on loopback.
inline void writeDeployment(const std::filesystem::path& file, std::uint16_t http, std::uint16_t room,
                            std::uint16_t chat) {
  std::ofstream(file) << "{\"ServiceHost\": \"127.0.0.1\", \"HttpPort\": " << http << ", \"RoomPort\": " << room
                      << ", \"ChatPort\": " << chat << "}";
}

}  // namespace rl::testing
