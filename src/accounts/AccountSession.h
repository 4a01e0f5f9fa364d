#pragma once
// The account and room controller: signs the player in to the account back end (as a guest,
// with an e-mail account or with a social-network token), keeps the player record, hands the
// back end's room token to the room and chat services, and loads "Menu" once the room client
// is in its lobby. Created in "LoginSplash", it survives scene changes until the user is
// switched or the room connection is lost. Every reply runs on the main loop (its pump).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "match/MatchProtocol.h"
#include "match/RoomMatchChannel.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Text.h"
#include "platform/services/AccountClient.h"
#include "platform/services/ChatClient.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/RemoteSettingsClient.h"
#include "platform/services/RoomClient.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"

namespace rl {

// The version the room and chat services are told at authentication.
inline constexpr const char* kClientVersion = "1.0";
// How long the game tries to take its seat back after its room link dropped mid-frame: the
// daemon's room_seat_grace_seconds it is meant to run with.
inline constexpr double kResumeLimitSeconds = 60;
inline constexpr const char* kReconnectingNotice = "Reconnecting...";
inline constexpr const char* kFrameLostNotice = "The frame was lost: you were away too long";

class SocialSession;

class AccountSession : public engine::Component, public MatchAccount {
 public:
  AccountSession();
  ~AccountSession() override;

  std::string signedInId;  // the account id of the last successful sign-in; empty before
  std::string titleId, roomAppId, chatAppId;
  std::string authToken;  // the room-service token, reused for chat; never logged
  engine::Ref<SocialSession> socialSession;
  bool isInMaster = false, isInLobby = false;

  // The sign-in widgets of "LoginSplash".
  engine::Ref<engine::InputField> loginEmail, loginPassword;
  ScreenObject loginInvalidEmailorPassword;
  ScreenObject loginCanvas;  // the e-mail sign-in dialog, hidden when that sign-in succeeds
  engine::Ref<engine::InputField> registerEmail, registerPassword, registerNickname;
  engine::Ref<engine::Text> registerInvalidInput;
  ScreenObject registerCanvas;
  engine::Ref<engine::InputField> resetPasswordEmail;
  engine::Ref<engine::Text> resetPasswordInformationText;

  void awake() override;
  void start() override;
  void onDestroy() override;
  void onApplicationPause(bool paused) override;

  // Sign-in. Results arrive through handlers on the main loop.
  void Login();
  void LoginWithEmailAccount();
  void RegisterNewAccountWithID();
  void LoginWithSocialToken();
  void resetPassword();
  void GetRoomToken();
  void OnRoomTokenReceived(const std::string& token);
  // Tears both managers and the connection-lost dialog down and signs in again from
  // "LoginSplash" with the stored kind.
  void switchUser();
  // From now on notifications no longer act (the object goes at the end of the frame).
  void beginTeardown();
  void DisconnectFromRoom();
  void OnServiceError(const services::ServiceError& error);
  // A random room for MatchSetup.tableNumber (the rest of matchmaking follows its notifications).
  void JoinRoomAndStartGame();

  // Matchmaking and the room (the match-up's events arrive in OnEvent).
  bool roomOwner = false;
  bool opponentReady = false;
  bool imReady = false;  // set by the match-up screen at the end of its stake count
  // Opponent look-up from the other player's public record; `asOwner` picks the fallback names.
  void lookUpOpponent(const services::UserData& data, bool asOwner);
  void getOpponentData(const services::UserData& data);
  void loadImageOpponent(const std::string& url);
  // From now on, once per frame: the table loads when both are ready (the joiner also waits for the rack).
  void waitAndStartGame();
  void startGameScene();
  // The table's leave control: the room is left, so the opponent wins.
  void LeaveGame();
  // Leaves the current room (as inactive) without touching the scenes.
  void leaveRoom();
  // What the table asks of the account during a frame.
  void clearRoomBackgroundTimeout() override { room_->setBackgroundTimeout(0); }
  void leaveMatchRoom() override;
  bool signedInWithFacebook() const override;
  // The table's event channel while this manager lives.
  MatchChannel& matchChannel() { return *matchChannel_; }
  // Coin requests on their way, whose answers set the shown balance.
  bool coinWritesPending() const { return coinWritesInFlight_ > 0; }
  // The daemon holds this frame's stakes and has not yet paid them out or given them back.
  bool stakeHeld() const { return stakeHeld_; }
  // How many times the daemon said it paid out or gave back a frame's stakes.
  int stakesSettled() const { return stakesSettled_; }

