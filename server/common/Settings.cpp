/*
 * Turns a JSON settings file into a checked Settings value and fills in what the file leaves out.
 * loadSettings() reads and parses the text, settingsFromJson() lays its keys over the defaults in
 * the struct, checking types and ranges, and relative paths are then tied to the file's directory.
 * resolveDefaults() is a separate step for the caller after loading, since it fills only what is
 * still empty by then. A value that fails a check ends the load with an exception, so no
 * half-filled Settings comes back.
 */
#include "server/common/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/services/wire/JsonDepth.h"

namespace rl::server {

// An environment variable that is set but empty counts as unset; otherwise XDG_DATA_HOME="" would
// give a path relative to the working directory. With only HOME=/home/u the result is
// /home/u/.local/share/rackline-server.
std::filesystem::path defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "rackline-server";
  if (const char* h = std::getenv("HOME"); h && *h)
    return std::filesystem::path(h) / ".local" / "share" / "rackline-server";
  return std::filesystem::current_path() / "rackline-server-data";
}

void Settings::resolveDefaults() {
  // Must come first: the store, secret, static and social paths below are built from dataDir. For
  // the same reason a caller that changes dataDir has to do it before this call, as paths already
  // filled in are not derived again.
  if (dataDir.empty()) dataDir = defaultDataDir();
  if (storeUrl.empty()) storeUrl = "sqlite:" + (dataDir / "rackline.db").string();
  if (secretFile.empty()) secretFile = dataDir / "secret.key";
  if (staticDir.empty()) staticDir = dataDir / "static";
  if (socialSeed.empty()) socialSeed = dataDir / "social.json";
  // A path fixed when the daemon is built, so the catalogues do not follow dataDir.
  const std::filesystem::path assets = RACKLINE_ASSETS_DIR;
  if (cueCatalogue.empty()) cueCatalogue = assets / "cues.json";
  if (chatCatalogue.empty()) chatCatalogue = assets / "chats.json";
  if (tableCatalogue.empty()) tableCatalogue = assets / "tables.json";
}

std::string Settings::httpBaseUrl() const {
  if (!publicUrl.empty()) return publicUrl;
  bool tls = !tlsCert.empty() && !tlsKey.empty();
  return std::string(tls ? "https://" : "http://") + bindAddress + ":" + std::to_string(httpPort);
}

