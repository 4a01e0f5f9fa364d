#pragma once
// What the load generators measure: the daemon child's memory and CPU time, each generator
// thread's own CPU time, latency percentiles, and the warnings the daemon logs.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rl::bench {

using LoadClock = std::chrono::steady_clock;

// A field of /proc/<pid>/status in KiB ("VmRSS:", "VmHWM:"...); 0 if absent.
inline long procStatusKiB(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

inline long rssKiB(pid_t pid) { return procStatusKiB(pid, "VmRSS:"); }

// User plus system CPU time the process has used so far.
inline double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::vector<std::string> v;
  for (std::string f; rest >> f;) v.push_back(f);
  return (std::stod(v[11]) + std::stod(v[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// User plus system CPU time of each of the process's threads named `name` (a worker's
// pthread name), by thread id.
inline std::map<int, double> namedThreadsCpuSeconds(pid_t pid, const std::string& name) {
  std::map<int, double> out;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    std::ifstream in(task.path() / "stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    if (s.rfind(')') == std::string::npos) continue;
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::vector<std::string> v;
    for (std::string f; rest >> f;) v.push_back(f);
    if (v.size() > 12)
      out[std::stoi(task.path().filename().string())] =
          (std::stod(v[11]) + std::stod(v[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return out;
}

// Monotonic nanoseconds, the timestamp carried in the generators' payloads.
inline std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(LoadClock::now().time_since_epoch()).count();
}

// Microseconds since a payload's timestamp, clamped to what a latency sample holds.
inline std::uint32_t usSince(std::int64_t sentNs) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>((nowNs() - sentNs) / 1000, 0, UINT32_MAX));
}

inline double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The q-quantile of sorted microsecond samples, in milliseconds; 0 when there are none.
inline double percentileMs(const std::vector<std::uint32_t>& sortedUs, double q) {
  if (sortedUs.empty()) return 0.0;
  return sortedUs[std::min(sortedUs.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sortedUs.size())))] /
         1000.0;
}

// A generator thread's CPU time over the wall time it was sending: near 1, the generator, not
// the daemon, is the limit.
struct ThreadLoad {
  double cpuStart = 0, cpuEnd = 0;
  LoadClock::time_point wallStart, wallEnd;

  void begin() {
    cpuStart = threadCpu();
    wallStart = LoadClock::now();
  }
  void mark() { cpuEnd = threadCpu(), wallEnd = LoadClock::now(); }
  double busy() const {
    double wall = std::chrono::duration<double>(wallEnd - wallStart).count();
    return wall > 0 ? (cpuEnd - cpuStart) / wall : 0;
  }
};

template <class Result>
double busiest(const std::vector<Result>& results) {
  double most = 0;
  for (const ThreadLoad& r : results) most = std::max(most, r.busy());
  return most;
}

// Every thread's samples of one kind, in one sorted list.
template <class Result>
std::vector<std::uint32_t> mergedSorted(const std::vector<Result>& results,
                                        std::vector<std::uint32_t> Result::*samples) {
  std::vector<std::uint32_t> all;
  for (const auto& r : results) all.insert(all.end(), (r.*samples).begin(), (r.*samples).end());
  std::sort(all.begin(), all.end());
  return all;
}

// Waits (up to `limit`) for what is still under way to arrive.
inline void awaitDelivery(const std::atomic<std::int64_t>& received, std::int64_t sent, std::chrono::seconds limit) {
  auto end = LoadClock::now() + limit;
  while (received < sent && LoadClock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

inline double deliveredPercent(std::int64_t sent, std::int64_t received) {
  return sent ? 100.0 * static_cast<double>(received) / static_cast<double>(sent) : 0;
}

// Drains the daemon's log on a thread of its own, counting the lines that hold any of `words`
// (the first three are shown). `warnings` must outlive the daemon.
inline void countLoggedWarnings(int fd, std::atomic<long>& warnings, std::vector<std::string> words) {
  std::thread([fd, &warnings, words = std::move(words)] {
    std::string pending;
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) {
      pending.append(b, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (std::any_of(words.begin(), words.end(),
                        [&](const std::string& w) { return line.find(w) != std::string::npos; }))
          if (warnings++ < 3) std::fprintf(stderr, "daemon: %s\n", line.c_str());
      }
    }
    close(fd);
  }).detach();
}

}  // namespace rl::bench