  // The player record. Every write is logged only; the player profile keeps the changed value.
  void setInitNewAccountData();
  // The daemon's ledger holds the balance: these ask it, and the profile's coinsCount is set
  // from its answer. A reward carries a request id made once, so a resent request pays once.
  void refreshCoins() override;
  void claimCoins(services::CoinReward reward, const std::string& invitee = {});
  void setUsedCue(int index, int power, int aim, int time);
  void updateBoughtCues(int index);
  void updateBoughtChats(int index);
  // A purchase: the daemon charges its catalogue's price and adds the item to the owned list in
  // one entry; the player profile takes the balance and the list from its answer. done(false)
  // for a refusal (owned already, too few coins, offline, a purchase under way) or a failure,
  // which leaves the player profile as it was. `price` only spares a request bound to fail.
  void buyCue(int index, int price, std::function<void(bool ok)> done);
  void buyChat(int index, int price, std::function<void(bool ok)> done);
  // The shown name: the display name kept as the account id, then "PlayerName" in the record;
  // only once both are in, the preferences and PlayerProfile.nameMy take the new name.
  // done(false) after a refusal, which is logged only.
  void changePlayerName(const std::string& name, std::function<void(bool saved)> done);
  // Reads the own record into the player profile, then starts the menu gate.
  void getPlayerDataRequest();
  void updateCoinsTextMenu();
  void updateCoinsTextShop();
  // Every 0.1 s until the room client is in its lobby, then loads "Menu".
  void loadSceneMenu();

  // The resume. When the room link drops while a frame is under way (at the table, or on the
  // match-up screen once the stakes are taken) the game stays where it is with one notice and
  // takes its seat back by itself: each try a fresh room token (signing in again once if the
  // session ticket is refused), a new link and a join of the room by name, `resumeRetryDelay`
  // apart, for `resumeLimitSeconds` of real frame time. Back with the same actor, the notice goes
  // and the daemon's FrameState reaches the table through the usual events. A refused join, a
  // seat given to another actor or the limit passed loses the frame: a notice and the menu. A
  // link dropped because a newer connection of the account took the seat is not resumed.
  double resumeLimitSeconds = kResumeLimitSeconds;
  bool resuming() const { return resume_.active; }
  // Seconds before try `tries` (the first is 1): 0.5, 1, 2, 4, then 4.
  static double resumeRetryDelay(int tries);

  // Presence and the challenge handshake (chat texts: accounts/Invitations.h).
  // A new chat client replaces the old; after a disconnect the next one follows at once the
  // first time, then after 1, 2, 4 ... up to 30 s until one is subscribed again.
  void connectToChat();
  // Seconds before the next chat client after `losses` disconnects in a row (the first is 1).
  static double chatRetryDelay(int losses);
  bool alreadyGotFriends = false;
  // The screen that took the rows: the menu builds a new, empty one each time it loads.
  Ref<FriendsScreen> friendsScreenFilled;
  // The friends screen: the back-end list once per process (names from the friends' records),
  // later only fresh statuses.
  void GetAccountFriends();
  // After 1 s: the statuses of `ids` watched afresh.
  void Add(const std::vector<std::string>& ids);
  // `message` is stake + ";" + table number. Sends the invitation and waits in the private room.
  void challengeFriend(const std::string& id, const std::string& message);
  // One private chat text from `sender` (as the chat service authenticated it).
  void OnPrivateMessage(const std::string& sender, const std::string& text);
  void OnStatusUpdate(const std::string& user, int status);
  // The friend's answer to an invitation of `senderId` for `room`: accept joins the room when
  // the coins cover the stake (otherwise a refusal and "Not Enough Coins!"); reject refuses.
  void acceptInvitation(const std::string& senderId, const std::string& room);
  void rejectInvitation(const std::string& senderId, const std::string& room);
  // The challenger once the friend accepted: start with enough coins, stop otherwise.
  void checkCoinsAndStart(const std::string& friendId, const std::string& room);
  void stopInvitation(const std::string& friendId, const std::string& room);
  // The back-end friends of this account; `done(false, ...)` on a failure (logged).
  void friendsList(std::function<void(bool ok, const std::vector<std::string>& ids)> done);
  // Adds the room's other player as a friend; `done(true)` once the back end took it.
  void addOpponentAsFriend(std::function<void(bool ok)> done);

  services::AccountClient& account() { return *account_; }
  services::RoomClient& room() { return *room_; }
  services::HttpTransport& http() { return *http_; }

