// The rackline-server binary itself: its help, a SIGTERM that loses no acknowledged write,
// other processes reading its SQLite file while it runs, and SIGKILLs mid-frame that lose no coin.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "TestDaemon.h"
#include "support/TempFolder.h"

namespace {

using nlohmann::json;

// Runs a binary as a child process with its stdout and stderr joined in one pipe, and the tests
// below drive the daemon through it. A typical test writes a settings file into a temporary
// folder, starts a Process, reads the chosen port from the "listening" line with waitFor, and
// talks HTTP or the room protocol to it. It then signals the child and collects it with exitCode
// before a second Process opens the same folder. What was acknowledged to the client is compared
// with what the next daemon answers, or with the rows in its store. Output gathers in log only
// while waitFor or readAll is running.
struct Process {
  pid_t pid = 0;
  int out = -1;
  std::string log;
  explicit Process(const std::vector<std::string>& args, const std::string& binary = RACKLINE_SERVER_BINARY) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      // Reached only when execv fails. _exit ends the forked copy without running the test
      // program's exit handlers, and the parent sees 127 as the exit code.
      _exit(127);
    }
    // The parent must drop its copy of the write end. While it held one, read would not report the
    // end of the stream after the child exits, and readAll would hang.
    close(fds[1]);
    out = fds[0];
  }
  ~Process() {
    // A pid of 0 means exitCode has already reaped the child, and -1 means fork failed. Passing
    // either to kill would signal a whole group of processes instead of one child.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  // Reads output until `re` matches (or the stream ends) and returns the match.
  std::smatch waitFor(const std::regex& re) {
    // The match holds iterators into log, so it is usable only until log next changes and while
    // this Process lives. Callers copy out what they need first. The search is run again over the
    // whole log after each read, so a line split between two reads is still found.
    std::smatch m;
    char buf[512];
    while (!std::regex_search(log, m, re)) {
      ssize_t n = read(out, buf, sizeof buf);
      // Ends on end of stream or a read error. The last search failed, so the caller gets an empty
      // match and can tell that the child stopped before printing the line.
      if (n <= 0) break;
      log.append(buf, static_cast<std::size_t>(n));
    }
    return m;
  }
  // Blocks until the write end is closed everywhere, so it suits commands that finish by
  // themselves. On a running daemon it would wait until that daemon ends.
  void readAll() {
    char buf[512];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) log.append(buf, static_cast<std::size_t>(n));
  }
  // Waits for the child to end but sends no signal itself, so a daemon has to be signalled first.
  // A child killed by a signal gives -1, which keeps it apart from a normal exit with 0. Clearing
  // pid stops the destructor from signalling a number the system may have given to another
  // process.
  int exitCode() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(DaemonProcess, HelpNamesTheSettingsAndCommands) {
  Process p({"--help"});
  p.readAll();
  EXPECT_EQ(p.exitCode(), 0);
  for (const char* word : {"--settings", "add-social-user", "outbox"})
    EXPECT_NE(p.log.find(word), std::string::npos) << word;
}

// Probes a port bound the way the daemon binds it: HTTP with SO_REUSEADDR (so a TIME_WAIT from an
// earlier run does not count, a daemon listening there does), ENet's UDP ports exclusively.
bool portFree(int type, std::uint16_t port) {
  int fd = ::socket(AF_INET, type, 0);
  int yes = 1;
  if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Only whether the bind succeeds matters. The socket is closed right after, so the daemon can
  // take the port itself.
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return free;
}

TEST(DaemonProcess, StartsWithNoSettingsAtAll) {
  // The defaults bind fixed ports; another program holding one is not this daemon's fault.
  bool free = portFree(SOCK_STREAM, 7350) && portFree(SOCK_DGRAM, 7351) && portFree(SOCK_DGRAM, 7352);
  // Covers the seven UDP ports 7360 to 7366. The && skips further probes once one port is found
  // taken.
  for (int port = 7360; port < 7367; ++port) free = free && portFree(SOCK_DGRAM, port);
  if (!free) GTEST_SKIP() << "a default port is taken on this machine";
  rl::testing::TempFolder folder;
  const std::filesystem::path& home = folder.path();
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  // The child inherits the environment as it stands at the fork, so the variable can be unset
  // right after this line without the daemon losing it.
  Process p({});
  ::unsetenv("XDG_DATA_HOME");
  auto m = p.waitFor(std::regex("listening: http 7350 room 7351 chat 7352"));
  ASSERT_FALSE(m.empty()) << p.log;
  httplib::Client c("127.0.0.1", 7350);
  auto r = c.Get("/config");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  kill(p.pid, SIGTERM);
  // Waiting for the exit first means the two files are looked for after the daemon has finished
  // with its folder.
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(std::filesystem::exists(home / "rackline-server" / "secret.key"));
  EXPECT_TRUE(std::filesystem::exists(home / "rackline-server" / "rackline.db"));
}

