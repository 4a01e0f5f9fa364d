// The computer's levels against each other: whole offline frames on the real table, headless,
// bot against bot, for each pair of neighbouring levels (and easy against hard). Prints per
// pair the win rate of the harder level, each level's share of visits that potted a ball, and
// the worst frame while a bot was thinking. Frames are independent, so they are spread over
// worker processes (each its own engine, world and game record); the game itself stays on one
// thread.
//
//   bench_bot [--frames N] [--workers K] [--pairs easy-medium,medium-hard,easy-hard] [--seeds FIRST]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device/DataDir.h"
#include "platform/engine/Engine.h"
#include "scenes/Scenes.h"
#include "state/GameManager.h"
#include "table/CueController.h"
#include "table/TableBot.h"

namespace {

using namespace rl;
using Clock = std::chrono::steady_clock;

struct Pair {
  BotLevel easier, harder;
};

// One frame's figures, as a worker sends them to the parent: one text line.
struct FrameResult {
  int pair = 0, seed = 0;
  bool finished = false;
  bool harderWon = false;
  int shots = 0;
  int visits[2] = {0, 0}, potVisits[2] = {0, 0};  // [0] easier, [1] harder
  int shotsBy[2] = {0, 0}, potShots[2] = {0, 0};
  double worstThinkFrameMs = 0, worstFrameMs = 0;
  long worstWork = 0;
  int thinkingFrames = 0;
  int over[3] = {0, 0, 0};  // thinking frames longer than 4, 8 and 16 ms
  double thinkMs = 0;       // all thinking frames together
  long thinkWork = 0;

  std::string line() const {
    std::ostringstream o;
    o << pair << ' ' << seed << ' ' << finished << ' ' << harderWon << ' ' << shots << ' ' << visits[0] << ' '
      << visits[1] << ' ' << potVisits[0] << ' ' << potVisits[1] << ' ' << shotsBy[0] << ' ' << shotsBy[1] << ' '
      << potShots[0] << ' ' << potShots[1] << ' ' << worstThinkFrameMs << ' ' << worstFrameMs << ' ' << worstWork << ' '
      << thinkingFrames << ' ' << over[0] << ' ' << over[1] << ' ' << over[2] << ' ' << thinkMs << ' ' << thinkWork;
    return o.str();
  }
  static bool parse(const std::string& s, FrameResult& r) {
    std::istringstream i(s);
    return static_cast<bool>(i >> r.pair >> r.seed >> r.finished >> r.harderWon >> r.shots >> r.visits[0] >>
                             r.visits[1] >> r.potVisits[0] >> r.potVisits[1] >> r.shotsBy[0] >> r.shotsBy[1] >>
                             r.potShots[0] >> r.potShots[1] >> r.worstThinkFrameMs >> r.worstFrameMs >> r.worstWork >>
                             r.thinkingFrames >> r.over[0] >> r.over[1] >> r.over[2] >> r.thinkMs >> r.thinkWork);
  }
};

// Frame k of a pair: the harder level breaks in the even ones.
FrameResult playFrame(engine::Engine& e, const Pair& pair, int pairIndex, int k, int firstSeed) {
  FrameResult r;
  r.pair = pairIndex;
  r.seed = firstSeed + k;
  const bool harderFirst = k % 2 == 0;
  auto& t = scenes::tableSettings();
  t = {};
  t.bots = true;
  t.table.rackSeed = static_cast<uint32_t>(r.seed);
  t.botLevels = harderFirst ? std::array{pair.harder, pair.easier} : std::array{pair.easier, pair.harder};
  scenes::startOfflineFrame(e);
  auto* bot = e.find("Bot")->getComponent<TableBot>();
  auto side = [&](int player) { return (player == 1) == harderFirst ? 1 : 0; };
  bool inVisit = false, visitPotted = false;
  int visitor = 0;
  bot->onShot = [&](const TableBot::ShotRecord& s) {
    const int who = side(s.player);
    if (!inVisit || visitor != s.player) {
      inVisit = true;
      visitor = s.player;
      visitPotted = false;
      ++r.visits[who];
    }
    ++r.shotsBy[who];
    const bool potted = s.pottedOwn > 0 && !s.foul;
    r.potShots[who] += potted;
    if (potted && !visitPotted) {
      visitPotted = true;
      ++r.potVisits[who];
    }
    if (!s.turnKept) inVisit = false;
    ++r.shots;
  };
  int winner = 0;
  bot->onResult = [&](int w) { winner = w; };
  const int cap = 60 * 60 * 40;  // forty minutes of game time
  for (int n = 0; n < cap && winner == 0; ++n) {
    auto t0 = Clock::now();
    e.frame();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.worstFrameMs = std::max(r.worstFrameMs, ms);
    if (bot->lastFrameWork() > 0) {
      ++r.thinkingFrames;
      r.worstThinkFrameMs = std::max(r.worstThinkFrameMs, ms);
      r.worstWork = std::max(r.worstWork, bot->lastFrameWork());
      r.over[0] += ms > 4;
      r.over[1] += ms > 8;
      r.over[2] += ms > 16;
      r.thinkMs += ms;
      r.thinkWork += bot->lastFrameWork();
    }
  }
  r.finished = winner != 0;
  r.harderWon = r.finished && side(winner) == 1;
  e.loadScene("Menu");
  e.frame();
  return r;
}

void worker(const std::vector<Pair>& pairs, int frames, int firstSeed, int id, int workers, int out) {
  DataDir::setOverride(std::filesystem::temp_directory_path() / ("rackline-bench-bot-" + std::to_string(::getpid())));
  engine::NullBackend backend(1280, 720, 16'666'667);
  engine::Engine e(backend);
  GameManager::Instance();
  scenes::defineScenes(e);
  e.loadScene("Menu");
  e.frame();
  for (size_t p = 0; p < pairs.size(); ++p)
    for (int k = 0; k < frames; ++k) {
      if ((static_cast<int>(p) * frames + k) % workers != id) continue;
      std::string line = playFrame(e, pairs[p], static_cast<int>(p), k, firstSeed).line() + "\n";
      if (::write(out, line.data(), line.size()) < 0) std::_Exit(3);
    }
  std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                              ("rackline-bench-bot-" + std::to_string(::getpid())));
}

