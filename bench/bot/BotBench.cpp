// The computer's levels against each other: whole offline frames on the real table, headless,
// bot against bot, for each pair of levels. Prints per pair the win rates, each level's share
// of visits that potted a ball, the longest frame (in shots and in game time) and the worst
// frame while a bot was thinking, by the wall clock and by the thread's own CPU time (the
// first includes whatever the scheduler took away on a loaded machine; the second is the work
// the slice bound controls). Frames are independent, so they are spread over worker processes
// (each its own engine, world and game session); the game itself stays on one thread.
//
// With --digests FILE each frame's shots (the plan and the table after each, bit for bit) are
// written as one digest a line: two runs that differ only in --slice or --replay-shot must write
// the same file.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/device/DataDir.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Replay.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "scenes/Scenes.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"
#include "table/JudgeWatch.h"
#include "table/ShotReplay.h"
#include "table/TableBot.h"

namespace {

using namespace rl;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "bench_bot [options]\n"
    "  --frames N        frames per pair (default 200)\n"
    "  --workers K       worker processes (default 5)\n"
    "  --pairs LIST      comma-separated LEVEL-LEVEL pairs, or 'all' for every pair including\n"
    "                    same-level ones (default easy-medium,medium-hard,easy-hard)\n"
    "  --seeds FIRST     rack seed of a pair's first frame (default 1000)\n"
    "  --slice UNITS     planner units a frame may spend (default: the game's)\n"
    "  --replay-shot K   watch shot K of every frame again once it has come to rest (0: none)\n"
    "  --digests FILE    write 'pair seed digest' per frame, sorted, for comparing runs\n"
    "  --judge           judge every shot again with the shot judge, from the table at the strike\n"
    "                    and the strike, and count the shots where it and the table disagree\n"
    "  --help            this text\n";

// CPU time of the calling thread only, in milliseconds. The zero point has no meaning, so callers
// subtract two readings, as playFrame does around e.frame().
double threadCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // Seconds become thousands of milliseconds and nanoseconds millionths: 2 s and 500,000,000 ns
  // give 2500 ms.
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Filled from the two names around the dash in that order, so the lower level has to be written
// first for the "harder" figures to mean what they say.
struct Pair {
  BotLevel easier, harder;
};

// The defaults here are repeated as text in kUsage; change both together.
struct Options {
  int frames = 200, workers = 5, firstSeed = 1000;
  // Zero leaves the bot's own workPerFrame untouched.
  long slice = 0;
  int replayShot = 0;
  std::string digests;
  bool trace = false;
  bool judge = false;
};

// FNV-1a over the bytes of plain values.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  template <typename T>
  void add(const T& v) {
    // Hashes the object representation: 0.0 and -0.0 count as different, and a type with padding
    // bytes would bring indeterminate bytes into the digest. Pass single fields rather than whole
    // structs.
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    // Each byte is xored in before the multiply, so the order of the add calls matters as well as
    // the values. The unsigned product wraps modulo 2^64.
    for (std::size_t i = 0; i < sizeof v; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  // For a Vec3 argument this non-template overload wins over the template, so only the three
  // components are hashed.
  void add(physics::Vec3 v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }
};

// One frame's figures, as a worker sends them to the parent: one text line.
struct FrameResult {
  // The index into the list of pairs rather than the levels themselves; the parent uses it to sort
  // lines from different workers back into their pairs.
  int pair = 0, seed = 0;
  bool finished = false;
  bool harderWon = false, breakerWon = false;
  int shots = 0;
  double gameSeconds = 0;
  // A visit counts once in potVisits however many balls it pots, so potVisits never exceeds
  // visits. The shot counters below count every shot.
  int visits[2] = {0, 0}, potVisits[2] = {0, 0};  // [0] easier, [1] harder
  int shotsBy[2] = {0, 0}, potShots[2] = {0, 0};
  double worstThinkFrameMs = 0, worstThinkCpuMs = 0, worstFrameMs = 0;
  long worstWork = 0;
  int thinkingFrames = 0;
  int over[3] = {0, 0, 0};  // thinking frames longer than 4, 8 and 16 ms by the wall clock
  int overCpu = 0;          // thinking frames over 4 ms of CPU time
  double thinkMs = 0;       // all thinking frames together
  long thinkWork = 0;
  std::uint64_t digest = 0;
  int judged = 0, judgeDiffers = 0;  // with --judge: shots compared, and those that differed

  // Fields are separated by spaces and carry no names, so the order here and in parse must stay
  // the same; a new field goes into both.
  std::string line() const {
    std::ostringstream o;
    // The stream's default precision sends doubles with six significant digits, enough for the
    // report. The digest is an integer and arrives exact.
    o << pair << ' ' << seed << ' ' << finished << ' ' << harderWon << ' ' << breakerWon << ' ' << shots << ' '
      << gameSeconds << ' ' << visits[0] << ' ' << visits[1] << ' ' << potVisits[0] << ' ' << potVisits[1] << ' '
      << shotsBy[0] << ' ' << shotsBy[1] << ' ' << potShots[0] << ' ' << potShots[1] << ' ' << worstThinkFrameMs << ' '
      << worstThinkCpuMs << ' ' << worstFrameMs << ' ' << worstWork << ' ' << thinkingFrames << ' ' << over[0] << ' '
      << over[1] << ' ' << over[2] << ' ' << overCpu << ' ' << thinkMs << ' ' << thinkWork << ' ' << digest << ' '
      << judged << ' ' << judgeDiffers;
    return o.str();
  }
  // False if a field is missing or unreadable; r may then be partly filled, and main drops the
  // line.
  static bool parse(const std::string& s, FrameResult& r) {
    std::istringstream i(s);
    return static_cast<bool>(i >> r.pair >> r.seed >> r.finished >> r.harderWon >> r.breakerWon >> r.shots >>
                             r.gameSeconds >> r.visits[0] >> r.visits[1] >> r.potVisits[0] >> r.potVisits[1] >>
                             r.shotsBy[0] >> r.shotsBy[1] >> r.potShots[0] >> r.potShots[1] >> r.worstThinkFrameMs >>
                             r.worstThinkCpuMs >> r.worstFrameMs >> r.worstWork >> r.thinkingFrames >> r.over[0] >>
                             r.over[1] >> r.over[2] >> r.overCpu >> r.thinkMs >> r.thinkWork >> r.digest >> r.judged >>
                             r.judgeDiffers);
  }
};

// Frame k of a pair: the harder level breaks in the even ones.
FrameResult playFrame(engine::Engine& e, const Pair& pair, int pairIndex, int k, const Options& opt) {
  FrameResult r;
  r.pair = pairIndex;
  r.seed = opt.firstSeed + k;
  const bool harderFirst = k % 2 == 0;
  auto& t = scenes::tableSettings();
  // The settings outlive a frame, and one worker plays many in the same process, so they are reset
  // before the fields of this frame are set.
  t = {};
  t.bots = true;
  t.table.rackSeed = static_cast<uint32_t>(r.seed);
  // Player 1 takes the first entry and breaks, so swapping the two levels is what alternates the
  // break between them.
  t.botLevels = harderFirst ? std::array{pair.harder, pair.easier} : std::array{pair.easier, pair.harder};
  scenes::startOfflineFrame(e);
  auto* bot = e.find("Bot")->getComponent<TableBot>();
  if (opt.slice > 0) bot->workPerFrame = opt.slice;
  auto* replayObject = e.find("ShotReplay");
  auto* replay = replayObject ? replayObject->getComponent<ShotReplay>() : nullptr;
  const rigidbody::PhysicsWorld* world = rigidbody::PhysicsWorld::of(e);
  // Maps a player number to the index of the two-element counters. With the harder level first,
  // player 1 gives 1 and player 2 gives 0; with the easier first, player 1 gives 0 and player 2
  // gives 1.
  auto side = [&](int player) { return (player == 1) == harderFirst ? 1 : 0; };
  bool inVisit = false, visitPotted = false;
  int visitor = 0;
  Digest digest;
  JudgeWatch judge;
  bool judging = false;
  // Runs once per reported shot and captures this function's locals by reference, so it must not
  // be called after playFrame returns.
  bot->onShot = [&](const TableBot::ShotRecord& s) {
    const int who = side(s.player);
    // A visit opens with the first shot after a turn was lost or when the shooter changes. A
    // player who pots, keeps the turn and then misses adds one visit, two shots and one potting
    // visit.
    if (!inVisit || visitor != s.player) {
      inVisit = true;
      visitor = s.player;
      visitPotted = false;
      ++r.visits[who];
    }
    ++r.shotsBy[who];
    // A foul cancels the pot for these figures, even when one of the shooter's own balls went
    // down.
    const bool potted = s.pottedOwn > 0 && !s.foul;
    r.potShots[who] += potted;
    if (potted && !visitPotted) {
      visitPotted = true;
      ++r.potVisits[who];
    }
    // Closing the visit here makes the next shot open a new one even if the same player takes it.
    if (!s.turnKept) inVisit = false;
    ++r.shots;
    const PlannedShot& p = bot->plannedShot();
    // The plan is hashed field by field, then the table after the shot. Adding, removing or
    // reordering fields changes every digest, so files written before and after such a change
    // can't be compared.
    digest.add(s.player);
    digest.add(s.pottedOwn);
    digest.add(s.foul);
    digest.add(p.ball);
    digest.add(p.pocket);
    digest.add(p.aimAt);
    digest.add(p.steps);
    digest.add(p.side);
    digest.add(p.vertical);
    digest.add(p.aimError);
    if (p.placeAt) digest.add(*p.placeAt);
    if (opt.trace) {
      // Seventeen significant digits identify a double exactly, so two traces can be compared as
      // text down to the last bit.
      std::fprintf(
          stderr, "rack %d shot %d: player %d potted %d foul %d ball %d pocket %d aim %.17g,%.17g steps %d error %.17g",
          r.seed, r.shots, s.player, s.pottedOwn, s.foul, p.ball, p.pocket, p.aimAt.x, p.aimAt.y, p.steps, p.aimError);
      if (p.placeAt) std::fprintf(stderr, " placed %.17g,%.17g", p.placeAt->x, p.placeAt->y);
      std::fprintf(stderr, " frame %llu", static_cast<unsigned long long>(e.frameCount()));
      if (world) {
        const physics::World& w = world->world();
        for (physics::BodyId id = 0; id < w.bodyCount(); ++id)
          if (w.enabled(id) && !w.inRail(id) && w.constraints(id) != physics::kFreezeNone)
            std::fprintf(stderr, " %u:%.17g,%.17g", id, w.position(id).x, w.position(id).y);
      }
      std::fprintf(stderr, "\n");
      // The changes the table made to the world during the shot, by step from the strike.
      if (auto rec = replay ? replay->lastShot() : nullptr; rec && rec->journal)
        for (const auto& m : rec->journal->entries)
          std::fprintf(stderr, "  step %llu op %d body %u a %.17g,%.17g,%.17g u %u\n",
                       static_cast<unsigned long long>(m.step - rec->firstStep), static_cast<int>(m.op), m.id, m.a.x,
                       m.a.y, m.a.z, m.u);
    }
    // The balls on the bed; the potted ones run down the rail on their own clock.
    if (world) {
      const physics::World& w = world->world();
      for (physics::BodyId id = 0; id < w.bodyCount(); ++id)
        if (w.enabled(id) && !w.inRail(id) && w.constraints(id) != physics::kFreezeNone) {
          // The id goes in with the position, so a missing ball changes the digest even if those
          // left lie where they did.
          digest.add(id);
          digest.add(w.position(id));
        }
    }
  };
  // Zero means no result yet; it keeps the loop below running and, if it is still zero at the end,
  // marks the frame as unfinished.
  int winner = 0;
  bot->onResult = [&](int w) { winner = w; };
  // The engine's clock runs on through all the frames a worker plays, so the length of this one is
  // a difference.
  const double startedAt = e.time();
  bool replayed = false;
  // 144,000 engine frames at the 16,666,667 ns that worker gives the backend. A game that reaches
  // this cap has no winner and makes the whole run exit with 1.
  const int cap = 60 * 60 * 40;  // forty minutes of game time
  for (int n = 0; n < cap && winner == 0; ++n) {
    // The cue controller may not be there yet, so the lookup is repeated before each engine frame
    // until it succeeds, and the judge is attached once.
    if (opt.judge && !judging)
      if (CueController* c = sceneRef<CueController>().get()) {
        judge.attach(*c);
        judging = true;
      }
    // The wall clock is read first and last, so its interval encloses the CPU interval and both
    // cover the same e.frame() call.
    const auto t0 = Clock::now();
    const double c0 = threadCpuMs();
    e.frame();
    const double cpu = threadCpuMs() - c0;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    r.worstFrameMs = std::max(r.worstFrameMs, ms);
    // Planner work above zero is what marks a thinking frame. Other frames, such as those where
    // balls only roll, count towards worstFrameMs alone.
    if (bot->lastFrameWork() > 0) {
      ++r.thinkingFrames;
      r.worstThinkFrameMs = std::max(r.worstThinkFrameMs, ms);
      r.worstThinkCpuMs = std::max(r.worstThinkCpuMs, cpu);
      r.worstWork = std::max(r.worstWork, bot->lastFrameWork());
      // The limits are cumulative: a frame of 17 ms adds one to all three counters, one of 9 ms to
      // the first two.
      r.over[0] += ms > 4;
      r.over[1] += ms > 8;
      r.over[2] += ms > 16;
      r.overCpu += cpu > 4;
      r.thinkMs += ms;
      r.thinkWork += bot->lastFrameWork();
    }
    // The shot count stays at K over many engine frames, so this is tried again until the replay
    // can be watched, and the flag keeps it from starting twice.
    if (opt.replayShot > 0 && !replayed && replay && bot->shotsPlayed() == opt.replayShot && replay->canWatch()) {
      replay->watch(1.0f);
      replayed = true;
    }
  }
  if (opt.judge) {
    // The watch is finished before its totals are read.
    judge.finish();
    r.judged = judge.compared;
    r.judgeDiffers = static_cast<int>(judge.differences.size());
    for (const auto& d : judge.differences) std::fprintf(stderr, "judge: rack %d %s\n", r.seed, d.c_str());
  }
  r.gameSeconds = e.time() - startedAt;
  r.finished = winner != 0;
  // The finished test must come first: with no winner and the easier level breaking, side(0) would
  // give 1 and credit the harder level with a win.
  r.harderWon = r.finished && side(winner) == 1;
  r.breakerWon = r.finished && winner == 1;
  // Hashed last, so a different winner, or none, changes the digest even when all the shots agree.
  digest.add(winner);
  r.digest = digest.h;
  // Goes back to the state worker set up before its first frame, so every call starts from the
  // menu.
  e.loadScene("Menu");
  e.frame();
  return r;
}

// Runs in a forked child and builds its own engine there. Results leave through the pipe end out,
// one line per frame, as soon as each is played.
void worker(const std::vector<Pair>& pairs, const Options& opt, int id, int out) {
  // The process id keeps the workers' data directories apart. The override is set before the
  // engine and scenes are created.
  DataDir::setOverride(std::filesystem::temp_directory_path() / ("rackline-bench-bot-" + std::to_string(::getpid())));
  engine::NullBackend backend(1280, 720, 16'666'667);
  engine::Engine e(backend);
  scenes::defineScenes(e);
  e.loadScene("Menu");
  e.frame();
  for (size_t p = 0; p < pairs.size(); ++p)
    for (int k = 0; k < opt.frames; ++k) {
      // Deals the frames out in turn over all the pairs: with 200 frames and 5 workers, frame 3 of
      // the second pair is number 203 and goes to worker 3. Each worker works out its share
      // without talking to the others.
      if ((static_cast<int>(p) * opt.frames + k) % opt.workers != id) continue;
      std::string line = playFrame(e, pairs[p], static_cast<int>(p), k, opt).line() + "\n";
      // All workers share one pipe. A line is far shorter than PIPE_BUF, so each write is atomic
      // and lines from different workers can't mix. A failed write ends the child with a status
      // the parent counts as failure.
      if (::write(out, line.data(), line.size()) < 0) std::_Exit(3);
    }
  std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                              ("rackline-bench-bot-" + std::to_string(::getpid())));
}

// The one-minute load average, or -1 where the system gives none.
double load1() {
  double l[3] = {0, 0, 0};
  return ::getloadavg(l, 3) > 0 ? l[0] : -1;
}

}  // namespace

