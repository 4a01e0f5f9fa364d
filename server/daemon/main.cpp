// rackline-server: the services daemon. With no settings file it runs on its embedded defaults.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <iostream>

#include "server/daemon/Daemon.h"
#include "server/social/SocialDirectory.h"

using namespace rl::server;

namespace {

// What tells an edit of the settings file: an editor may write in place or rename a new file over it.
struct FileStamp {
  // The defaults stand for "no file". A real file never has size -1, so a file that appears or
  // vanishes also compares as changed.
  std::int64_t mtimeNs = -1;
  std::int64_t size = -1;
  ino_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
// Seconds and nanoseconds become one number, so 2 s and 5 ns give 2000000005 and two saves within
// the same second can still differ. stat follows symbolic links, so pointing a link at another
// file shows up as a new inode.
FileStamp stampOf(const std::string& file) {
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return {};
  return {st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, st.st_size, st.st_ino};
}

// Until SIGTERM or SIGINT (returned). SIGHUP, or a change of the settings file seen within a
// second, reloads the remote settings from it.
int waitForStop(Daemon& daemon, const std::string& settingsFile, const sigset_t& signals) {
  FileStamp seen = stampOf(settingsFile);
  auto reload = [&](const std::string& why) {
    // Stamped before the file is read: an edit that lands during loading leaves a different stamp
    // and brings another reload a second later. It also means a broken file is reported once, not
    // every second, until it is edited again.
    seen = stampOf(settingsFile);
    if (settingsFile.empty()) return spdlog::warn("{}: no settings file to reload", why);
    try {
      // The file is loaded in full before the daemon is touched, so a load that throws leaves the
      // served entries unchanged.
      daemon.reloadRemoteConfig(loadSettings(settingsFile), why);
    } catch (const std::exception& e) {
      spdlog::error("remote settings not reloaded ({}): {}; serving them as before", why, e.what());
    }
  };
  for (;;) {
    timespec second{1, 0};
    // Returns the signal number, or -1 when the second runs out or another signal interrupts the
    // wait. The -1 case falls through to the file check, which makes this timeout the polling
    // interval.
    int sig = sigtimedwait(&signals, nullptr, &second);
    if (sig == SIGHUP)
      reload("SIGHUP");
    else if (sig > 0)
      return sig;
    else if (!settingsFile.empty() && stampOf(settingsFile) != seen)
      reload("settings file changed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"rackline-server: accounts, rooms, chat, remote settings and a social-network stand-in for Rackline"};
  std::string settingsFile, logLevel = "info";
  app.add_option("-c,--settings", settingsFile, "settings file (JSON); every key is optional")
      ->check(CLI::ExistingFile);
  app.add_option("--log-level", logLevel, "trace, debug, info, warn or error")->capture_default_str();

  auto* addUser = app.add_subcommand("add-social-user", "add a user to the social stand-in's seed file");
  SocialUser user;
  std::vector<std::string> friends;
  addUser->add_option("--id", user.id, "the social-network user id")->required();
  addUser->add_option("--name", user.name, "full name")->required();
  addUser->add_option("--first-name", user.firstName, "first name (default: first word of the name)");
  addUser->add_option("--picture", user.picture, "picture: a web address, or a path below the static files");
  addUser->add_option("--password", user.password, "log-in password of the stand-in, stored hashed (default: none)");
  addUser->add_option("--friend", friends, "id of an existing user to befriend (repeatable)");
  auto* outbox = app.add_subcommand("outbox", "list the mails the daemon has written instead of sending them");
  auto* grant =
      app.add_subcommand("grant-coins", "add (or with a negative amount take) coins of an account, as a ledger entry");
  // Both grant and coins store their --account here, so one account check below serves the two
  // commands.
  std::string grantAccount, grantRequest, grantNote;
  long long grantAmount = 0;
  grant->add_option("--account", grantAccount, "the account id")->required();
  grant->add_option("--amount", grantAmount, "coins; negative takes them away, never below 0")->required();
  grant->add_option("--request-id", grantRequest,
                    "names the grant: the same id again applies nothing (default: a new one)");
  grant->add_option("--note", grantNote, "why, kept with the entry");
  auto* balance = app.add_subcommand("coins", "print an account's coin balance");
  balance->add_option("--account", grantAccount, "the account id")->required();
  // On a parse error or --help this macro prints the message and returns from main with CLI11's
  // exit code, so nothing below runs.
  CLI11_PARSE(app, argc, argv);

  spdlog::set_level(spdlog::level::from_str(logLevel));
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%e %l %v");
  try {
    Settings settings = settingsFile.empty() ? Settings{} : loadSettings(settingsFile);
    // A CLI11 subcommand tests true once it was given on the command line. Each branch below
    // returns, and with no subcommand control reaches the daemon part.
    if (*addUser) {
      // The Daemon constructor does these two calls for itself; the subcommands never build one,
      // so each makes them before using a path or the store.
      settings.resolveDefaults();
      initCrypto();
      // The daemon's own Argon2id cost, as for e-mail passwords.
      PasswordCost cost = PasswordCost::interactive();
      // A limit of 0 means not set and keeps the interactive default; the two can be overridden
      // separately.
      if (settings.passwordOpsLimit) cost.opsLimit = settings.passwordOpsLimit;
      if (settings.passwordMemLimit) cost.memLimit = settings.passwordMemLimit;
      addSeedUser(settings.socialSeed, user, friends, cost);
      std::cout << "added social user " << user.id << " to " << settings.socialSeed.string() << "\n";
      return 0;
    }
    // Operators' own commands, on the store directly: reachable only by whoever holds its files or URL.
    if (*grant || *balance) {
      settings.resolveDefaults();
      initCrypto();
      auto store = openStore(settings.storeUrl);
      // The format is checked first, so malformed text is turned down without asking the store.
      if (!isAccountId(grantAccount) || !store->accountExists(grantAccount)) {
        std::cerr << "no account " << grantAccount << "\n";
        return 1;
      }
      // Prints the bare number, with no label, on standard output.
      if (*balance) {
        std::cout << store->coinBalance(grantAccount) << "\n";
        return 0;
      }
      // Both ends are allowed. This bounds a single grant; the store can still refuse it, which is
      // caught below.
      if (grantAmount < -kMaxCoins || grantAmount > kMaxCoins) {
        std::cerr << "the amount must be within " << kMaxCoins << " either way\n";
        return 1;
      }
      CoinCredit c;
      c.accountId = grantAccount;
      c.reason = coin_reason::Grant;
      c.amount = grantAmount;
      // With --request-id may-event the id is "grant:may-event", and running the command again
      // reports "already granted". Without one, a random id makes every run a new grant.
      c.requestId = "grant:" + (grantRequest.empty() ? randomHex(8) : grantRequest);
      // Keeps at most the first 200 bytes; a shorter or empty note passes whole.
      c.reference = grantNote.substr(0, 200);
      try {
        CoinResult r = store->creditCoins(c);
        std::cout << (r.replayed ? "already granted: " : "granted: ") << r.amount << " coins, balance " << r.balance
                  << "\n";
      } catch (const LedgerRefused& e) {
        std::cerr << "refused (" << e.code << "): " << e.what() << "\n";
        return 1;
      }
      return 0;
    }
    if (*outbox) {
      settings.resolveDefaults();
      initCrypto();
      for (const auto& m : openStore(settings.storeUrl)->outbox())
        std::cout << "To: " << m.email << "\nSubject: " << m.subject << "\n\n" << m.body << "\n";
      return 0;
    }

    // Signals are taken by sigtimedwait below, never by a handler racing the service threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Must come before the Daemon is built. New threads inherit this mask, and the constructor
    // already starts some; a thread without it could take a SIGTERM and end the process at once,
    // with no orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);
    // Each HTTP connection takes two descriptors (its socket and the deadline's handle on it);
    // the common soft limit of 1024 would cap connections well below the setting.
    if (rlimit lim{}; getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
      // A process may raise its soft limit up to the hard one without privileges. If the call
      // fails, the daemon simply runs with the old limit.
      lim.rlim_cur = lim.rlim_max;
      setrlimit(RLIMIT_NOFILE, &lim);
    }

    Daemon daemon(std::move(settings));
    daemon.start();
    int sig = waitForStop(daemon, settingsFile, stopSignals);
    spdlog::info("signal {}: shutting down", sig);
    // The destructor would stop it too; the explicit call puts "stopped" in the log only after the
    // services have ended.
    daemon.stop();
    spdlog::info("stopped");
    return 0;
  } catch (const std::exception& e) {
    // Failures of the subcommands end here as well as those of the daemon, such as unreadable
    // settings or a port that cannot be bound.
    spdlog::critical("{}", e.what());
    return 1;
  }
}