TEST(DaemonProcess, SigtermStopsCleanlyAndKeepsAcknowledgedWrites) {
  rl::testing::TempFolder folder;
  const std::filesystem::path& dir = folder.path();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a daemon reads it. Port 0 lets the system pick free ports, so the tests find the
  // real one in the log.
  std::ofstream(dir / "settings.json") << json{{"http_port", 0},          {"room_port", 0},
                                               {"chat_port", 0},          {"room_more_ports", 0},
                                               {"chat_more_ports", 0},    {"data_dir", dir.string()},
                                               {"password_ops_limit", 1}, {"password_mem_limit", 65536}}
                                              .dump();
  std::regex listening("listening: http (\\d+)");
  std::string ticket, account;
  {
    // Lives in an inner block, so this daemon is gone before the second one opens the same data
    // folder. The ticket and account id are declared outside because they are used again after the
    // restart.
    Process p({"--settings", (dir / "settings.json").string()});
    auto m = p.waitFor(listening);
    ASSERT_FALSE(m.empty()) << p.log;
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    auto in =
        c.Post("/account/login/custom", R"({"customId": "process-test", "createAccount": true})", "application/json");
    ASSERT_TRUE(in && in->status == 200);
    ticket = json::parse(in->body)["sessionTicket"];
    account = json::parse(in->body)["accountId"];
    // Many writes, the signal right behind the last acknowledgement.
    for (int i = 1; i <= 50; ++i) {
      // Each post waits for its answer before the next is sent, so all 50 writes are acknowledged
      // when the signal goes out. The score counts up to 50, so reading back 49 would show that
      // just the last write was lost.
      auto r = c.Post("/account/data/update", {{"Authorization", "Bearer " + ticket}},
                      json{{"data", {{"Score", std::to_string(i)}}}}.dump(), "application/json");
      ASSERT_TRUE(r && r->status == 200);
    }
    kill(p.pid, SIGTERM);
    // Reads up to the stop message, so the log searched below for the custom id covers the
    // sign-in, the writes and the shutdown.
    p.waitFor(std::regex("stopped"));
    EXPECT_EQ(p.exitCode(), 0) << p.log;
    EXPECT_EQ(p.log.find("process-test"), std::string::npos) << "the custom id is a credential";
  }
  Process p({"--settings", (dir / "settings.json").string()});
  auto m = p.waitFor(listening);
  ASSERT_FALSE(m.empty()) << p.log;
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  // Uses the ticket issued by the first process. The second can accept it only if it works with
  // the same secret.
  auto r = c.Post("/account/data/get", {{"Authorization", "Bearer " + ticket}}, "{}", "application/json");
  ASSERT_TRUE(r && r->status == 200) << "the secret survived the restart too";
  EXPECT_EQ(json::parse(r->body)["data"]["Score"]["value"], "50");

  // The operator's commands work beside the running daemon.
  c.Post("/account/register", R"({"email": "ops@b.co", "password": "secret1"})", "application/json");
  ASSERT_EQ(c.Post("/account/recovery", R"({"email": "ops@b.co"})", "application/json")->status, 200);
  // The command runs as a second process on the same settings while the daemon is up, and must
  // find the recovery mail the daemon has just queued.
  Process outbox({"--settings", (dir / "settings.json").string(), "outbox"});
  outbox.readAll();
  EXPECT_EQ(outbox.exitCode(), 0);
  EXPECT_NE(outbox.log.find("To: ops@b.co"), std::string::npos) << outbox.log;
  Process add(
      {"--settings", (dir / "settings.json").string(), "add-social-user", "--id", "77", "--name", "Ops Person"});
  add.readAll();
  EXPECT_EQ(add.exitCode(), 0) << add.log;
  auto login = c.Post("/social/login", R"({"userId": "77"})", "application/json");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200) << "picked up without a restart";

  // An operator's grant is a ledger entry, applied once per request id (on the guest's 100).
  const std::vector<std::string> grant{"--settings",  (dir / "settings.json").string(),
                                       "grant-coins", "--account",
                                       account,       "--amount",
                                       "25",          "--request-id",
                                       "ops-1"};
  // The same command is run twice with the request id "ops-1". The first run takes the balance
  // from 100 to 125. The second must say "already granted" and still report 125, where a repeated
  // grant would have given 150.
  for (const char* said : {"granted: 25 coins, balance 125", "already granted: 25 coins, balance 125"}) {
    Process g(grant);
    g.readAll();
    EXPECT_EQ(g.exitCode(), 0) << g.log;
    EXPECT_NE(g.log.find(said), std::string::npos) << g.log;
  }
  // The balance is 125, so taking 126 is one coin too many. The command must fail with exit code 1
  // and leave the 125 untouched, which the balance request below confirms.
  Process take(
      {"--settings", (dir / "settings.json").string(), "grant-coins", "--account", account, "--amount", "-126"});
  take.readAll();
  EXPECT_EQ(take.exitCode(), 1);
  EXPECT_NE(take.log.find("NotEnoughCoins"), std::string::npos) << take.log;
  auto coins = c.Post("/account/coins/balance", {{"Authorization", "Bearer " + ticket}}, "{}", "application/json");
  ASSERT_TRUE(coins);
  EXPECT_EQ(json::parse(coins->body)["balance"], 125);
}