 private:
  std::string appId() const;  // roomAppId without the blanks a hand-edited setting may carry
  void afterSignIn(const services::SignInResult& r);
  void writeRecord(const services::UserData& values, const char* okLine, const char* errorLine);
  void setDisplayNameToId();
  void OnEvent(std::uint8_t code, const services::RoomValue& content, int sender);
  void bindEvents();
  // The joiner of a room whose creator speaks another protocol: the room is left, the player told.
  void refuseOtherVersion(const char* why);
  void pump();
  void buyGoods(bool cue, int index, int price, std::function<void(bool ok)> done);
  void setUpRoomCallbacks(services::RoomCallbacks& cb);
  void readOpponentRecord(bool asOwner);
  void onChatDisconnected();
  void sendInvitationReply(int kind, const std::string& to, const std::string& room);
  void dispatchInvitation(const std::string& sender, const std::string& text);
  void invitationStopped(const std::string& sender);
  void enterPrivateRoom(const std::string& room);
  void foundOpponent(bool rejected);
  // AccountSessionResume.cpp.
  void onRoomLinkLost(const std::string& cause);
  bool frameUnderWay(const services::LostRoom& lost);
  void beginResume(const services::LostRoom& lost);
  void resumeStep();
  void connectRoomLink();
  void roomLinkFailed(const std::string& why);
  void signInAgain(std::function<void(bool ok)> done);
  void backInSeat();
  // The seat given up: no more tries, and the link on its way to the lobby. `joinPending`: a
  // join by name was sent and not answered yet.
  void giveUpSeat(bool joinPending);
  void frameLost(const std::string& why, bool joinPending = false);
  void showResumeNotice(int seconds);
  void hideResumeNotice();
  void noteAwaySeconds(std::uint8_t code, const services::RoomValue& content, int sender);
  void showAwaySeconds();
  struct Resume {
    bool active = false;
    std::string room;
    int actor = 0;
    double startedAt = 0, nextTryAt = 0;
    int tries = 0;
    int shownSeconds = -1;
    bool atTable = false, stopTimerWas = false;
    bool signedInAgain = false;
    bool joining = false;  // the join by name is on its way
  } resume_;
  bool linkPending_ = false;      // a room token asked for or a link connecting, until it authenticates or fails
  int linkAttempts_ = 0;          // numbers the token requests: only the latest one's answer acts
  bool frameLostNotice_ = false;  // shown once the menu is up
  bool leaveOnJoin_ = false;      // the answer to a join by name given up on: left at once
  int awaySeconds_ = 0;           // from the daemon's latest 151: how long the opponent's seat is kept

  std::unique_ptr<services::HttpTransport> http_;
  std::unique_ptr<services::AccountClient> account_;
  std::unique_ptr<services::RoomClient> room_;
  std::shared_ptr<services::ChatClient> chat_;
  std::vector<std::shared_ptr<services::ChatClient>> retiredChats_;  // replaced inside their own handler
  int chatRetries_ = 0;        // disconnects since the last subscribed chat client
  std::string challengeRoom_;  // the private room of the challenge this player sent last, until answered
  engine::Engine::PumpId pumpId_ = 0;
  int eventSubscription_ = 0;
  // Listens in every room, so it is the one that logs numbers no event has.
  MatchDispatch roomEvents_;
  int coinWritesInFlight_ = 0;
  int balanceReads_ = 0;  // numbers the balance reads: only the latest one's answer is shown
  bool stakeHeld_ = false;
  int stakesSettled_ = 0;
  void showBalance(long long balance);
  bool purchaseInFlight_ = false;
  std::unique_ptr<RoomMatchChannel> matchChannel_;
  std::unique_ptr<services::WebDownloads> downloads_;
  bool waitingToStart_ = false;
  bool tornDown_ = false;
  std::vector<std::uint16_t> roomEntryPorts_;  // the room hosts the daemon handed out with the token
};

// The menu's switch-user action: the same teardown, the room service disconnected and every
// preference (and stored credential) erased, so the next start shows the login panel.
void switchUserFromMenu();

// Destroys the long-lived sign-in objects (both managers, the connection-lost dialog), resets
// the session's player and loads "LoginSplash". `clearLogged` lets the new scene resume.
void restartSignIn(bool clearLogged);

// Before the process ends: runs frames until the record writes on the wire have been answered
// (for at most `writesCap`) and the room events sent have been acknowledged (for at most
// `eventsCap`, while the room link lasts). A reward or purchase cut off at exit is lost to the
// player, and a frame's last events cut off would leave the opponent a winner as well.
void finishServiceTraffic(engine::Engine& e, std::chrono::milliseconds writesCap, std::chrono::milliseconds eventsCap);

}  // namespace rl
