#pragma once
// The table's power bar, spin panel and clock as the table controller calls them; their
// components live in their own files.

#include <string>

#include <vector>

#include "platform/engine/Animation.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "state/StaticStrings.h"

namespace rl {

class CueController;

// The vertical power bar (slide in "MakeVisible", out "ShotPowerAnimation").
class ShotPowerScript : public engine::Component {
 public:
  engine::Ref<CueController> cueScript;
  engine::Ref<engine::Image> shotColorIndicator;
  Color initColor;
  engine::Ref<engine::GameObject> posEnd;
  bool mouseDown = false;
  engine::Ref<engine::GameObject> cue;
  engine::Ref<engine::GameObject> cueMain;
  engine::Ref<engine::GameObject> cueMainMoveTo;
  Vector3 initialPos, LocalInitialPos;
  float initYPos = 0;
  engine::Ref<engine::GameObject> mainObject;
  engine::Ref<engine::Animation> anim;
  bool deactivateDone = false;
  Vector3 initMainCuePos, initMainCouPositionDetector;
  engine::Ref<engine::GameObject> Tips;
  Vector3 StartPoint, TargetPoint;
  engine::Ref<engine::GameObject> miniRotaion;

  void resetCue();
  void deactivate() { mouseDown = false; }
  void setIndicatorColor();
  void ChangeAnimation();
  // The slide animations and the fine-aim wheel that comes and goes with them.
  void slideIn();
  void slideOut();

  void start() override;
  void update() override;
  void onPointerDown(const engine::PointerEvent& e) override;
  void onPointerUp(const engine::PointerEvent& e, bool over) override;

  // The power for a slider at cueY: 0 below 1/50 of the travel, else (pull / travel)^2 x 50,
  // truncated to 1..50.
  static int stepsFor(float cueY, float restY, float endY);

 private:
  float pointerWorldY() const;
  float shownX_ = 0, hiddenX_ = 0;
};

// The spin panel's large cue-ball face.
class SpinController : public engine::Component {
 public:
  engine::Ref<engine::GameObject> circle1, circle2;
  bool mouseDown = false;
  Vector3 initialPosStart, initialPos, initialPosCircle2;
  bool firstTouchDone = false;
  engine::Ref<engine::Animation> anim;
  engine::Ref<CueController> cueControllerScript;
  engine::Ref<engine::GameObject> blackRect;
  engine::Ref<engine::Animation> anim2;
  Vector3 localPosInit;
  bool fT = false;
  Vector3 centerStart;

  void resetPositions();
  void hideController();
  void changePositionOpponent(Vector3 pos);
  void open();

  void start() override;
  void update() override;
  void onPointerDown(const engine::PointerEvent& e) override;
  void onPointerUp(const engine::PointerEvent& e, bool over) override;

  // The spin offset for a small-marker displacement d: (0, -d.x / 20, -d.y / 20).
  static Vector3 spinOffset(Vector3 d) { return {0, -d.x / 20, -d.y / 20}; }
  // p kept within the 1.65 disc around the centre (x and y only).
  static Vector3 clampToFace(Vector3 p, Vector3 centre);

 private:
  // The marker to the face's point under a screen position, and the spin with it.
  void moveMarker(Vector2 screen);
};

// The turn clock rings and the message bubble.
class GameControllerScript : public engine::Component {
 public:
  engine::Ref<engine::Image> imageClock1, imageClock2;
  engine::Ref<engine::Animation> messageBubble;
  engine::Ref<engine::Text> messageBubbleText;
  int currentImage = 1;
  float playerTime = 60;
  engine::Ref<engine::GameObject> cueController;
  engine::Ref<engine::GameObject> shotPowerObject;
  double messageTime = 0;
  std::vector<engine::Ref<engine::AudioSource>> audioSources;
  bool timeSoundsStarted = false;
  float waitingOpponentTime = 0;
  // Where the bubble stands when player 1 speaks, and player 2: its centre and size, the
  // picture drawn for that size, and its text's height (the text wraps within the bubble).
  struct BubbleFrame {
    float x = 0, width = 6.2f, height = 0.62f, fontSize = 0.27f;
    engine::TexturePtr picture;
  };
  BubbleFrame bubbleFrame1, bubbleFrame2;  // the scene lays them out
  // The players' names on one device (the computer, when it plays, goes by its own).
  std::string offlineName1 = StaticStrings::offlineModePlayer1Name,
              offlineName2 = StaticStrings::offlineModePlayer2Name;

  void showMessage(const std::string& text);
  void hideBubble();
  // A shot was struck or the frame is over: what the bubble says, or is about to, is stale.
  void dropMessages();
  void resetTimers(int currentTimer, bool showMessageBool);
  void stopSound();

  void start() override;
  void update() override;

  // Seconds a ring runs: the base time, plus the cue's time rating online.
  static float turnSeconds(int ring, bool offline, float base, int cueTime, int opponentCueTime);

 private:
  void showNow(const std::string& text);
  void timeOut(bool localRing);
  engine::Routine countdown();
  bool counting_ = false;
};

}  // namespace rl
