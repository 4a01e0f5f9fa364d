/*
 * Keeps the seeded users and friendships in memory and rewrites the seed file for the add-user
 * command. Each lookup takes the mutex and calls refresh() first, which compares the file's write
 * time with the last one seen and reloads only on a difference. The command side shares no memory
 * with a running directory: it replaces the file, and the new write time makes the next lookup
 * read it.
 */
#include "server/social/SocialDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/services/wire/JsonDepth.h"

namespace rl::server {

namespace {
nlohmann::json readSeed(const std::filesystem::path& file) {
  std::ifstream in(file);
  // A missing file counts as an empty seed, so addSeedUser can create the first one.
  if (!in) return nlohmann::json{{"users", nlohmann::json::array()}, {"friendships", nlohmann::json::array()}};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto j = wire::parseJson(text);
  if (j.is_discarded() || !j.is_object())
    throw std::runtime_error("social seed is not a JSON object: " + file.string());
  return j;
}
std::string field(const nlohmann::json& u, const char* k) {
  auto it = u.find(k);
  return it != u.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

// A malformed seed does not throw from here: refresh() logs it and the directory starts empty.
SocialDirectory::SocialDirectory(std::filesystem::path seedFile) : file_(std::move(seedFile)) {
  std::lock_guard lock(mutex_);
  refresh();
}

void SocialDirectory::refresh() {
  std::error_code ec;
  // Taken before the content is read, so a change made during the read leaves a newer time on the
  // file and is picked up by the next call.
  auto stamp = std::filesystem::last_write_time(file_, ec);
  // With the file gone or its time unreadable, the copy in memory goes on being served.
  if (ec || stamp == loadedAt_) return;
  nlohmann::json seed;
  try {
    seed = readSeed(file_);
  } catch (const std::exception& e) {
    // Keep serving the last good copy; the operator sees why in the log.
    spdlog::error("{}", e.what());
    // Remembers the bad file's time too, so it is parsed and logged once, not on every lookup,
    // until it changes again.
    loadedAt_ = stamp;
    return;
  }
  // Built aside and moved in at the end, so a failed read leaves the old maps whole.
  std::map<std::string, SocialUser> users;
  std::map<std::string, std::set<std::string>> friends;
  if (seed.contains("users") && seed["users"].is_array())
    for (const auto& u : seed["users"]) {
      if (!u.is_object()) continue;
      SocialUser s{field(u, "id"), field(u, "name"), field(u, "first_name"), field(u, "picture"), field(u, "password")};
      if (s.id.empty()) continue;
      // "Ann Smith" has its space at 3 and gives "Ann"; a name without a space is taken whole.
      if (s.firstName.empty()) s.firstName = s.name.substr(0, s.name.find(' '));
      // The last entry wins when an id appears twice.
      users[s.id] = s;
    }
  if (seed.contains("friendships") && seed["friendships"].is_array())
    for (const auto& f : seed["friendships"]) {
      if (!f.is_array() || f.size() != 2 || !f[0].is_string() || !f[1].is_string()) continue;
      auto a = f[0].get<std::string>(), b = f[1].get<std::string>();
      // Users must be loaded before this check. It keeps every id in friends_ present in users_,
      // which friendsOf relies on.
      if (a == b || !users.count(a) || !users.count(b)) continue;
      friends[a].insert(b);
      friends[b].insert(a);
    }
  users_ = std::move(users);
  friends_ = std::move(friends);
  loadedAt_ = stamp;
  spdlog::info("social stand-in: {} users loaded", users_.size());
}

std::optional<SocialUser> SocialDirectory::user(const std::string& id) {
  std::lock_guard lock(mutex_);
  refresh();
  auto it = users_.find(id);
  if (it == users_.end()) return std::nullopt;
  return it->second;
}

std::vector<SocialUser> SocialDirectory::friendsOf(const std::string& id) {
  std::lock_guard lock(mutex_);
  refresh();
  std::vector<SocialUser> out;
  // at() finds each friend because refresh() admits only known ids and replaces both maps under
  // the same lock.
  if (auto it = friends_.find(id); it != friends_.end())
    for (const auto& f : it->second) out.push_back(users_.at(f));
  return out;
}

bool SocialDirectory::areFriends(const std::string& a, const std::string& b) {
  std::lock_guard lock(mutex_);
  refresh();
  // One direction is enough, as refresh() stores each friendship under both ids.
  auto it = friends_.find(a);
  return it != friends_.end() && it->second.count(b) != 0;
}

void addSeedUser(const std::filesystem::path& seedFile, const SocialUser& user, const std::vector<std::string>& friends,
                 PasswordCost cost) {
  if (user.id.empty()) throw std::runtime_error("a social user needs an id");
  nlohmann::json seed = readSeed(seedFile);
  auto& users = seed["users"];
  if (!users.is_array()) users = nlohmann::json::array();
  // Drops any earlier entries of this id, so the push below replaces the user; friendships already
  // listed stay.
  for (auto it = users.begin(); it != users.end();)
    it = (it->is_object() && field(*it, "id") == user.id) ? users.erase(it) : it + 1;
  nlohmann::json u{{"id", user.id}, {"name", user.name}};
  if (!user.firstName.empty()) u["first_name"] = user.firstName;
  if (!user.picture.empty()) u["picture"] = user.picture;
  if (!user.password.empty()) u["password"] = hashPassword(user.password, cost);
  users.push_back(u);
  auto& fs = seed["friendships"];
  if (!fs.is_array()) fs = nlohmann::json::array();
  for (const auto& f : friends) {
    if (f.empty() || f == user.id) throw std::runtime_error("bad friend id: " + f);
    // A pair already listed is added again; the loader's sets collapse it. A friend not yet seeded
    // is skipped on loading until its user exists.
    fs.push_back({user.id, f});
  }
  // It holds the stand-in's passwords (older entries may be clear text): the owner's only.
  if (seedFile.has_parent_path() && std::filesystem::create_directories(seedFile.parent_path()))
    std::filesystem::permissions(seedFile.parent_path(), std::filesystem::perms::owner_all);
  // Written beside the target, so the final rename stays within one directory and readers see the
  // old file or the new one whole.
  auto tmp = seedFile;
  tmp += ".tmp";
  const std::string text = seed.dump(2) + "\n";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The mode given to open() applies only to a file it creates; this also narrows a leftover
  // temporary file.
  bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
  // write() may take only part of the text, so `done` advances by what was taken; an interrupted
  // call is retried.
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the rename puts it in the old file's place.
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    // Copied before unlink(), which may overwrite errno.
    std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write " + tmp.string() + ": " + why);
  }
  std::filesystem::rename(tmp, seedFile);
}

}  // namespace rl::server