double load1() {
  double l[3] = {0, 0, 0};
  return ::getloadavg(l, 3) > 0 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 200, workers = 5, firstSeed = 1000;
  std::string pairNames = "easy-medium,medium-hard,easy-hard";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frames"))
      frames = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--workers"))
      workers = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--pairs"))
      pairNames = argv[i + 1];
    else if (!std::strcmp(argv[i], "--seeds"))
      firstSeed = std::atoi(argv[i + 1]);
  }
  std::vector<Pair> pairs;
  std::stringstream names(pairNames);
  for (std::string item; std::getline(names, item, ',');) {
    auto dash = item.find('-');
    auto a = parseBotLevel(item.substr(0, dash)), b = parseBotLevel(item.substr(dash + 1));
    if (dash == std::string::npos || !a || !b) {
      std::fprintf(stderr, "bad pair %s\n", item.c_str());
      return 2;
    }
    pairs.push_back({*a, *b});
  }
  std::printf("%d frames per pair (racks %d to %d) on %d worker processes; load average %.2f at the start\n", frames,
              firstSeed, firstSeed + frames - 1, workers, load1());
  std::fflush(stdout);
  auto start = Clock::now();
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  std::vector<pid_t> children;
  for (int id = 0; id < workers; ++id) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      worker(pairs, frames, firstSeed, id, workers, fds[1]);
      ::close(fds[1]);
      std::_Exit(0);
    }
    children.push_back(pid);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  bool childFailed = false;
  for (pid_t c : children) {
    int status = 0;
    ::waitpid(c, &status, 0);
    childFailed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  const double loadEnd = load1();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<std::vector<FrameResult>> byPair(pairs.size());
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    FrameResult r;
    if (FrameResult::parse(l, r) && r.pair >= 0 && r.pair < static_cast<int>(pairs.size()))
      byPair[static_cast<size_t>(r.pair)].push_back(r);
  }
  double worstThink = 0, worstFrame = 0, thinkMs = 0;
  long worstWork = 0, thinkWork = 0;
  int thinking = 0, over[3] = {0, 0, 0};
  bool ok = !childFailed;
  for (size_t p = 0; p < pairs.size(); ++p) {
    const auto& rs = byPair[p];
    int played = 0, harderWins = 0, unfinished = 0, shots = 0;
    int visits[2] = {0, 0}, potVisits[2] = {0, 0}, shotsBy[2] = {0, 0}, potShots[2] = {0, 0};
    double pairThink = 0;
    for (const auto& r : rs) {
      if (!r.finished) {
        ++unfinished;
        std::printf("  rack %d: no result after %d shots\n", r.seed, r.shots);
        continue;
      }
      ++played;
      harderWins += r.harderWon;
      shots += r.shots;
      for (int s = 0; s < 2; ++s) {
        visits[s] += r.visits[s];
        potVisits[s] += r.potVisits[s];
        shotsBy[s] += r.shotsBy[s];
        potShots[s] += r.potShots[s];
      }
      pairThink = std::max(pairThink, r.worstThinkFrameMs);
      thinking += r.thinkingFrames;
      thinkMs += r.thinkMs;
      thinkWork += r.thinkWork;
      for (int k = 0; k < 3; ++k) over[k] += r.over[k];
      worstThink = std::max(worstThink, r.worstThinkFrameMs);
      worstFrame = std::max(worstFrame, r.worstFrameMs);
      worstWork = std::max(worstWork, r.worstWork);
    }
    const std::string e = levelName(pairs[p].easier), h = levelName(pairs[p].harder);
    const double winRate = played ? 100.0 * harderWins / played : 0;
    auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    std::printf("%s against %s: %d frames (%d without a result), %s wins %.1f%%; %.1f shots a frame\n", h.c_str(),
                e.c_str(), played, unfinished, h.c_str(), winRate, played ? static_cast<double>(shots) / played : 0);
    std::printf("  %-6s pots in %.1f%% of %d visits (%.1f%% of %d shots)\n", e.c_str(), pct(potVisits[0], visits[0]),
                visits[0], pct(potShots[0], shotsBy[0]), shotsBy[0]);
    std::printf("  %-6s pots in %.1f%% of %d visits (%.1f%% of %d shots)\n", h.c_str(), pct(potVisits[1], visits[1]),
                visits[1], pct(potShots[1], shotsBy[1]), shotsBy[1]);
    std::printf("  worst frame while thinking %.2f ms\n", pairThink);
    if (static_cast<int>(rs.size()) != frames) ok = false;
  }
  std::printf("worst frame while a bot thought: %.2f ms (%ld planner units); worst frame of all: %.2f ms\n", worstThink,
              worstWork, worstFrame);
  std::printf(
      "%d frames with a bot thinking, %.3f ms on average (%.2f us a planner unit); longer than 4 ms: %d, 8 ms: %d, 16 "
      "ms: %d\n",
      thinking, thinking ? thinkMs / thinking : 0, thinkWork ? 1000 * thinkMs / static_cast<double>(thinkWork) : 0,
      over[0], over[1], over[2]);
  std::printf("wall time %.1f s; load average %.2f at the end\n", wall, loadEnd);
  return ok ? 0 : 1;
}
