#pragma once
// The headless online bot: signs in as a guest, picks its table, meets the other player through
// the services daemon, lets the table bot play each frame, asks for the given number of
// rematches, and reports every step as one line on standard output.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "match/MatchProtocol.h"
#include "platform/engine/Component.h"
#include "platform/math/Vector.h"
#include "rules/ShotJudge.h"

namespace rl {

class OnlineBot : public engine::Component {
 public:
  int table = 1;
  int rematches = 0;
  std::function<void(const std::string&)> report;
  // Given a name, writes the frame being drawn to a picture of that name (empty: no pictures).
  std::function<void(const std::string& name)> capture;
  bool done = false;
  bool failed = false;

  // Friends mode: no random match. Adds these accounts as friends, then (if asked) watches the
  // friends' presence, challenges one friend on `table` once it is online, and answers
  // invitations ("accept" or "reject"; empty: leaves them). With none of the last three it stops
  // once the friends are added.
  bool friendsMode = false;
  std::vector<std::string> addFriends;
  bool watchFriends = false;
  std::string challenge;
  std::string answer;             // also the answer to the opponent's friend request at the table
  bool befriendOpponent = false;  // at the table, use the add-friend control once it is shown
  // "id:password" of a social-network user: sign in through the network's log-in screen, as a
  // player would, instead of as a guest.
  std::string socialLogin;

  void update() override;
  void fixedUpdate() override;

 private:
  enum class Stage { SigningIn, Searching, Friends, Playing, Result, Leaving };
  Stage stage_ = Stage::SigningIn;
  int frames_ = 0;
  int settledAtStart_ = 0;
  std::chrono::steady_clock::time_point resultSince_{};
  int coinsAtStart_ = 0, coinsOffTable_ = 0;
  bool resultReported_ = false;
  int menuFrames_ = 0;
  int matchUpFrames_ = -1, tableFrames_ = -1;
  bool matchUpShot_ = false, tableShot_ = false, winnerShot_ = false;
  // A drop-out at the table: this side reconnecting, the other waiting, and this side back.
  int reconnectFrames_ = 0, waitingFrames_ = 0, resumedFrames_ = 0;
  bool reconnectShot_ = false, waitingShot_ = false, resumedShot_ = false, wasResuming_ = false;
  void takePictures(const std::string& scene);
  void watchSync();
  void checkFinalApplied();
  // Every shot judged again as the daemon would judge it, from the table at the strike and the
  // strike, and told against that shot's final snapshot: "judge shot N agrees" or "... differs".
  void judgeStrike(const match::Strike& s);
  void checkJudged(const std::vector<Vector3>& finalSnapshot, bool sent);
  std::optional<rules::Judgement> judged_;
  int judgedShots_ = 0;
  int stepsSinceFinal_ = 0;
  bool syncWatched_ = false;
  int syncShots_ = 0;
  std::vector<Vector3> lastFinal_;

  void startFriends();
  void friendsStep();
  void reportPresence();
  void tableFriendStep();
  int tableFriendFrames_ = 0;
  // Frames a dialog is left open before it is pictured, so that its window has grown into place.
  static constexpr int kSettleFrames = 24;
  int smallMenuWait_ = 0, requestWait_ = 0, invitationWait_ = 0;
  int addFriendShown_ = -1;  // -1 not looked at yet
  bool askedOpponent_ = false, requestAnswered_ = false, smallMenuShot_ = false, requestShot_ = false;
  int addsPending_ = 0;
  bool friendsWatched_ = false, challengeSent_ = false, invitationShot_ = false;
  std::vector<std::vector<std::string>> statusesSeen_;
  std::string lastInvitation_;
  void socialSignInStep();
  bool socialLoginOpened_ = false, socialLoginSent_ = false;
  // The friends screen is pictured once its rows and pictures had time to arrive.
  std::chrono::steady_clock::time_point friendsShotAt_{};
  bool friendsShot_ = false;
};

}  // namespace rl