// A backup, the sqlite3 shell or an integrity check opening the live file once took itself for
// its only user (the daemon had dropped its own locks by closing a descriptor of the file) and
// deleted the WAL under the daemon: every write acknowledged after it was lost at a crash.
TEST(DaemonProcess, OtherProcessesReadingTheLiveStoreLoseNoAcknowledgedWrite) {
  const std::filesystem::path shell = "/usr/bin/sqlite3";  // Debian's sqlite3, from scripts/setup.sh
  ASSERT_TRUE(std::filesystem::exists(shell)) << "run scripts/setup.sh";
  rl::testing::TempFolder folder;
  const std::filesystem::path& dir = folder.path();
  const auto db = dir / "rackline.db";
  std::ofstream(dir / "settings.json") << json{{"http_port", 0},       {"room_port", 0},
                                               {"chat_port", 0},       {"room_more_ports", 0},
                                               {"chat_more_ports", 0}, {"data_dir", dir.string()}}
                                              .dump();
  std::regex listening("listening: http (\\d+)");
  std::vector<std::pair<std::string, std::string>> written;  // ticket, the Coins it was acknowledged with
  // Acknowledged writes: a guest sign-in that makes an account, then a record write of its own.
  auto writeSome = [&](httplib::Client& c, const std::string& tag) {
    for (int i = 0; i < 10; ++i) {
      std::string id = tag + "-" + std::to_string(i);
      // Each tag and index make a new custom id, such as "readers-before-0", so each pass through
      // the loop creates an account of its own.
      auto in = c.Post("/account/login/custom", json{{"customId", "readers-" + id}, {"createAccount", true}}.dump(),
                       "application/json");
      ASSERT_TRUE(in && in->status == 200);
      std::string ticket = json::parse(in->body)["sessionTicket"];
      auto r = c.Post("/account/data/update", {{"Authorization", "Bearer " + ticket}},
                      json{{"data", {{"Score", id}}}}.dump(), "application/json");
      ASSERT_TRUE(r && r->status == 200);
      // Recorded only after both answers came back with 200, so the list holds nothing but
      // acknowledged writes. The score is the id itself, for example "after-shell-3", so a lost
      // record names the round it was written in.
      written.emplace_back(ticket, id);
    }
  };
  {
    Process p({"--settings", (dir / "settings.json").string()});
    auto m = p.waitFor(listening);
    ASSERT_FALSE(m.empty()) << p.log;
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    writeSome(c, "before");

    // Runs the sqlite3 shell instead of the daemon's binary. It opens and closes the live database
    // while the daemon has it open, and the writes that follow test whether that close disturbed
    // the daemon.
    Process check({db.string(), "PRAGMA integrity_check"}, shell.string());
    check.readAll();
    EXPECT_EQ(check.exitCode(), 0);
    // The pipe carries stderr as well, so a warning printed next to the "ok" would fail this
    // comparison too.
    EXPECT_EQ(check.log, "ok\n");
    writeSome(c, "after-shell");

    // The backup API, from this process.
    sqlite3 *src = nullptr, *dst = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &src, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_open((dir / "backup.db").c_str(), &dst), SQLITE_OK);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    ASSERT_NE(b, nullptr);
    // A page count of -1 copies the whole database in one step, so success is SQLITE_DONE and not
    // SQLITE_OK.
    EXPECT_EQ(sqlite3_backup_step(b, -1), SQLITE_DONE);
    // The backup has to be finished before the connections are closed, because sqlite3_close
    // refuses a connection that still has a backup running on it.
    EXPECT_EQ(sqlite3_backup_finish(b), SQLITE_OK);
    sqlite3_close(dst);
    // Closing the source connection is the step under test. SQLite's last connection to a database
    // cleans up the WAL, and this one must notice that the daemon is still there.
    sqlite3_close(src);
    writeSome(c, "after-backup");
    // Three rounds of ten. An ASSERT inside writeSome only leaves the lambda, so this count is
    // what stops the test when a round was cut short.
    ASSERT_EQ(written.size(), 30u);

    // SIGKILL leaves the daemon no chance to checkpoint or close, so the next start has only what
    // had already reached the files.
    kill(p.pid, SIGKILL);
    // Reaps the killed daemon, so it is gone before its successor opens the store.
    p.exitCode();
  }
  Process p({"--settings", (dir / "settings.json").string()});
  auto m = p.waitFor(listening);
  ASSERT_FALSE(m.empty()) << p.log;
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  std::vector<std::string> lost;
  for (const auto& [ticket, coins] : written) {
    auto r = c.Post("/account/data/get", {{"Authorization", "Bearer " + ticket}}, "{}", "application/json");
    // No answer, a refused ticket and a different value all count as lost, since in each case the
    // acknowledged write cannot be read back.
    if (!r || r->status != 200 || json::parse(r->body)["data"]["Score"]["value"] != coins) lost.push_back(coins);
  }
  // gtest evaluates the streamed message only when the check fails, so lost.front() is not called
  // on an empty list.
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << written.size() << " lost, the first " << lost.front();
}

