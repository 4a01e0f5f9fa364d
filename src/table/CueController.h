#pragma once
// The table controller on the cue ball: aiming by touch, ball in hand, the strike, the
// replay of the opponent's shot from snapshots, the turn hand-overs, the match events of the
// table, the rules' shot judgement and the aiming guide.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "match/MatchChannel.h"
#include "match/MatchProtocol.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "platform/rigidbody/PhysicsWorld.h"
#include "platform/rigidbody/Rigidbody.h"
#include "table/EightBallRules.h"
#include "table/PeerValues.h"

namespace rl {

class ShotPowerScript;
class SpinController;
class GameControllerScript;
class PottedBallsDisplay;

class CueController : public engine::Component, public RuleHost {
 public:
  using GO = engine::Ref<engine::GameObject>;

  // Scene links and state, in the order the table's design lists them.
  GO cue;
  GO posDetector;
  engine::Ref<rigidbody::Rigidbody> myRigidbody;
  bool isServer = false;
  engine::Ref<engine::LineRenderer> lineRenderer, lineRenderer2, lineRenderer3;
  GO ShotPowerInd;
  engine::Ref<ShotPowerScript> ShotPowerIndicator;
  GO targetLine;
  GO circle;
  std::optional<rigidbody::SphereCastHit> hitInfo;
  struct Ray {
    Vector3 origin, direction;
  } ray;
  uint32_t layerMask = (1u << 0) | (1u << 8);  // the cushions' layer and the balls'
  Vector3 endPosition;
  float radius = 0.19f;
  bool displayTouched = false;
  bool isFirstTouch = false;
  int steps = 0;
  bool shouldShot = false;
  bool startShoot = false;
  bool firstShotDone = false;
  int fixedCounter = 0;
  bool dataSent = false;
  bool canCount = false;
  bool ballsInMovement = false;
  bool canRun = false;
  SnapshotQueue multiplayerDataArray;  // the other device's shot, not yet played here
  bool startMovement = false;
  int counterFixPositionMulti = 0;
  Vector3 multiFirstShotPower;
  Vector3 circleShotPos, initShotPos;
  Vector3 shotDirection;
  bool ballCollideFirst = false;
  Vector3 trickShotAdd;
  bool spinShowed = false;
  GO cueSpinObject;
  bool opponentShotStart = false;
  bool opponentBallsStoped = false;
  bool shotMyTurnDone = false;
  // The watcher said its replay of this shot came to rest; the shot is judged once this
  // table's balls are at rest too.
  bool restReported = false;
  // Game time of this device's last strike, and of the other device's as it arrived; -1 when
  // no shot is running. A shot runs no longer than a turn's clock.
  double struckAt = -1, opponentStruckAt = -1;
  GO gameControllerObject;
  bool movingWhiteBall = false;
  GO whiteBallLimits;
  GO ballHand;
  GO youWonMessage;
  engine::Ref<PottedBallsDisplay> pottedBallsDisplay;
  std::vector<GO> callPocketsButtons;
  std::vector<GO> calledPockets;
  bool canShowControllers = true;
  engine::Ref<engine::Text> prizeText;
  std::vector<engine::Ref<engine::AudioSource>> audioSources;
  GO audioController;
  GO friendRequestDialog;
  GO wrongBall;
  std::vector<engine::TexturePtr> cueTextures;
  GO chatButton;
  Vector3 touchMousePos;
  bool IsMiniRotaion = false;
  bool canCheckAnotherCueRotation = true;

  // The last judged result as the banner shows it (offline: for the player who shot, or for
  // the person against the computer), and as the rules gave it to the shooter.
  bool resultShown = false, resultWinning = false, shooterWon = false;
  // Offline, the player (1 or 2) the computer plays; 0 when people play both.
  int computerPlayer = 0;
  // The fault message of each judged shot, kept past the hand-over that clears the game's copy.
  int shotsJudged = 0;
  std::string lastJudgedFault;

  // The room the table talks through; null offline.
  MatchChannel* channel = nullptr;
  // Runs just before the strike's impulse (the shot replay starts recording there).
  std::function<void()> beforeStrike;
  // Runs once this device's strike is applied, with the strike as the room's event carries it.
  std::function<void(const match::Strike&)> struck;
  // Runs before a frame's state from the daemon goes on the table: a shot recorded or replayed
  // from the old state is no longer this table's.
  std::function<void()> beforeFrameState;
  // False while touches must not aim the cue (the computer's turn, a replay running).
  bool acceptsTouches = true;

