// rackline: the game. Windowed by default; --headless runs the same game with no window and
// no sound, frames advancing by a fixed step.
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "app/AppLifecycle.h"
#include "app/OnlineBot.h"
#include "platform/device/DataDir.h"
#include "platform/engine/Engine.h"
#include "platform/engine/sdl/BackendFactory.h"
#include "scenes/Scenes.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"
#include "table/FrameState.h"
#include "table/ShotReplay.h"
#include "table/TableBot.h"

namespace {
// The signal handler does no more than set this flag, because very little may be done inside one.
// The engine's pump reads it on a later frame.
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }
// Frame 1 is drawn before every object has updated once (the table lacks its aim guide).
constexpr uint64_t kScreenshotFrames = 2;
// Long enough for a record write on a slow network; a dead service must not hold the exit up.
constexpr std::chrono::milliseconds kExitWriteCap{3000};
// A lossy link can take seconds to resend a frame's last events; a link that has died no longer
// counts as delivering.
constexpr std::chrono::milliseconds kExitEventsCap{10000};
}  // namespace

// Reads the options, builds the engine and opens a scene, then runs one of three loops: the online
// bot, the offline bot frame or the ordinary game. Each loop ends by finishing service traffic and
// saving preferences. Past the option parsing, the result is 0 for success, 1 for a bot run
// without a good end or a picture that failed, and 2 for an unknown scene.
int main(int argc, char** argv) {
  CLI::App app{"Rackline: eight-ball pool"};
  bool headless = false;
  uint64_t frames = 0;
  std::string screenshot, size = "1280x720", dataDir, scene = "LoginSplash";
  bool botFrame = false;
  uint64_t shotFrame = 0;
  uint32_t seed = 0;
  int replayShot = 0, aimShot = 0;
  std::string levels, computer;
  bool replaySlow = false;
  app.add_flag("--headless", headless, "No window and no sound; frames advance by a fixed step");
  app.add_option("--frames", frames, "Run this many frames, then exit (0: until quit)");
  const std::string shotHelp =
      "Write a frame to this PNG file, then exit (1 if it cannot be written): the last of "
      "--frames, else frame " +
      std::to_string(kScreenshotFrames) + "; with --bot-frame, the result banner";
  app.add_option("--screenshot", screenshot, shotHelp);
  // Each side has two to five digits and no leading zero, so 10x10 passes and 0720x720 does not.
  // The sscanf further down relies on this to find both numbers.
  app.add_option("--size", size, "Window or offscreen size, WIDTHxHEIGHT")->check([](const std::string& v) {
    return std::regex_match(v, std::regex("[1-9][0-9]{1,4}x[1-9][0-9]{1,4}")) ? "" : "expected WIDTHxHEIGHT";
  });
  std::string windowAt;
  app.add_option("--window-at", windowAt, "The window's top-left corner on the screen, X,Y (default: centred)");
  app.add_option("--data-dir", dataDir, "Folder for preferences, credentials and captures");
  app.add_option("--scene", scene, "Scene to open first (GameScene opens an offline frame)");
  app.add_flag("--bot-frame", botFrame, "Bots play a whole offline frame; each shot and the result are printed");
  app.add_option("--screenshot-frame", shotFrame, "With --bot-frame: capture this frame instead of the result banner");
  app.add_option("--seed", seed, "Seed of the rack's random draw (0: a fresh one)");
  app.add_option("--computer", computer, "Play the computer at this level (easy, medium, hard)")
      ->check([](const std::string& v) { return rl::parseBotLevel(v) ? "" : "expected easy, medium or hard"; });
  // The text is split at the first comma and both halves must parse. The start-up code
  // dereferences the parsed levels without testing them again, so this check must stay as strict
  // as that use.
  app.add_option("--levels", levels, "With --bot-frame: the two bots' levels, player 1's first (e.g. easy,hard)")
      ->check([](const std::string& v) {
        auto comma = v.find(',');
        bool ok = comma != std::string::npos && rl::parseBotLevel(v.substr(0, comma)) &&
                  rl::parseBotLevel(v.substr(comma + 1));
        return ok ? "" : "expected two levels, as easy,hard";
      });
  app.add_option("--screenshot-aim", aimShot,
                 "With --bot-frame and --screenshot: capture player 2's Nth shot as its cue is drawn back");
  app.add_option("--replay-shot", replayShot, "With --bot-frame: watch shot N again once it has come to rest");
  app.add_flag("--replay-slow", replaySlow, "With --replay-shot: at half speed");
  bool onlineBot = false;
  int botTable = 1, rematches = 0;
  app.add_flag("--online-bot", onlineBot,
               "Sign in as a guest, meet an opponent on --table through the services daemon, let the bot play "
               "the frame, print each step and the result, and exit");
  app.add_option("--table", botTable, "With --online-bot: the table to play on (1 and up)");
  app.add_option("--rematches", rematches, "With --online-bot: rematches to ask for after the first frame");
  double pace = 0;
  app.add_option("--pace", pace,
                 "With --online-bot --headless: at most this many seconds of play per real second (0: as fast as "
                 "the network allows)");
  std::string picturesDir;
  app.add_option("--pictures", picturesDir,
                 "With --online-bot: write matchup.png, table.png (after the break) and winner.png to this folder "
                 "(with --friends also invitation.png, the invitation dialog; with --befriend-opponent smallmenu.png; "
                 "with --answer friendrequest.png)");
  bool friendsBot = false, watchFriends = false;
  std::vector<std::string> addFriends;
  std::string challenge, answer;
  app.add_flag("--friends", friendsBot,
               "With --online-bot: no random match; sign in, do the friends steps below, print each, and exit when "
               "they are done (or after the challenge's frame)");
  app.add_option("--add-friend", addFriends, "With --friends: add this account id as a friend (repeatable)");
  app.add_flag("--watch-friends", watchFriends,
               "With --friends: open the friends list and print \"presence ID STATUS\" for every status seen");
  app.add_option("--challenge", challenge,
                 "With --friends: once this friend is online, challenge it on --table and play the frame");
  std::string socialLogin;
  app.add_option("--social-login", socialLogin,
                 "With --online-bot: sign in as this social-network user (ID:PASSWORD) through the network's "
                 "log-in screen instead of as a guest (with --watch-friends and --pictures also friends.png, the "
                 "friends screen)");
  bool befriend = false;
  app.add_flag("--befriend-opponent", befriend,
               "With --online-bot: at the table, ask the opponent to be friends with the small menu's control");
  app.add_option("--answer", answer,
                 "With --online-bot: answer challenges (with --friends) and the opponent's friend request at the "
                 "table (accept or reject)")
      ->check(CLI::IsMember({"accept", "reject"}));
  // The macro returns from main for a bad option or a help request, so nothing below runs and no
  // preference is touched.
  CLI11_PARSE(app, argc, argv);
  // A picture without a frame count becomes a two-frame run. A bot frame is left out because there
  // a count would be the cap on the whole game.
  if (!botFrame && frames == 0 && !screenshot.empty()) frames = kScreenshotFrames;

  // This comes before the preferences are first read below, so that they are looked for in the
  // chosen folder.
  if (!dataDir.empty()) rl::DataDir::setOverride(dataDir);
  rl::engine::BackendOptions opts;
  opts.headless = headless;
  std::sscanf(size.c_str(), "%dx%d", &opts.width, &opts.height);
  if (!windowAt.empty()) std::sscanf(windowAt.c_str(), "%d,%d", &opts.left, &opts.top);
  std::string note;
  auto backend = rl::engine::makeBackend(opts, &note);
  // The Ctrl-C hint is added only for a run without a frame count, since a counted run ends by
  // itself.
  if (!note.empty())
    spdlog::warn("{}{}", note, frames == 0 ? " (Ctrl-C to stop)" : "");
  else if (headless)
    spdlog::info("running headless");

  // The player and the match set-up outlive every scene; the engine only lends them out.
  rl::GameSession session;
  // Locals are destroyed in reverse order, so the engine goes before the session and the backend
  // it refers to. Keep it declared after both.
  rl::engine::Engine engine(*backend);
  engine.services().bind(session);
  session.log = [](std::string_view line) { rl::accounts::log(line); };
  rl::scenes::defineScenes(engine);
  // The scenes must be defined before this test. It looks at the name as given, so an unknown
  // --scene stops the program even when a bot option would replace it below.
  if (!engine.hasScene(scene)) {
    spdlog::error("no scene named {}", scene);
    return 2;
  }
  // These settings are shared with the table scene, so the seed, levels and bot switches are
  // filled in before any scene is opened.
  auto& table = rl::scenes::tableSettings();
  table.table.rackSeed = seed != 0 ? seed : std::random_device{}();
  if (!levels.empty()) {
    auto comma = levels.find(',');
    table.botLevels = {*rl::parseBotLevel(levels.substr(0, comma)), *rl::parseBotLevel(levels.substr(comma + 1))};
  }
  if (botFrame) {
    table.bots = true;
    table.botReport = [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      // Output to a pipe is held back in blocks; flushing after each line lets a reader follow the
      // shots as they happen.
      std::fflush(stdout);
    };
    scene = "GameScene";
  }
  rl::OnlineBot* online = nullptr;
  if (onlineBot) {
    auto& prefs = rl::accounts::preferences();
    // The guest kind is stored before the login scene opens, because StartScriptController shows
    // the splash only when a kind is present. A kind already stored is kept, and a social log-in
    // stores nothing here so that the log-in screen can be used.
    if (socialLogin.empty() && prefs.getString(rl::PrefKeys::LoggedType).empty()) {
      prefs.setString(rl::PrefKeys::LoggedType, rl::PrefValues::Guest);
      (void)prefs.save();
    }
    table.bots = true;
    table.botReport = [](const std::string& line) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    };
    rl::engine::GameObject* driver = engine.createObject("OnlineBot");
    online = driver->addComponent<rl::OnlineBot>();
    online->table = botTable;
    online->rematches = rematches;
    online->friendsMode = friendsBot;
    online->addFriends = addFriends;
    online->watchFriends = watchFriends;
    online->challenge = challenge;
    online->answer = answer;
    online->befriendOpponent = befriend;
    online->socialLogin = socialLogin;
    // The online bot and the table bot share one output, so their lines come out in the order the
    // events happen.
    online->report = table.botReport;
    if (!picturesDir.empty()) {
      std::error_code made;
      // The error-code form does not throw: a folder that cannot be made gives a warning and the
      // game is still played. A folder that already exists is no error.
      std::filesystem::create_directories(picturesDir, made);
      if (made) spdlog::warn("--pictures {}: {}", picturesDir, made.message());
    }
    // Without a folder, capture stays empty, which OnlineBot takes as no pictures. With one, the
    // name "table" is written to table.png inside it.
    if (!picturesDir.empty())
      online->capture = [&engine, picturesDir](const std::string& name) {
        engine.captureScreenshot(picturesDir + "/" + name + ".png");
      };
    // The bot has to live through the login, menu, table and result scenes, and the loop below
    // reads its done flag through a plain pointer after every frame.
    engine.dontDestroyOnLoad(driver);
    scene = "LoginSplash";
  }
  // A computer level wins over any scene name. GameScene is not loaded directly but through
  // startOfflineFrame.
  if (!computer.empty())
    rl::scenes::startComputerFrame(engine, *rl::parseBotLevel(computer));
  else if (scene == "GameScene")
    rl::scenes::startOfflineFrame(engine);
  else
    engine.loadScene(scene);
  rl::engine::GameObject* lifecycle = engine.createObject("AppLifecycle");
  lifecycle->addComponent<rl::AppLifecycle>();
  engine.dontDestroyOnLoad(lifecycle);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // The signal becomes an ordinary quit request here, so the loops end normally and the closing
  // writes below still run.
  engine.addPump([&engine] {
    if (g_stop) engine.requestQuit();
  });
  if (online) {
    // Paced by the network: a short sleep per frame keeps the wait for the other device from spinning.
    const uint64_t cap = frames > 0 ? frames : 60ull * 60 * 60;
    // Pacing is measured from one fixed start, so small delays do not add up. With --pace 2, after
    // 10 seconds of play the loop waits until 5 real seconds have passed; if that moment is
    // already gone it does not wait.
    const auto began = std::chrono::steady_clock::now();
    const double playedAtStart = engine.time();
    // Without --frames the cap is 60 * 60 * 60 = 216000 frames, which stops a run whose opponent
    // never turns up.
    for (uint64_t n = 0; n < cap && !engine.quitRequested() && !online->done; ++n) {
      engine.frame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      // A paced bot sends its stream about as often as a device would, not many times faster.
      if (pace > 0)
        std::this_thread::sleep_until(began +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>((engine.time() - playedAtStart) / pace)));
    }
    if (!screenshot.empty()) {
      // The picture is asked for first and taken by the frame that follows, so the extra frame is
      // needed.
      engine.captureScreenshot(screenshot);
      engine.frame();
    }
    // Traffic is finished before the save, so a preference changed while waiting is written too.
    rl::finishServiceTraffic(engine, kExitWriteCap, kExitEventsCap);
    rl::AppLifecycle::savePending();
    if (!online->done) std::printf("no result within %llu frames\n", static_cast<unsigned long long>(cap));
    // Reaching the cap or being interrupted leaves done false and gives 1, as does a bot that
    // stopped with failed set.
    return online->done && !online->failed ? 0 : 1;
  }
  if (botFrame) {
    // Until the banner has shown the result and the table has closed, or the frame cap.
    const uint64_t cap = frames > 0 ? frames : 60ull * 60 * 30;
    bool result = false;
    int untilCapture = -1;  // the banner is captured once it has scaled in
    bool replayed = false, aimCaptured = false;
    int aims = 0;
    bool holding = false;
    for (uint64_t n = 0; n < cap && !engine.quitRequested(); ++n) {
      // Frames are counted from 1 for the user and from 0 here, so --screenshot-frame 5 is taken
      // when n is 4. Without that option the banner countdown decides, unless an aim picture was
      // asked for.
      bool captureNow = shotFrame > 0 ? n + 1 == shotFrame : aimShot == 0 && untilCapture == 0;
      // Until the aim picture is taken, this block replaces the choice made above.
      if (aimShot > 0 && !aimCaptured) {
        auto* botObj = engine.find("Bot");
        auto* bot = botObj ? botObj->getComponent<rl::TableBot>() : nullptr;
        const bool held = bot && rl::frameOf(session).offlinePlayerTurn == 2 && bot->holdingFor() >= 0;
        // Only the start of a hold is counted, so one lasting many frames is a single shot. With
        // --screenshot-aim 2 the second hold of player 2 matches.
        if (held && !holding) ++aims;
        holding = held;
        // Late in the hold, with the cue drawn back.
        captureNow = held && aims == aimShot && bot->holdingFor() >= bot->thinkSeconds - 0.1f;
        aimCaptured = captureNow;
      }
      if (captureNow && !screenshot.empty()) engine.captureScreenshot(screenshot);
      engine.frame();
      if (replayShot > 0 && !replayed) {
        auto* botObj = engine.find("Bot");
        auto* replayObj = engine.find("ShotReplay");
        auto* bot = botObj ? botObj->getComponent<rl::TableBot>() : nullptr;
        auto* replay = replayObj ? replayObj->getComponent<rl::ShotReplay>() : nullptr;
        // The count must equal the wanted shot, so the replay starts only while that shot is still
        // the latest one played.
        if (bot && replay && bot->shotsPlayed() == replayShot && replay->canWatch()) {
          replay->watch(replaySlow ? 0.5f : 1.0f);
          replayed = true;
          // With n at 99 the hundredth frame has just run, so the replay is first seen in frame
          // 101, which is n + 2.
          std::printf("replay of shot %d from frame %llu\n", replayShot, static_cast<unsigned long long>(n + 2));
        }
      }
      // The countdown runs before the banner test sets it to 40, so the next pass starts at 40 and
      // the 41st at 0, where the picture is taken. It then drops to -1 and stays there.
      if (untilCapture >= 0) --untilCapture;
      auto* cc = rl::sceneRef<rl::CueController>().get();
      // The controller is looked up afresh each frame, as it may be gone once the scene changes.
      // The first sight of the banner is remembered, so the countdown starts once.
      if (cc && cc->resultShown && !result) {
        result = true;
        untilCapture = 40;
      }
      // Leaving the table ends the loop only after a result has been seen.
      if (result && engine.activeScene().name() != "GameScene") break;
    }
    rl::finishServiceTraffic(engine, kExitWriteCap, kExitEventsCap);
    rl::AppLifecycle::savePending();
    if (!result) std::printf("no result within %llu frames\n", static_cast<unsigned long long>(cap));
    return result ? 0 : 1;
  }
  bool captured = true;
  if (frames > 0) {
    // With --frames 10, nine frames run here and the tenth is drawn below with the picture asked
    // for, so the last frame is the one captured.
    if (frames > 1) engine.run(frames - 1);  // run(0) would never return
    if (!screenshot.empty()) engine.captureScreenshot(screenshot);
    engine.frame();
    // A failed picture changes the exit code in this branch only; with no picture asked for, the
    // run counts as good.
    captured = screenshot.empty() || engine.lastCaptureOk();
  } else {
    engine.run();
  }
  rl::finishServiceTraffic(engine, kExitWriteCap, kExitEventsCap);
  rl::AppLifecycle::savePending();
  spdlog::info("stopped after {} frames", engine.frameCount());
  return captured ? 0 : 1;
}
