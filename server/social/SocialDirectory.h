#pragma once
// Users and friendships of the social-network stand-in, read from the deployment's seed file.
// The file is re-read when it changes, so users added by the add-user command appear without
// a restart. Seed form:
//   {"users": [{"id": "1001", "name": "Ann Smith", "first_name": "Ann", "picture": "pictures/ann.png",
//               "password": "optional"}],
//    "friendships": [["1001", "1002"]]}
// Friendships are mutual, as on the network itself. A password is an Argon2id hash as the add-user
// command writes it, or clear text as an operator may write it by hand.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/common/Crypto.h"

namespace rl::server {

struct SocialUser {
  std::string id, name, firstName, picture, password;  // password: as seeded (see above)
};

class SocialDirectory {
 public:
  explicit SocialDirectory(std::filesystem::path seedFile);

  std::optional<SocialUser> user(const std::string& id);
  std::vector<SocialUser> friendsOf(const std::string& id);
  bool areFriends(const std::string& a, const std::string& b);

 private:
  void refresh();  // caller holds mutex_
  std::filesystem::path file_;
  std::filesystem::file_time_type loadedAt_{};
  std::mutex mutex_;
  std::map<std::string, SocialUser> users_;
  std::map<std::string, std::set<std::string>> friends_;
};

// The add-user command: adds (or replaces) a user in the seed file, with friendships to `friends`,
// its password (clear in `user`) hashed at `cost`. The file is replaced whole, owner-only (0600),
// and a folder made for it is 0700. Throws std::runtime_error when the file is unreadable or
// cannot be written, or an id is empty.
void addSeedUser(const std::filesystem::path& seedFile, const SocialUser& user, const std::vector<std::string>& friends,
                 PasswordCost cost = PasswordCost::interactive());

}  // namespace rl::server