namespace {
std::size_t hostCount(int configured) {
  if (configured > 0) return static_cast<std::size_t>(configured);
  // hardware_concurrency() may return 0 when the count is unknown, and the lower bound turns that
  // into one host. A 4-core machine gets 4, a 32-core one 8; only an explicit setting goes higher.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}
}  // namespace

std::size_t Settings::roomHostCount() const { return hostCount(roomHosts); }
std::size_t Settings::chatHostCount() const { return hostCount(chatHosts); }

// Looks keys up by name, so one it does not know is ignored and a misspelt key leaves the default
// in force. A failed range check throws std::runtime_error, which the handler at the end does not
// catch, so its message goes out as written.
Settings settingsFromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("settings: top level must be an object");
  Settings s;
  try {
    auto str = [&](const char* k, auto& out) {
      // An absent key keeps the default, but a key given as null is present, and get() throws on
      // it.
      if (j.contains(k)) out = j.at(k).get<std::string>();
    };
    str("bind", s.bindAddress);
    // The JSON library narrows silently (70000 becomes a valid-looking port), so check ranges first.
    auto port = [&](const char* k, std::uint16_t& out) {
      if (!j.contains(k)) return;
      const auto& v = j.at(k);
      // The type is tested first, so 80.0 or "80" is refused rather than converted. A number too
      // large for a signed 64-bit integer wraps to a negative one here and fails the lower bound.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 65535)
        throw std::runtime_error(std::string(k) + " must be an integer from 0 to 65535");
      out = static_cast<std::uint16_t>(v.get<std::int64_t>());
    };
    port("http_port", s.httpPort);
    port("room_port", s.roomPort);
    port("chat_port", s.chatPort);
    port("room_more_ports", s.roomMorePorts);
    port("chat_more_ports", s.chatMorePorts);
    if (j.contains("data_dir")) s.dataDir = j.at("data_dir").get<std::string>();
    str("store", s.storeUrl);
    if (j.contains("secret_file")) s.secretFile = j.at("secret_file").get<std::string>();
    if (j.contains("social_seed")) s.socialSeed = j.at("social_seed").get<std::string>();
    if (j.contains("static_dir")) s.staticDir = j.at("static_dir").get<std::string>();
    if (j.contains("cue_catalogue")) s.cueCatalogue = j.at("cue_catalogue").get<std::string>();
    if (j.contains("chat_catalogue")) s.chatCatalogue = j.at("chat_catalogue").get<std::string>();
    if (j.contains("table_catalogue")) s.tableCatalogue = j.at("table_catalogue").get<std::string>();
    if (j.contains("tls_cert")) s.tlsCert = j.at("tls_cert").get<std::string>();
    if (j.contains("tls_key")) s.tlsKey = j.at("tls_key").get<std::string>();
    str("public_url", s.publicUrl);
    str("advertise_address", s.advertiseAddress);
    // It goes into a redirect and into node names split at spaces and the last colon.
    if (s.advertiseAddress.size() > 255 || s.advertiseAddress.find_first_of(" \t\r\n") != std::string::npos)
      throw std::runtime_error("advertise_address must be a host name or address of at most 255 bytes");
    if (j.contains("remote_config")) {
      // Replaces the default object whole; entries are not merged.
      s.remoteConfig = j.at("remote_config");
      if (!s.remoteConfig.is_object()) throw std::runtime_error("remote_config must be an object");
      // An entry given as text must itself be JSON: the game parses it.
      for (const auto& [name, v] : s.remoteConfig.items())
        if (v.is_string() && wire::parseJson(v.get<std::string>()).is_discarded())
          throw std::runtime_error("remote_config entry " + name + " is not a JSON text");
    }
    // For values wider than int, which ranged() below cannot hold. It has no test for an absent
    // key, so each caller checks contains() first; without that, at() would throw for a setting
    // that is meant to be optional.
    auto positive = [&](const char* k) -> std::int64_t {
      const auto& v = j.at(k);
      if (!v.is_number_integer() || v.get<std::int64_t>() < 1)
        throw std::runtime_error(std::string(k) + " must be a positive integer");
      return v.get<std::int64_t>();
    };
    // Zero or absent password costs mean libsodium's interactive level.
    if (j.contains("password_ops_limit"))
      s.passwordOpsLimit = static_cast<unsigned long long>(positive("password_ops_limit"));
    if (j.contains("password_mem_limit")) s.passwordMemLimit = static_cast<std::size_t>(positive("password_mem_limit"));
    if (j.contains("session_ttl_seconds")) s.sessionTtlSeconds = positive("session_ttl_seconds");
    if (j.contains("room_token_ttl_seconds")) s.roomTokenTtlSeconds = positive("room_token_ttl_seconds");
    if (j.contains("social_token_ttl_seconds")) s.socialTokenTtlSeconds = positive("social_token_ttl_seconds");
    // Both bounds are inclusive, and an absent key leaves the default. The comparison is made in
    // 64 bits, before the cast: 4294967297 would otherwise narrow to 1 and pass as a valid thread
    // count.
    auto ranged = [&](const char* k, int& out, int lo, int hi) {
      if (!j.contains(k)) return;
      const auto& v = j.at(k);
      if (!v.is_number_integer() || v.get<std::int64_t>() < lo || v.get<std::int64_t>() > hi)
        throw std::runtime_error(std::string(k) + " must be an integer from " + std::to_string(lo) + " to " +
                                 std::to_string(hi));
      out = static_cast<int>(v.get<std::int64_t>());
    };
    constexpr int kMany = 1000000;
    ranged("http_threads", s.httpThreads, 1, 256);
    ranged("http_event_threads", s.httpEventThreads, 1, 64);
    ranged("password_threads", s.passwordThreads, 1, 256);
    ranged("password_queue", s.passwordQueue, 1, 100000);
    ranged("password_jobs_per_source", s.passwordJobsPerSource, 1, 100000);
    ranged("http_max_connections", s.httpMaxConnections, 1, 100000);
    ranged("http_listen_backlog", s.httpListenBacklog, 1, 65535);
    ranged("http_connections_per_address", s.httpConnectionsPerAddress, 1, 100000);
    ranged("http_request_timeout_seconds", s.httpRequestTimeoutSeconds, 1, 3600);
    ranged("http_idle_timeout_seconds", s.httpIdleTimeoutSeconds, 1, 3600);
    ranged("login_max_failures", s.loginMaxFailures, 1, kMany);
    ranged("login_max_failures_per_source", s.loginMaxFailuresPerSource, 1, kMany);
    ranged("login_max_failures_per_email", s.loginMaxFailuresPerEmail, 1, kMany);
    ranged("accounts_per_source_per_hour", s.accountsPerSourcePerHour, 1, kMany);
    ranged("peers_per_address", s.peersPerAddress, 1, 4095);
    ranged("chat_messages_per_second", s.chatMessagesPerSecond, 1, kMany);
    ranged("chat_deliveries_per_second", s.chatDeliveriesPerSecond, 1, kMany);
    ranged("chat_status_changes_per_second", s.chatStatusChangesPerSecond, 1, kMany);
    ranged("chat_friend_requests_per_second", s.chatFriendRequestsPerSecond, 1, kMany);
    ranged("chat_watched_per_connection", s.chatWatchedPerConnection, 1, kMany);
    // 0 is allowed here, unlike for the thread counts above, because hostCount() reads it as one
    // host per core, up to 8.
    ranged("room_hosts", s.roomHosts, 0, 64);
    ranged("chat_hosts", s.chatHosts, 0, 64);
    // Only true or false will do: get<bool>() throws on 1 or "true", and that is reported as a
    // settings error.
    if (j.contains("sqlite_group_commit")) s.sqliteGroupCommit = j.at("sqlite_group_commit").get<bool>();
    // The upper bound, 1 << 30, still fits the int these limits are stored in; 1 << 31 would not.
    ranged("room_peer_queue_bytes", s.roomPeerQueueBytes, 4096, 1 << 30);
    ranged("chat_peer_queue_bytes", s.chatPeerQueueBytes, 4096, 1 << 30);
    ranged("room_auths_per_pass", s.roomAuthsPerPass, 1, 4095);
    ranged("peer_held_bytes", s.peerHeldBytes, 64 * 1024, 1 << 30);
    ranged("link_silence_seconds", s.linkSilenceSeconds, 1, 600);
    ranged("room_events_per_second", s.roomEventsPerSecond, 1, kMany);
    ranged("room_event_burst", s.roomEventBurst, 1, kMany);
    ranged("room_event_bytes_per_second", s.roomEventBytesPerSecond, 1024, 1 << 30);
    // One event of the largest size must fit in a burst.
    ranged("room_event_burst_bytes", s.roomEventBurstBytes, 64 * 1024, 1 << 30);
    ranged("room_lobby_requests_per_second", s.roomLobbyRequestsPerSecond, 1, kMany);
    ranged("room_lobby_request_burst", s.roomLobbyRequestBurst, 1, kMany);
    ranged("room_judge_shot_seconds", s.roomJudgeShotSeconds, 1, 3600);
    ranged("room_judge_queued_shots", s.roomJudgeQueuedShots, 1, 1000);
    // 0 is a real choice here and switches the grace period off, while the shot limits around it
    // start at 1.
    ranged("room_seat_grace_seconds", s.roomSeatGraceSeconds, 0, 3600);
    ranged("room_shot_close_seconds", s.roomShotCloseSeconds, 1, 3600);
    ranged("room_judge_strikes_per_minute", s.roomJudgeStrikesPerMinute, 1, 6000);
    if (j.contains("ledger_refuse_client_coin_writes"))
      s.ledgerRefuseClientCoinWrites = j.at("ledger_refuse_client_coin_writes").get<bool>();
    ranged("ledger_advert_reward", s.ledgerAdvertReward, 0, kMany);
    ranged("ledger_adverts_per_hour", s.ledgerAdvertsPerHour, 0, kMany);
    ranged("ledger_adverts_per_day", s.ledgerAdvertsPerDay, 0, kMany);
    ranged("ledger_invite_reward", s.ledgerInviteReward, 0, kMany);
    ranged("ledger_invites_per_day", s.ledgerInvitesPerDay, 0, kMany);
    ranged("ledger_share_reward", s.ledgerShareReward, 0, kMany);
    ranged("ledger_shares_per_day", s.ledgerSharesPerDay, 0, kMany);
    ranged("ledger_starting_coins", s.ledgerStartingCoins, 0, kMany);
    ranged("ledger_escrow_grace_seconds", s.ledgerEscrowGraceSeconds, 1, 7 * 24 * 3600);
    if (j.contains("max_peers")) {
      // Checked as a signed number before the conversion to std::size_t, where -1 would become a
      // huge count. The upper limit is tested once below, on the final value.
      if (!j.at("max_peers").is_number_integer() || j.at("max_peers").get<std::int64_t>() < 1)
        throw std::runtime_error("max_peers must be 1 to 4095");
      s.maxPeers = j.at("max_peers").get<std::size_t>();
    }
    if (s.maxPeers < 1 || s.maxPeers > 4095) throw std::runtime_error("max_peers must be 1 to 4095");
    if (s.httpThreads < 1 || s.httpThreads > 256) throw std::runtime_error("http_threads must be 1 to 256");
    // Half a TLS configuration would silently serve plain HTTP.
    if (s.tlsCert.empty() != s.tlsKey.empty()) throw std::runtime_error("tls_cert and tls_key go together");
  } catch (const nlohmann::json::exception& e) {
    // Reached for errors the JSON library raises itself, such as a number where text is expected.
    // Turning them into std::runtime_error leaves callers one exception type to handle for a bad
    // setting.
    throw std::runtime_error(std::string("settings: ") + e.what());
  }
  return s;
}

Settings loadSettings(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("settings: cannot open " + file.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json j = wire::parseJson(text);
  // A text that does not parse comes back as a discarded value, not as an exception, so it has to
  // be tested before use. Going on would only report that the top level is not an object and hide
  // the real cause.
  if (j.is_discarded()) throw std::runtime_error("settings: " + file.string() + " is not valid JSON");
  Settings s = settingsFromJson(j);
  // Relative paths in the file are relative to the file, not to wherever the daemon was started.
  auto base = file.parent_path();
  // For /etc/rl/server.json, a data_dir of "data" becomes /etc/rl/data. Empty paths are left
  // empty, because joining them to the base would make them look set and resolveDefaults() would
  // skip them. storeUrl is not a path and stays as written, so a relative file name inside it is
  // not rebased. A new path setting has to be added to this list.
  for (auto* p : {&s.dataDir, &s.secretFile, &s.socialSeed, &s.staticDir, &s.tlsCert, &s.tlsKey, &s.cueCatalogue,
                  &s.chatCatalogue, &s.tableCatalogue})
    if (!p->empty() && p->is_relative()) *p = base / *p;
  return s;
}

}  // namespace rl::server