// The seed holds the stand-in's passwords: it was once left readable by everyone, in clear.
TEST(DaemonProcess, AddSocialUserKeepsTheSeedPrivateAndItsPasswordsHashed) {
  rl::testing::TempFolder folder;
  const std::filesystem::path& dir = folder.path();
  std::ofstream(dir / "settings.json") << json{
      {"data_dir", dir.string()},
      {"social_seed", "seed/social.json"},
      {"password_ops_limit", 1},
      {"password_mem_limit", 65536}}.dump();
  // The seed is configured as a relative path and is expected under this folder, with its parent
  // directory created by the command.
  const auto seed = dir / "seed" / "social.json";
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    // Keeps only the nine permission bits. A path that cannot be read gives 0, which matches
    // neither 0700 nor 0600, so a missing file fails the check as well.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  auto add = [&](const std::string& id, const std::string& password) {
    Process p({"--settings", (dir / "settings.json").string(), "add-social-user", "--id", id, "--name", "N " + id,
               "--password", password});
    p.readAll();
    EXPECT_EQ(p.exitCode(), 0) << p.log;
  };
  add("501", "first-secret");
  EXPECT_EQ(mode(dir / "seed"), 0700u);
  EXPECT_EQ(mode(seed), 0600u);
  ::chmod(seed.c_str(), 0644);
  // The file was loosened to 0644 just before. The second add must therefore set the mode itself,
  // as keeping the mode of the existing file would leave it readable by others.
  add("502", "second-secret");
  EXPECT_EQ(mode(seed), 0600u) << "rewritten owner-only";

  std::ifstream in(seed);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* secret : {"first-secret", "second-secret"}) EXPECT_EQ(text.find(secret), std::string::npos);
  auto users = json::parse(text)["users"];
  // Two entries show that the second add kept the first user when it rewrote the file.
  ASSERT_EQ(users.size(), 2u);
  // sodium_init returns 0 the first time, 1 when it has already run and -1 on failure, so anything
  // from 0 up is good.
  ASSERT_GE(sodium_init(), 0);
  // The numbers are positions in the users array, which follow the order of the two add calls.
  for (const auto& [user, password] : {std::pair{0, "first-secret"}, std::pair{1, "second-secret"}}) {
    std::string hash = users[user]["password"];
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    // The hash string carries its own salt and cost parameters, so the password is all that is
    // needed to verify it. This shows that the stored hash belongs to this user's password and not
    // just that the format is right.
    EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), password, std::strlen(password)), 0);
  }
}

