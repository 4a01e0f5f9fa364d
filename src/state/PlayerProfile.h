#pragma once
// The signed-in player as the account layer last read or changed it; others only read it.

#include <string>
#include <vector>

#include "platform/engine/Texture.h"

namespace rl {

struct PlayerProfile {
  bool logged = false;
  std::string nameMy;
  std::string socialIdMy;  // the social network's user id of the signed-in player
  engine::TexturePtr avatarMy;
  std::string avatarMyUrl;
  int coinsCount = 0;
  std::string ownedCues = "'0'";
  std::string ownedChats;
  int cueIndex = 0;
  int cuePower = 0;
  int cueAim = 0;
  int cueTime = 0;
  std::vector<std::string> friendsIDForStatus;
  std::vector<std::vector<std::string>> friendsStatuses;
};

}  // namespace rl
