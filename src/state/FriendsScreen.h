#pragma once
// The friends screen as the sign-in managers see it: they fill it from the friends list, the
// friend-name replies, the presence statuses and the social-network friends. The menu's friends
// screen implements it; the managers outlive it, so they reach it only through the menu scene's objects.

#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace rl {

class FriendsScreen : public engine::Component {
 public:
  // A fresh list of back-end rows, one per id; rows start hidden until their names arrive.
  virtual void addAccountFriends(const std::vector<std::string>& accountIds,
                                 const std::vector<std::string>& displayNames,
                                 const std::vector<std::string>& socialIds) = 0;
  // Shows row i with its name; an index past the rows is ignored.
  virtual void updateName(int i, const std::string& text, const std::string& id) = 0;
  // "Online" in green for 2, "Offline" in red for 0, on the back-end rows of `id`.
  virtual void updateFriendStatus(int status, const std::string& id) = 0;
  // Shows the screen, adding a social row per given entry; the lists may be empty.
  virtual void showFriends(const std::vector<std::string>& friendsNames, const std::vector<std::string>& friendsIDs,
                           const std::vector<std::string>& friendsAvatars) = 0;
  // One social-network row; a missing name adds nothing.
  virtual void AddSocialFriend(const std::string& name, const std::string& id, const std::string& avatarUrl) = 0;
};

}  // namespace rl