  // Turn cycle.
  void setMyTurn(bool showTurnMessage);
  void setOpponentTurn();
  void setTurnOffline(bool showTurnMessage);
  // An offline turn whose time ran out: it passes with ball in hand, with no shot to judge.
  void timeOutOffline();
  // This device's shot ran past the clock without coming to rest: its balls were stopped and
  // the final snapshot went out; the turn passes as the clock's time-out passes it.
  void shotTimedOut();
  // Seconds a shot may run: a whole turn on the shooter's clock.
  float shotSeconds(bool mine) const;
  void ShowAllControllers();
  void HideAllControllers();
  void changeCueImage(int index);
  void removeOnEventCall();
  // Told of each final snapshot: on the shooter as it goes out (sent), on the watcher
  // as it arrives, before it is used. For measurements.
  static inline std::function<void(const Snapshot& finalSnapshot, bool sent)> finalSnapshotObserver;
  // The opponent left the room mid-frame: this player wins at once.
  void opponentLeft();
  void OnEvent(uint8_t eventcode, const MatchValue& content, int senderid);
  void setPrizeText();

  // The cue ball is on the cloth and in play: its object on, its body taking part, not dropping.
  bool cueBallInPlay() const;
  // A cue ball out of play goes back on the centre spot (in hand when inHand); false when it
  // was in play. No turn starts with it off the table.
  bool returnCueBall(bool inHand);

  // Rules.
  void checkShot();
  void checkBallsTypes(bool fault, bool wasServer, bool setSolid);
  void getNewWhiteBallPosition(bool center);
  void callPocket();
  void hidePocketButtons();
  void hideCalledPockets();

  // Aiming guide.
  void drawTargetLines();
  void drawLine(Vector3 linePos);

  // Engine callbacks.
  void awake() override;
  void start() override;
  void update() override;
  void fixedUpdate() override;
  void onDestroy() override;
  void onApplicationPause(bool paused) override;
  void onPointerDown(const engine::PointerEvent& e) override;
  void onPointerDrag(const engine::PointerEvent& e) override;
  void onPointerUp(const engine::PointerEvent& e, bool over) override;
  int executionOrder() const override { return -10; }  // before the table's other components

  // RuleHost
  void hideAllControllers() override { HideAllControllers(); }
  void playTableSound(int index) override;
  void showResultBanner(bool winningPicture) override;
  void showPottedBalls(bool ownSolid) override;
  void respotCueBall(bool centre) override { getNewWhiteBallPosition(centre); }
  bool cueBallOffTable() const override { return !cueBallInPlay(); }
  void markOpponentBallsStopped() override { opponentBallsStoped = true; }
  void startMyTurn(bool showTurnMessage) override { setMyTurn(showTurnMessage); }
  void startOpponentTurn() override { setOpponentTurn(); }
  void raiseBreakPlayed() override { raise<MatchEvent::BreakPlayed>({}); }
  void raiseFrameWon() override { raise<MatchEvent::SenderWon>({}); }
  void raiseFrameLost() override { raise<MatchEvent::SenderLost>({}); }
  void raiseGroups(bool receiverOwnsSolids) override { raise<MatchEvent::Groups>({receiverOwnsSolids}); }

  // Sends a table event to the other device; nothing offline.
  template <MatchEvent E>
  void raise(const MatchPayload<E>& payload) {
    raiseValue(code(E), match::encode(payload));
  }
  // Applies a snapshot to the balls, as far as it covers them.
  static void applySnapshot(const Snapshot& s);

 private:
  engine::Routine cueRotation();
  engine::Routine myTurn(bool showTurnMessage);
  void handOverOffline(bool showTurnMessage);
  void strike();
  void resetSpin();       // the spin marker back to the centre, and no spin
  void clearTurnFacts();  // the rules' facts about the current shot
  void firstContactCorrection();
  physics::World::RepeatedCast firstContactCast_;  // the shot's line, asked each tick until the first contact
  void replayStep();
  void onFaultReceived(const std::string& text);
  // Why the daemon's state cannot go on this table, or empty once it is on.
  std::string takeFrameState(const match::FrameStateView& state);
  void dropShotInProgress();
  void raiseValue(uint8_t code, const MatchValue& content);
  void bindEvents();
  // An event from the other device that cannot go on this table: dropped, with a line in the log.
  void refuse(MatchEvent e, const char* why) { events_.refuse(code(e), why); }
  void showResultFromEvent(bool iWon);
  GameControllerScript* clock() const;
  Vector3 cueBallPosition() const;
  int subscription_ = 0;
  std::weak_ptr<void> channelLife_;
  bool pointerOnBall_ = false;
  bool overflowLogged_ = false;  // once a shot
  MatchDispatch events_;
};

}  // namespace rl
