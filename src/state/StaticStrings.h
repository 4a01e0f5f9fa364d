#pragma once
// The catalogue every scene reads: fixed texts, reward amounts, switches, service
// identifiers and the chat phrases. Set once, read-only; the class has no methods.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "rules/FaultTexts.h"
#include "state/Deployment.h"

namespace rl {

struct StaticStrings {
  StaticStrings() = delete;

  // Service identifiers: per deployment, read from the deployment settings on first use.
  static constexpr DeploymentSetting titleId{&DeploymentValues::titleId};
  static constexpr DeploymentSetting roomAppId{&DeploymentValues::roomAppId};
  static constexpr DeploymentSetting chatAppId{&DeploymentValues::chatAppId};
  static constexpr DeploymentSetting shareLinkAndroid{&DeploymentValues::shareLinkAndroid};

  // Rewards in coins, and switches.
  static constexpr int initCoinsCount = 100;
  static constexpr int rewardForVideoAd = 50;
  static constexpr int rewardCoinsForFriendInvite = 50;
  static constexpr int rewardCoinsForShare = 50;
  static constexpr bool showAdOnGameOverScene = false;
  static constexpr bool showAdWhenLeaveGame = false;
  static constexpr float roomDisconnectTimeout = 45.0f;  // seconds

  // Texts.
  static inline const std::string shareLinkTitle = "I'm playing Pool!. Available on Android and iOS.";
  static inline const std::string inviteMessage = "Come play this great game!";
  static inline const std::string& faultCueBallDidntStrike = rules::fault::cueBallDidntStrike;
  static inline const std::string& failedToHitStriped = rules::fault::failedToHitStriped;
  static inline const std::string& failedToHitSolid = rules::fault::failedToHitSolid;
  static inline const std::string& failedToHit8Ball = rules::fault::failedToHit8Ball;
  static inline const std::string& pottedCueBall = rules::fault::pottedCueBall;
  static inline const std::string& invalidStrike = rules::fault::invalidStrike;
  static inline const std::string& invalidShotNoBandContact = rules::fault::noBandContact;
  static inline const std::string runOutOfTime = "ran out of time";
  static inline const std::string waitingForOpponent = "Waiting for your opponent";
  static inline const std::string youAreBreaking = "You are breaking, good luck";
  static inline const std::string opponentIsBreaking = "is breaking";
  static inline const std::string IWantPlayAgain = "I want to play again!";
  static inline const std::string cantPlayRightNow = "Can't play right now";
  static inline const std::string otherGameVersion =
      "Your opponent plays another version of the game. Update to play online.";
  static inline const std::string callPocket = "Call Pocket";
  static inline const std::string opponentCalledPocket = "called pocket";
  static inline const std::string offlineModePlayer1Name = "Player 1";
  static inline const std::string offlineModePlayer2Name = "Player 2";

  // The free chat phrases everybody has.
  static inline const std::array<std::string, 15> chatMessages = {
      "Good Luck", "Nice shot", "Well played", "You're good!",    "Thanks",   "Oops",           "Unlucky", "Nice try",
      "Hehe",      "Close!",    "Good Game",   "Sorry gotta run", "Nice Cue", "One more game?", "Hello!",
  };

  // The shop's phrase packs' phrases, by pack number; their names and prices are the chat
  // catalogue's (assets/chats.json, menu::chatCatalogue()), which the daemon charges.
  static constexpr std::size_t chatPackCount = 8;
  static constexpr std::size_t maxPhrasesPerPack = 6;
  static inline const std::array<std::vector<std::string>, chatPackCount> chatMessagesExtended = {{
      {"Let's play again", "I was so lucky", "Best of 3?", "Epic game!"},
      {"Never give up", "You can do it", "I know you have it in you!", "You play like a pro!", "You can win now!",
       "You're great!"},
      {":)", ":(", ":o", ";D", ":P", ":|"},
      {"Keep it going", "Go opponents!", "Fabulastic", "You're awesome", "Best shot ever", "That was amazing"},
      {"I'll be back in a second", "Give me 2 mins, brb", "I need 5 min break", "That was fun!",
       "Just need 5 min break", "15 min break?"},
      {"OMG", "LOL", "ROFL", "O'RLY?!", "CYA", "YOLO"},
      {"Hahaha!!!", "Ho ho ho!!!", "Mwhahahaa", "Jejeje", "Booooo!", "Muuuuuuuhhh!"},
      {"Yes", "No", "I don't know", "Maybe", "Definitely", "Of course"},
  }};
};

// Keys of the device preferences store.
struct PrefKeys {
  PrefKeys() = delete;
  static constexpr std::string_view LoggedType = "LoggedType";
  static constexpr std::string_view GuestPlayerName = "GuestPlayerName";
  static constexpr std::string_view unique_identifier = "unique_identifier";
  static constexpr std::string_view email_account = "email_account";
  // Kept in the CredentialStore only; the plain store refuses it.
  static constexpr std::string_view password = "password";
  static constexpr std::string_view giving = "giving";
  static constexpr std::string_view YD = "YD";
};

// The fixed values stored under those keys.
struct PrefValues {
  PrefValues() = delete;
  // Under "LoggedType": how the player last signed in.
  static constexpr std::string_view Guest = "Guest";
  static constexpr std::string_view EmailAccount = "EmailAccount";
  static constexpr std::string_view Facebook = "Facebook";
  // Under "giving": the one-time free-coin grant was given on this device.
  static constexpr std::string_view giving = "giving";
  // Under "YD": the power control's hint has been seen.
  static constexpr std::string_view YD = "YD";
};

}  // namespace rl