// Exits with 0 when every worker ended normally and every pair has all its frames with a result,
// with 2 for bad arguments and with 1 otherwise.
int main(int argc, char** argv) {
  Options opt;
  std::string pairNames = "easy-medium,medium-hard,easy-hard";
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!std::strcmp(argv[i], "--frames") && hasValue)
      opt.frames = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--workers") && hasValue)
      opt.workers = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--pairs") && hasValue)
      pairNames = argv[++i];
    else if (!std::strcmp(argv[i], "--seeds") && hasValue)
      opt.firstSeed = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--slice") && hasValue)
      opt.slice = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--replay-shot") && hasValue)
      opt.replayShot = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--trace"))
      opt.trace = true;
    else if (!std::strcmp(argv[i], "--judge"))
      opt.judge = true;
    else if (!std::strcmp(argv[i], "--digests") && hasValue)
      opt.digests = argv[++i];
    else {
      std::fprintf(stderr, "unknown or incomplete option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (pairNames == "all") pairNames = "easy-easy,medium-medium,hard-hard,easy-medium,medium-hard,easy-hard";
  std::vector<Pair> pairs;
  std::stringstream names(pairNames);
  for (std::string item; std::getline(names, item, ',');) {
    auto dash = item.find('-');
    // Without a dash, find gives npos and npos + 1 wraps to 0, so both halves are the whole item
    // and may well parse. That is why the dash is tested as well.
    auto a = parseBotLevel(item.substr(0, dash)), b = parseBotLevel(item.substr(dash + 1));
    if (dash == std::string::npos || !a || !b) {
      std::fprintf(stderr, "bad pair %s\n", item.c_str());
      return 2;
    }
    pairs.push_back({*a, *b});
  }
  std::printf("%d frames per pair (racks %d to %d) on %d worker processes; load average %.2f at the start\n",
              opt.frames, opt.firstSeed, opt.firstSeed + opt.frames - 1, opt.workers, load1());
  // Flushed before forking, so that no child inherits buffered text it could print again.
  std::fflush(stdout);
  auto start = Clock::now();
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  std::vector<pid_t> children;
  for (int id = 0; id < opt.workers; ++id) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      worker(pairs, opt, id, fds[1]);
      ::close(fds[1]);
      // Leaves at once, without the parent's exit handlers or static destructors running in the
      // child too.
      std::_Exit(0);
    }
    children.push_back(pid);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  // Reading ends only when every copy of the write end is closed, which is why the parent closes
  // its own first. The pipe is drained before waiting: a worker blocked on a full pipe would never
  // exit.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  bool childFailed = false;
  for (pid_t c : children) {
    int status = 0;
    ::waitpid(c, &status, 0);
    // A child killed by a signal counts as failed, as does one with a nonzero status.
    childFailed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  const double loadEnd = load1();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<std::vector<FrameResult>> byPair(pairs.size());
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    FrameResult r;
    // A line that doesn't parse is dropped; its pair then has too few results, which the check at
    // the end of the pair's loop turns into a failed run.
    if (FrameResult::parse(l, r) && r.pair >= 0 && r.pair < static_cast<int>(pairs.size()))
      byPair[static_cast<size_t>(r.pair)].push_back(r);
  }
  if (!opt.digests.empty()) {
    std::vector<std::string> out;
    for (size_t p = 0; p < pairs.size(); ++p)
      for (const auto& r : byPair[p]) {
        char l[128];
        std::snprintf(l, sizeof l, "%s-%s %d %016llx\n", levelName(pairs[p].easier).c_str(),
                      levelName(pairs[p].harder).c_str(), r.seed, static_cast<unsigned long long>(r.digest));
        out.push_back(l);
      }
    // Results arrive in whatever order the workers finish, so only sorting makes the files
    // comparable. The order is that of text: seed 1000 comes before 999.
    std::sort(out.begin(), out.end());
    if (FILE* f = std::fopen(opt.digests.c_str(), "w")) {
      for (const auto& l : out) std::fputs(l.c_str(), f);
      std::fclose(f);
    } else {
      std::fprintf(stderr, "cannot write %s\n", opt.digests.c_str());
    }
  }
  double worstThink = 0, worstCpu = 0, worstFrame = 0, thinkMs = 0;
  long worstWork = 0, thinkWork = 0;
  int thinking = 0, over[3] = {0, 0, 0}, overCpu = 0;
  bool ok = !childFailed;
  std::printf(
      "\n| pair | frames | no result | win %% | breaker wins %% | shots/frame | longest (shots) | longest (game s) "
      "| worst think frame ms (wall / CPU) |\n|---|---|---|---|---|---|---|---|---|\n");
  // Collected while the table is printed and written after it, so the rows of the table stay
  // together.
  std::ostringstream details;
  details << std::fixed << std::setprecision(1);
  for (size_t p = 0; p < pairs.size(); ++p) {
    const auto& rs = byPair[p];
    int played = 0, harderWins = 0, breakerWins = 0, unfinished = 0, shots = 0, longestShots = 0, longestRack = 0;
    double longestSeconds = 0;
    int visits[2] = {0, 0}, potVisits[2] = {0, 0}, shotsBy[2] = {0, 0}, potShots[2] = {0, 0};
    double pairThink = 0, pairCpu = 0;
    for (const auto& r : rs) {
      // Timing is taken before the finished test, so frames without a result still count here,
      // while wins, shots and visits come from finished ones only.
      pairThink = std::max(pairThink, r.worstThinkFrameMs);
      pairCpu = std::max(pairCpu, r.worstThinkCpuMs);
      worstThink = std::max(worstThink, r.worstThinkFrameMs);
      worstCpu = std::max(worstCpu, r.worstThinkCpuMs);
      worstFrame = std::max(worstFrame, r.worstFrameMs);
      worstWork = std::max(worstWork, r.worstWork);
      thinking += r.thinkingFrames;
      thinkMs += r.thinkMs;
      thinkWork += r.thinkWork;
      for (int k = 0; k < 3; ++k) over[k] += r.over[k];
      overCpu += r.overCpu;
      if (!r.finished) {
        ++unfinished;
        details << "  no result: " << levelName(pairs[p].easier) << '-' << levelName(pairs[p].harder) << " rack "
                << r.seed << " after " << r.shots << " shots\n";
        continue;
      }
      ++played;
      harderWins += r.harderWon;
      breakerWins += r.breakerWon;
      shots += r.shots;
      // Compared with the old maximum, so this has to stand before the next line updates it. Among
      // equals the first result to arrive is kept.
      if (r.shots > longestShots) longestRack = r.seed;
      longestShots = std::max(longestShots, r.shots);
      longestSeconds = std::max(longestSeconds, r.gameSeconds);
      for (int s = 0; s < 2; ++s) {
        visits[s] += r.visits[s];
        potVisits[s] += r.potVisits[s];
        shotsBy[s] += r.shotsBy[s];
        potShots[s] += r.potShots[s];
      }
    }
    const std::string e = levelName(pairs[p].easier), h = levelName(pairs[p].harder);
    const bool same = pairs[p].easier == pairs[p].harder;
    // Gives 0 when nothing was counted instead of dividing by zero; 87 of 200 gives 43.5.
    auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    char win[32] = "-";  // a level against itself: only the break tells the sides apart
    if (!same) std::snprintf(win, sizeof win, "%s %.1f", h.c_str(), pct(harderWins, played));
    std::printf("| %s v %s | %d | %d | %s | %.1f | %.1f | %d | %.0f | %.2f / %.2f |\n", h.c_str(), e.c_str(), played,
                unfinished, win, pct(breakerWins, played), played ? static_cast<double>(shots) / played : 0,
                longestShots, longestSeconds, pairThink, pairCpu);
    details << h << " against " << e << ": the longest frame is rack " << longestRack << " (frame "
            << longestRack - opt.firstSeed << " of the pair)\n";
    details << "  " << e << " pots in " << pct(potVisits[0], visits[0]) << "% of " << visits[0] << " visits ("
            << pct(potShots[0], shotsBy[0]) << "% of " << shotsBy[0] << " shots)\n";
    details << "  " << h << " pots in " << pct(potVisits[1], visits[1]) << "% of " << visits[1] << " visits ("
            << pct(potShots[1], shotsBy[1]) << "% of " << shotsBy[1] << " shots)\n";
    if (static_cast<int>(rs.size()) != opt.frames || unfinished > 0) ok = false;
  }
  std::printf("\n%s", details.str().c_str());
  std::printf(
      "worst frame while a bot thought: %.2f ms by the wall clock, %.2f ms of CPU (%ld planner units); worst "
      "frame of all: %.2f ms\n",
      worstThink, worstCpu, worstWork, worstFrame);
  // Milliseconds times 1000 over planner units gives microseconds a unit: 2 ms for 500 units is 4
  // us.
  std::printf(
      "%d frames with a bot thinking, %.3f ms on average (%.2f us a planner unit); longer than 4 ms: %d, 8 ms: %d, 16 "
      "ms: %d; over 4 ms of CPU: %d\n",
      thinking, thinking ? thinkMs / thinking : 0, thinkWork ? 1000 * thinkMs / static_cast<double>(thinkWork) : 0,
      over[0], over[1], over[2], overCpu);
  // Disagreements are only reported; they leave the exit status alone.
  if (opt.judge) {
    int judged = 0, differ = 0, frames = 0;
    for (const auto& results : byPair)
      for (const FrameResult& r : results) {
        ++frames;
        judged += r.judged;
        differ += r.judgeDiffers;
      }
    std::printf("shot judge: %d shots of %d frames judged again, %d differences from the table\n", judged, frames,
                differ);
  }
  std::printf("wall time %.1f s; load average %.2f at the end\n", wall, loadEnd);
  return ok ? 0 : 1;
}
