#pragma once
// The one process-wide game record. Not a scene object: created on first use, never
// destroyed, it carries the player, the match set-up and the running frame's state across
// scene loads. Scene references it holds go stale when their scene unloads and are
// overwritten when that scene starts again.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Texture.h"
#include "platform/engine/ui/Text.h"
#include "platform/math/Vector.h"
#include "state/FriendsScreen.h"

namespace rl::services {
class ChatClient;
}

namespace rl {

class InitMenuScript;
class GameControllerScript;
class FacebookManager;
class CueController;
class PlayFabManager;
class ControlAvatars;
class ConnectionLostController;

using engine::Ref;
using ScreenObject = engine::Ref<engine::GameObject>;

class GameManager {
 public:
  // The record; created with its initial values by the first call.
  static GameManager& Instance();

  // Back to the state before any frame (see the field notes); player, opponent, cue,
  // coins, room ownership, table, stake, result flags and references stay.
  void resetAllData();
  // Shows the menu's message dialog with a short refusal text.
  void OpenDialog(const std::string& text);

  bool offlineMode = false;
  float playerTime = 60;
  bool readyToAnimateCoins = false;
  bool showTargetLines = false;
  bool callPocketBlack = false;
  bool callPocketAll = false;
  bool inviteFriendActivated = false;
  Ref<InitMenuScript> initMenuScript;
  std::string challengedFriendID;
  ScreenObject tablesCanvas;
  bool stopTimer = false;
  bool ownSolids = false;
  bool playersHaveTypes = false;
  bool firstBallTouched = false;
  bool wasFault = false;
  bool validPot = false;
  std::string ownedCues = "'0'";
  std::string ownedChats;
  std::string faultMessage;
  Ref<FriendsScreen> facebookFriendsMenu;  // the menu's friends screen, while the menu is loaded
  ScreenObject matchPlayerObject;
  ScreenObject backButtonMatchPlayers;
  ScreenObject MatchPlayersCanvas;
  Ref<GameControllerScript> gameControllerScript;
  Ref<FacebookManager> facebookManager;
  ScreenObject whiteBall;
  bool hasCueInHand = false;
  bool ballsStriked = false;
  // Shared so that resetAllData can hand out a new list while holders of the old keep theirs.
  std::shared_ptr<std::vector<std::string>> ballTouchBeforeStrike = std::make_shared<std::vector<std::string>>();
  ScreenObject ballHand;
  bool iWon = false;
  bool iLost = false;
  bool calledPocket = false;
  int solidPoted = 0;
  int stripedPoted = 0;
  bool noTypesPotedStriped = false;
  bool noTypesPotedSolid = false;
  ScreenObject usingCueText;
  int ballTouchedBand = 0;
  bool receivedInitPositions = false;
  std::vector<Vector3> initPositions;
  std::vector<ScreenObject> balls;
  bool logged = false;
  std::vector<std::string> friendsIDForStatus;
  std::string nameMy;
  std::string facebookIDMy;  // the social network's user id of the signed-in player
  engine::TexturePtr avatarMy;
  std::string avatarMyUrl;
  ScreenObject dialog;
  Ref<engine::Text> dialogText;
  std::string nameOpponent;
  engine::TexturePtr avatarOpponent;
  int offlinePlayerTurn = 1;
  bool offlinePlayer1OwnSolid = true;
  bool playerDisconnected = false;
  ScreenObject invitationDialog;
  std::shared_ptr<services::ChatClient> chatClient;
  int coinsCount = 0;
  bool roomOwner = false;
  bool opponentDisconnected = false;
  Ref<CueController> cueController;
  ScreenObject friendButtonMenu;
  ScreenObject smallMenu;
  Ref<PlayFabManager> playfabManager;
  float messageTime = 0;
  int tableNumber = 0;
  std::vector<Ref<engine::AudioSource>> audioSources;
  int calledPocketID = 0;
  ScreenObject coinsTextMenu;
  ScreenObject coinsTextShop;
  int cueIndex = 0;
  int cuePower = 0;
  int cueAim = 0;
  int cueTime = 0;
  std::vector<std::vector<std::string>> friendsStatuses;
  int opponentCueIndex = 0;
  int opponentCueTime = 0;
  Ref<ControlAvatars> controlAvatars;
  Ref<ConnectionLostController> connectionLost;
  bool opponentActive = true;
  int payoutCoins = 15000000;

 private:
  GameManager() = default;
  static GameManager* instance;
};

}  // namespace rl