TEST(DaemonProcess, RemoteSettingsFollowTheSettingsFileWithoutARestart) {
  rl::testing::TempFolder folder;
  const std::filesystem::path& dir = folder.path();
  const auto file = dir / "settings.json";
  // Rewrites the whole settings file with the same ports and folder each time, so between two
  // calls only remote_config differs.
  auto write = [&](const json& remote) {
    std::ofstream(file) << json{{"http_port", 0},         {"room_port", 0},       {"chat_port", 0},
                                {"room_more_ports", 0},   {"chat_more_ports", 0}, {"data_dir", dir.string()},
                                {"remote_config", remote}}
                               .dump();
  };
  auto coins = [](int n) { return json{{"Android", {{"IsOpen", true}, {"Number", n}}}}; };
  write({{"FreeCoin", coins(300)}, {"VersionUpdate", "{}"}});
  Process p({"--settings", file.string()});
  // Each wait looks only at the log written since the previous one.
  auto next = [&](const std::string& pattern) {
    auto m = p.waitFor(std::regex(pattern));
    // Without a match the pattern and the remaining log are returned as text, so the caller's
    // comparison fails and prints them.
    if (m.empty()) return std::string("no line matching: " + pattern + "\n" + p.log);
    std::string line = m.str(0);
    // The line is copied first because the match points into the log being cut here. Everything up
    // to the end of the match goes, so a later wait for the same pattern cannot be satisfied by an
    // old line.
    p.log.erase(0, static_cast<std::size_t>(m.position(0) + m.length(0)));
    return line;
  };
  std::smatch port = p.waitFor(std::regex("listening: http (\\d+)"));
  ASSERT_FALSE(port.empty()) << p.log;
  httplib::Client c("127.0.0.1", std::stoi(port[1]));
  auto served = [&]() -> json {
    auto r = c.Get("/config");
    if (!r || r->status != 200) return {};
    return json::parse(r->body)["entries"];
  };
  // An entry is served as a string that itself holds JSON, which is why the value is parsed a
  // second time.
  auto number = [&] { return json::parse(served()["FreeCoin"].get<std::string>())["Android"]["Number"]; };
  EXPECT_EQ(number(), 300);
  // Drops the startup output before the first wait. It comes after the port was read, because that
  // match points into the log as well.
  p.log.clear();

  // The file has not been touched since the start, so the signal must trigger a reload that finds
  // no difference.
  kill(p.pid, SIGHUP);
  EXPECT_EQ(next("remote settings reloaded \\(SIGHUP\\): [^\\n]*"),
            "remote settings reloaded (SIGHUP): nothing changed");

  // No signal is sent this time, so the daemon has to notice the change by itself. FreeCoin goes
  // from 300 to 500, RecommendGame is new and VersionUpdate is left out, which gives one entry of
  // each kind in the log line.
  write({{"FreeCoin", coins(500)}, {"RecommendGame", {{"Android", {{"IsOpen", true}, {"GameData", json::array()}}}}}});
  EXPECT_EQ(
      next("remote settings reloaded \\(settings file changed\\): [^\\n]*"),
      "remote settings reloaded (settings file changed): changed FreeCoin; added RecommendGame; removed VersionUpdate");
  EXPECT_EQ(number(), 500);
  EXPECT_TRUE(served().contains("RecommendGame"));

  // A broken file is refused whole: what was served stays.
  std::ofstream(file) << R"({"remote_config": {"FreeCoin": )";
  // The file was cut off in the middle of its JSON. Waiting for the refusal first ensures that the
  // 500 read below is served after the daemon has seen the broken file.
  EXPECT_NE(next("remote settings not reloaded[^\\n]*").find("serving them as before"), std::string::npos);
  EXPECT_EQ(number(), 500);

  write({{"FreeCoin", coins(700)}});
  kill(p.pid, SIGHUP);
  // The changed file and the signal can each cause the reload, and either may come first, so the
  // pattern accepts any reason between the parentheses.
  EXPECT_NE(next("remote settings reloaded \\([^)]*\\): [^\\n]*").find("changed FreeCoin"), std::string::npos);
  EXPECT_EQ(number(), 700);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace

namespace {
// A failed request is recorded as a test failure but yields an empty object, so callers that read
// fields with a default go on without an exception. The ticket is optional because signing in
// happens before there is one.
json postJson(httplib::Client& c, const std::string& path, const json& body, const std::string& ticket = "") {
  httplib::Headers h;
  if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
  auto r = c.Post(path, h, body.dump(), "application/json");
  EXPECT_TRUE(r && r->status == 200) << path << (r ? " " + r->body : std::string(" no answer"));
  return r && r->status == 200 ? json::parse(r->body) : json::object();
}
}  // namespace

// The daemon is killed with both stakes of a frame in escrow: the next start gives each back once
// the grace has passed, so no coin vanishes with the process.
TEST(DaemonProcess, StakesOfAFrameWhoseDaemonWasKilledComeBackAfterTheGrace) {
  using rl::wire::RoomMessage;
  using rl::wire::RoomOp;
  namespace ev = rl::wire::room_event;
  rl::testing::TempFolder folder;
  const std::filesystem::path& dir = folder.path();
  std::ofstream(dir / "settings.json") << json{
      {"http_port", 0},
      {"room_port", 0},
      {"chat_port", 0},
      {"room_more_ports", 0},
      {"chat_more_ports", 0},
      {"room_hosts", 1},
      {"ledger_escrow_grace_seconds", 1},
      {"data_dir", dir.string()}}.dump();
  const std::regex listening("listening: http (\\d+) room (\\d+)");
  std::vector<std::string> tickets;
  {
    Process p({"--settings", (dir / "settings.json").string()});
    auto m = p.waitFor(listening);
    ASSERT_FALSE(m.empty()) << p.log;
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    const auto roomPort = static_cast<std::uint16_t>(std::stoi(m[2]));
    std::vector<std::unique_ptr<rl::test::RoomConn>> seats;
    for (const char* who : {"killed-a", "killed-b"}) {
      // The order matters: the sign-in gives the ticket, the ticket buys a room token, and the
      // token authenticates the room connection, which must answer with the same account id.
      json in = postJson(c, "/account/login/custom", {{"customId", who}, {"createAccount", true}});
      tickets.push_back(in.value("sessionTicket", ""));
      json token = postJson(c, "/account/room-token", {{"appId", "app"}}, tickets.back());
      seats.push_back(std::make_unique<rl::test::RoomConn>(roomPort));
      ASSERT_EQ(seats.back()->auth(in.value("accountId", ""), token.value("token", "")), in.value("accountId", ""));
    }
    RoomMessage create;
    create.op = RoomOp::CreateRoom;
    create.name = "killed-frame";
    create.maxPlayers = 2;
    create.properties = {{rl::wire::kTableProperty, rl::wire::Value(std::int32_t(1))}};
    seats[0]->send(create);
    // The room must exist before the second player asks to join it by name, so the creator's
    // confirmation is awaited first.
    ASSERT_TRUE(seats[0]->waitOp(RoomOp::JoinedRoom));
    RoomMessage join;
    join.op = RoomOp::JoinRoom;
    join.name = "killed-frame";
    seats[1]->send(join);
    ASSERT_TRUE(seats[1]->waitOp(RoomOp::JoinedRoom));
    for (auto& s : seats) {
      RoomMessage ready;
      ready.op = RoomOp::RaiseEvent;
      ready.code = ev::kReady;
      ready.value = std::int32_t{1};
      s->send(ready);
    }
    // Waiting for this event makes sure the stakes are in escrow before the kill. Other messages
    // that arrive on the connection do not satisfy the predicate.
    ASSERT_TRUE(seats[0]->waitFor([](const std::vector<std::uint8_t>& v) {
      auto e = rl::wire::decodeRoom(v.data(), v.size());
      return e && e->op == RoomOp::Event && e->code == ev::kStakeTaken;
    }));
    // Each guest starts with 100 coins and has staked 50, so 50 is left in each balance while 100
    // sit in escrow.
    for (const auto& t : tickets) EXPECT_EQ(postJson(c, "/account/coins/balance", json::object(), t)["balance"], 50);
    kill(p.pid, SIGKILL);
    p.exitCode();
  }
  Process p({"--settings", (dir / "settings.json").string()});
  auto m = p.waitFor(listening);
  ASSERT_FALSE(m.empty()) << p.log;
  httplib::Client c("127.0.0.1", std::stoi(m[1]));
  // Bounded: the grace is a second and the sweep runs every quarter of it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto total = [&] {
    long long sum = 0;
    for (const auto& t : tickets) sum += postJson(c, "/account/coins/balance", json::object(), t).value("balance", 0LL);
    return sum;
  };
  // Both refunds bring the total back to 2 x 100 = 200. The deadline keeps a missing refund from
  // hanging the test.
  while (total() < 200 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Checked for each account, because a total of 200 would also fit 150 and 50, with both stakes
  // returned to one player.
  for (const auto& t : tickets) EXPECT_EQ(postJson(c, "/account/coins/balance", json::object(), t)["balance"], 100);
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The ledger's tables as the store holds them, read beside the daemon: its SQLite file (read-only,
// through SQLite's own locks) or its PostgreSQL schema.
Rows storeRows(const std::string& url, const std::string& sql) {
  Rows out;
  if (url.rfind("sqlite:", 0) == 0) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    // Skips the seven characters of "sqlite:" to get the file path.
    if (sqlite3_open_v2(url.c_str() + 7, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        auto& row = out.emplace_back();
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          const auto* t = sqlite3_column_text(st, i);
          // A NULL column becomes an empty string, as in the PostgreSQL branch below, so callers
          // can compare rows without knowing which store they came from.
          row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
      }
    }
    // st stays null if either the open or the prepare fails, so this one check reports both.
    EXPECT_NE(st, nullptr) << sqlite3_errmsg(db);
    // The statement goes before the connection, since sqlite3_close refuses while one is still
    // open. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  pqxx::connection c(url);
  // The query runs without a transaction around it, and each call opens its own connection, so
  // repeated polling sees what the daemon has committed in the meantime.
  pqxx::nontransaction w(c);
  for (const auto& r : w.exec(sql)) {
    auto& row = out.emplace_back();
    for (const auto& f : r) row.emplace_back(f.is_null() ? "" : f.c_str());
  }
  return out;
}

// Where in a frame's life the daemon is killed.
enum class KillAt {
  Ready,       // both Ready events sent: the opening may be in flight
  StakeTaken,  // both told the stakes are in escrow
  Leaving,     // the second player has left the staked frame: its forfeit may be in flight
  Lost,        // the first has said it lost (no rack: the players' word decides): the prize may be in flight
  Settled,     // the first was told the forfeit was paid
};

// Twenty frames on one store, each ended by a SIGKILL at another moment: after each restart and
// the grace every coin is in a balance, no escrow is open, and each frame was paid (to the right
// player) or refunded, exactly once.
void killTwentyFrames(const std::string& kind) {
  using rl::wire::RoomMessage;
  using rl::wire::RoomOp;
  namespace ev = rl::wire::room_event;
  rl::testing::TempFolder folder;
  const std::filesystem::path& dir = folder.path();
  const std::string store =
      kind == "sqlite" ? "sqlite:" + (dir / "rackline.db").string() : rl::test::freshStoreUrl(kind, dir);
  // The skip returns from this function only. The tests that call it do nothing afterwards, so
  // they end as skipped.
  if (store.empty()) GTEST_SKIP() << "RACKLINE_TEST_PG_URL is not set; PostgreSQL store not tested in this run";
  // 1000 coins cover twenty stakes of 50, so a player who lost all twenty frames could still have
  // paid for each of them.
  constexpr std::int64_t kStart = 1000, kFee = 50;  // table 1's fee
  std::ofstream(dir / "settings.json") << json{
      {"http_port", 0},
      {"room_port", 0},
      {"chat_port", 0},
      {"room_more_ports", 0},
      {"chat_more_ports", 0},
      {"room_hosts", 1},
      {"chat_hosts", 1},
      {"ledger_escrow_grace_seconds", 1},
      {"ledger_starting_coins", kStart},
      {"data_dir", dir.string()},
      {"store", store}}.dump();
  const std::regex listening("listening: http (\\d+) room (\\d+)");
  std::unique_ptr<Process> daemon;
  int httpPort = 0;
  std::uint16_t roomPort = 0;
  auto start = [&] {
    // Destroys the previous Process first, which kills and reaps it if it is still running, so two
    // daemons do not share the store. The ports are read anew because each start may get different
    // ones.
    daemon.reset();
    daemon = std::make_unique<Process>(std::vector<std::string>{"--settings", (dir / "settings.json").string()});
    auto m = daemon->waitFor(listening);
    httpPort = m.empty() ? 0 : std::stoi(m[1]);
    roomPort = m.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(m[2]));
    return !m.empty();
  };
  ASSERT_TRUE(start()) << daemon->log;
  std::vector<std::string> accounts, tickets;
  {
    httplib::Client c("127.0.0.1", httpPort);
    for (const char* who : {"kills-a", "kills-b"}) {
      json in = postJson(c, "/account/login/custom", {{"customId", who}, {"createAccount", true}});
      accounts.push_back(in.value("accountId", ""));
      tickets.push_back(in.value("sessionTicket", ""));
    }
  }
  const std::string both = "('" + accounts[0] + "', '" + accounts[1] + "')";
  // Returns the first column of the first row, or an empty string when there is none. An empty
  // result therefore does not pass for a count of "0".
  auto one = [&](const std::string& sql) {
    auto rows = storeRows(store, sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  };
  auto isEvent = [](std::uint8_t code) {
    return [code](const std::vector<std::uint8_t>& v) {
      auto e = rl::wire::decodeRoom(v.data(), v.size());
      return e && e->op == RoomOp::Event && e->code == code;
    };
  };
  const KillAt moments[] = {KillAt::Ready, KillAt::StakeTaken, KillAt::Leaving, KillAt::Lost, KillAt::Settled};
  const int delaysMs[] = {0, 1, 3, 8};
  std::set<std::string> known;  // frames of the cycles before
  for (int cycle = 0; cycle < 20; ++cycle) {
    // The remainder picks the moment and the quotient the delay, so the 20 cycles cover each of
    // the 5 x 4 pairs once. Cycle 7, for example, gives moment 2 (Leaving) and delay 1 (1 ms).
    const KillAt at = moments[cycle % 5];
    const int delay = delaysMs[cycle / 5];
    SCOPED_TRACE("cycle " + std::to_string(cycle) + ", kill moment " + std::to_string(static_cast<int>(at)) +
                 ", delay " + std::to_string(delay) + " ms");
    {
      httplib::Client c("127.0.0.1", httpPort);
      // Connections and room tokens are made afresh in each cycle, because the daemon they
      // belonged to has been killed. The accounts and their tickets carry over.
      std::vector<std::unique_ptr<rl::test::RoomConn>> seats;
      for (std::size_t i = 0; i < 2; ++i) {
        json token = postJson(c, "/account/room-token", {{"appId", "app"}}, tickets[i]);
        seats.push_back(std::make_unique<rl::test::RoomConn>(roomPort));
        ASSERT_EQ(seats.back()->auth(accounts[i], token.value("token", "")), accounts[i]);
      }
      const std::string room = "kills-" + std::to_string(cycle);
      RoomMessage create;
      create.op = RoomOp::CreateRoom;
      create.name = room;
      create.maxPlayers = 2;
      create.properties = {{rl::wire::kTableProperty, rl::wire::Value(std::int32_t(1))}};
      seats[0]->send(create);
      ASSERT_TRUE(seats[0]->waitOp(RoomOp::JoinedRoom));
      RoomMessage join;
      join.op = RoomOp::JoinRoom;
      join.name = room;
      seats[1]->send(join);
      ASSERT_TRUE(seats[1]->waitOp(RoomOp::JoinedRoom));
      auto raise = [](rl::test::RoomConn& s, std::uint8_t code) {
        RoomMessage m;
        m.op = RoomOp::RaiseEvent;
        m.code = code;
        m.value = std::int32_t{1};
        s.send(m);
      };
      for (auto& s : seats) raise(*s, ev::kReady);
      // For Ready nothing is awaited after the two events, so the kill may land before, during or
      // after the staking.
      if (at != KillAt::Ready) {
        for (auto& s : seats) ASSERT_TRUE(s->waitFor(isEvent(ev::kStakeTaken))) << daemon->log;
        // The second player leaves, so a forfeit can only favour the first. For Settled the first
        // player also waits to be told of the payment, which makes the outcome binding.
        if (at == KillAt::Leaving || at == KillAt::Settled) {
          RoomMessage leave;
          leave.op = RoomOp::LeaveRoom;
          seats[1]->send(leave);
        }
        if (at == KillAt::Lost) raise(*seats[0], ev::kSenderLost);
        if (at == KillAt::Settled) {
          ASSERT_TRUE(seats[0]->waitFor(isEvent(ev::kStakeSettled))) << daemon->log;
        }
      }
      // Shifts the kill by a few milliseconds, so that it falls at different points of the work
      // the last message set off.
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      kill(daemon->pid, SIGKILL);
      daemon->exitCode();
    }
    ASSERT_TRUE(start()) << daemon->log;

    // Bounded: the grace is a second and the sweep runs every quarter of it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string open = "SELECT COUNT(*) FROM ledger_escrow WHERE state = 'open'";
    // Polls the store directly until the restarted daemon has closed the escrow left open by the
    // kill. The check after the loop fails if the deadline passed first.
    while (one(open) != "0" && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(one(open), "0") << daemon->log;
    // With no escrow open, both players' coins must add up to 2 x 1000 = 2000, whoever won.
    EXPECT_EQ(one("SELECT SUM(balance) FROM ledger_balances WHERE account_id IN " + both), std::to_string(2 * kStart));
    httplib::Client c("127.0.0.1", httpPort);
    std::int64_t told = 0;
    for (const auto& t : tickets) told += postJson(c, "/account/coins/balance", json::object(), t).value("balance", 0);
    EXPECT_EQ(told, 2 * kStart) << "the balances the daemon answers";

    // Every balance is its entries' sum, and the record the game reads says the same.
    for (const auto& row : storeRows(store,
                                     "SELECT b.account_id, b.balance, (SELECT SUM(amount) FROM ledger_entries e"
                                     " WHERE e.account_id = b.account_id), (SELECT data_value FROM user_data u"
                                     " WHERE u.account_id = b.account_id AND u.data_key = 'Coins')"
                                     " FROM ledger_balances b WHERE b.account_id IN " +
                                         both)) {
      EXPECT_EQ(row[1], row[2]) << row[0];
      EXPECT_EQ(row[1], row[3]) << row[0];
    }
    // Each frame: one stake from each player, then one prize of both stakes or a refund of each,
    // and nothing else; nothing staked, paid or refunded outside a frame's escrow.
    const auto count = [](const std::string& reason, std::int64_t amount) {
      return "(SELECT COUNT(*) FROM ledger_entries e WHERE e.reference = x.frame_id AND e.reason = '" + reason +
             "' AND e.amount = " + std::to_string(amount) + ")";
    };
    // The columns are used by position below: 0 the frame, 1 and 2 its lowest and highest state, 3
    // its escrow rows, 4 stakes, 5 prizes, 6 refunds, 7 all its entries, 8 the account that got
    // the prize.
    const auto frames =
        storeRows(store, "SELECT frame_id, MIN(state), MAX(state), COUNT(*), " + count("stake", -kFee) + ", " +
                             count("prize", 2 * kFee) + ", " + count("refund", kFee) +
                             ", (SELECT COUNT(*) FROM ledger_entries e WHERE e.reference = x.frame_id),"
                             " (SELECT MIN(account_id) FROM ledger_entries e WHERE e.reference = x.frame_id"
                             " AND e.reason = 'prize') FROM ledger_escrow x GROUP BY frame_id");
    std::vector<Rows::value_type> fresh;
    for (const auto& f : frames) {
      SCOPED_TRACE("frame " + f[0]);
      EXPECT_EQ(f[1], f[2]) << "one state for the whole frame";
      EXPECT_EQ(f[3], "2");
      EXPECT_EQ(f[4], "2") << "one stake from each player";
      if (f[1] == "prize") {
        // Two stakes of -50 and one prize of 100 make three entries that add up to zero.
        EXPECT_EQ(f[5] + " " + f[6] + " " + f[7], "1 0 3") << "prizes, refunds, entries";
      } else {
        EXPECT_EQ(f[1], "refund");
        // Two stakes of -50 and two refunds of 50 make four entries that add up to zero.
        EXPECT_EQ(f[5] + " " + f[6] + " " + f[7], "0 2 4") << "prizes, refunds, entries";
      }
      // The insert succeeds only for a frame not seen before, which makes it this cycle's. Frames
      // of earlier cycles still go through the checks above, so one that was paid or refunded
      // again after a later restart would be caught.
      if (known.insert(f[0]).second) fresh.push_back(f);
    }
    // Looks from the other side: a stake, prize or refund whose reference matches no escrow frame
    // would escape the per-frame counts.
    EXPECT_EQ(one("SELECT COUNT(*) FROM ledger_entries WHERE reason IN ('stake', 'prize', 'refund')"
                  " AND reference NOT IN (SELECT frame_id FROM ledger_escrow)"),
              "0");
    // Past the Ready events this cycle's frame was staked for sure. Without a result it can only
    // come back; a forfeit or a loss goes to the other player or comes back; a payment told stays.
    ASSERT_LE(fresh.size(), 1u);
    if (at != KillAt::Ready) {
      ASSERT_EQ(fresh.size(), 1u);
    }
    // Only a Ready cycle killed before the staking gets here without a new frame, and then there
    // is no outcome to judge.
    if (fresh.empty()) continue;
    const std::string& state = fresh[0][1];
    // Empty for a refunded frame, as there is no prize entry to take an account from.
    const std::string& winner = fresh[0][8];
    switch (at) {
      case KillAt::Ready:
      case KillAt::StakeTaken:
        EXPECT_EQ(state, "refund");
        break;
      case KillAt::Leaving:
        // The kill may come before or after the forfeit was stored, so a refund is accepted too.
        // If a prize was paid, it must have gone to the player who stayed.
        if (state == "prize") {
          EXPECT_EQ(winner, accounts[0]);
        }
        break;
      case KillAt::Lost:
        // The first player declared its own loss, so a prize can only belong to the second.
        if (state == "prize") {
          EXPECT_EQ(winner, accounts[1]);
        }
        break;
      case KillAt::Settled:
        // The player was told of this payment before the kill, so turning it into a refund after
        // the restart would break an acknowledged result.
        EXPECT_EQ(state, "prize");
        EXPECT_EQ(winner, accounts[0]);
        break;
    }
  }
  // The 16 cycles past Ready must each have staked a frame, so a passing run prints between 16 and
  // 20, depending on how many of the four Ready kills came after the staking.
  std::cout << known.size() << " of 20 frames staked before the kill; paid: "
            << one("SELECT COUNT(DISTINCT frame_id) FROM ledger_escrow WHERE state = 'prize'") << "\n";
}

}  // namespace

TEST(DaemonProcess, TwentyKillsMidFrameLoseNoCoinOnSqlite) { killTwentyFrames("sqlite"); }

TEST(DaemonProcess, TwentyKillsMidFrameLoseNoCoinOnPostgres) { killTwentyFrames("postgresql"); }
