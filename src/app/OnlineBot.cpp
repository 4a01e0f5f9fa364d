#include "app/OnlineBot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "accounts/PlayFabManager.h"
#include "menu/TableCatalogue.h"
#include "platform/engine/Engine.h"
#include "scenes/MenuTables.h"
#include "state/GameManager.h"
#include "table/BallBodies.h"
#include "table/CueController.h"
#include "table/WinnerControllerScript.h"

namespace rl {

void OnlineBot::takePictures(const std::string& scene) {
  GameManager& g = GameManager::Instance();
  // The pot part-way through its count; the table after the break; the result.
  if (!matchUpShot_ && scene == "Menu" && g.readyToAnimateCoins && ++matchUpFrames_ == 150) {
    matchUpShot_ = true;
    capture("matchup");
  }
  // The break on both tables alike: a few frames after its final snapshot went out or went on.
  if (!tableShot_ && scene == "GameScene" && syncShots_ >= 1 && ++tableFrames_ == 10) {
    tableShot_ = true;
    capture("table");
  }
  if (!winnerShot_ && scene == "WinnerScene" && resultReported_ && frames_ == 20) {
    winnerShot_ = true;
    capture("winner");
  }
}

namespace {
GameManager& g0() { return GameManager::Instance(); }
// On the cloth: inside the bed (a potted ball lies in a pocket or the rail, outside it).
bool onBed(Vector3 p) {
  return p.x > -5.355f && p.x < 5.393f && p.y > -3.288f && p.y < 1.995f && std::abs(p.z + 0.24f) < 0.1f;
}
// The largest distance between the balls on this table's bed and those the snapshot has there,
// before the snapshot goes on: how far the two simulations drifted apart.
float drift(const std::vector<Vector3>& s) {
  float worst = 0;
  for (size_t i = 0; i < g0().balls.size() && 3 * i < s.size(); ++i) {
    engine::GameObject* b = g0().balls[i].get();
    if (b && onBed(b->position()) && onBed(s[3 * i])) worst = std::max(worst, (b->position() - s[3 * i]).magnitude());
  }
  return worst;
}
LockZPosition* bodyScript(size_t i) {
  engine::GameObject* b = i < g0().balls.size() ? g0().balls[i].get() : nullptr;
  return b ? b->getComponent<LockZPosition>() : nullptr;
}
// The balls out of play on this device, by its own flags: bit i for ball i (0 the cue ball).
unsigned pottedMask() {
  unsigned m = 0;
  for (size_t i = 0; i < g0().balls.size(); ++i)
    if (LockZPosition* l = bodyScript(i); l && !l->ballActive) m |= 1u << i;
  return m;
}
}  // namespace

void OnlineBot::watchSync() {
  // Every final snapshot, numbered in the order both devices see them: the shooter tells which
  // balls it has out of play; the watcher, once the snapshot is on, tells its own and how far
  // its balls in play are from the shooter's. The two outputs are compared shot by shot.
  CueController::finalSnapshotObserver = [this](const std::vector<Vector3>& s, bool sent) {
    ++syncShots_;
    char line[96];
    if (sent) {
      std::snprintf(line, sizeof line, "sync sent %d potted %u", syncShots_, pottedMask());
    } else {
      lastFinal_ = s;
      stepsSinceFinal_ = 0;
      std::snprintf(line, sizeof line, "sync shot %d drift %.9g", syncShots_, drift(s));
    }
    if (report) report(line);
  };
}

void OnlineBot::fixedUpdate() {
  // The snapshot went on in the frame's network poll; this is one physics step later, before
  // anything of the next turn (ball in hand, a strike) can move a ball.
  if (!lastFinal_.empty() && ++stepsSinceFinal_ == 2) checkFinalApplied();
}

void OnlineBot::checkFinalApplied() {
  float worst = 0;
  for (size_t i = 0; i < g0().balls.size() && 3 * i < lastFinal_.size(); ++i) {
    LockZPosition* l = bodyScript(i);
    if (!l || !l->ballActive || !LockZPosition::inPlay(lastFinal_[3 * i], lastFinal_[3 * i + 1])) continue;
    worst = std::max(worst, (l->gameObject().position() - lastFinal_[3 * i]).magnitude());
  }
  char line[96];
  std::snprintf(line, sizeof line, "sync applied %d max-diff %.9g potted %u", syncShots_, worst, pottedMask());
  if (report) report(line);
  lastFinal_.clear();
}

void OnlineBot::update() {
  if (done) return;
  if (!syncWatched_) {
    syncWatched_ = true;
    watchSync();
  }
  if (capture) takePictures(engine().activeScene().name());
  GameManager& g = GameManager::Instance();
  PlayFabManager* p = g.playfabManager.get();
  const std::string scene = engine().activeScene().name();
  auto say = [this](const std::string& line) {
    if (report) report(line);
  };
  // The table takes the stake when it starts, so the balance before is the last one off it.
  if (scene != "GameScene") coinsOffTable_ = g.coinsCount;
  auto enterTable = [&] {
    coinsAtStart_ = coinsOffTable_;
    say(std::string("table ") + std::to_string(g.tableNumber) + " against " + g.nameOpponent +
        (g.roomOwner ? " as owner" : " as joiner"));
    stage_ = Stage::Playing;
  };
  switch (stage_) {
    case Stage::SigningIn:
      // The menu's first frame has run and the sign-in's coin writes are in.
      if (scene != "Menu" || !p || p->coinWritesPending() || ++menuFrames_ < 3) return;
      if (const TableEntry* t = findTable(table); !t || t->number == 0) {
        say("no online table " + std::to_string(table));
        failed = done = true;
        return;
      }
      say("signed in as " + p->PlayFabId + " coins " + std::to_string(g.coinsCount));
      scenes::selectTable(table, findTable(table)->fee);
      if (g.dialog && g.dialog->activeSelf()) {  // refused, e.g. "Not Enough Coins!"
        say("refused: " + (g.dialogText ? g.dialogText->text : std::string()));
        failed = done = true;
        return;
      }
      stage_ = Stage::Searching;
      return;
    case Stage::Searching:
      if (scene == "GameScene") enterTable();
      return;
    case Stage::Playing:
      if (scene == "WinnerScene") {
        stage_ = Stage::Result;
        resultReported_ = false;
      } else if (scene == "Menu") {
        say("back in the menu without a result");
        failed = done = true;
      }
      return;
    case Stage::Result: {
      // The opponent's second rematch request reloads the table before this side asked.
      if (scene == "GameScene" && resultReported_) {
        if (rematches > 0) --rematches;
        enterTable();
        return;
      }
      if (scene != "WinnerScene") return;
      if (p && p->coinWritesPending()) return;
      if (!resultReported_) {
        resultReported_ = true;
        say(std::string("result ") + (g.iWon ? "won" : "lost") + " coins " + std::to_string(coinsAtStart_) + " -> " +
            std::to_string(g.coinsCount) + " stake " + std::to_string(g.payoutCoins));
        frames_ = 0;
      }
      // A few frames for the opponent's own result to settle before the next step.
      if (++frames_ < 30) return;
      auto* w = engine().find("WinnerController");
      auto* script = w ? w->getComponent<WinnerControllerScript>() : nullptr;
      if (!script) return;
      if (rematches > 0 && !g.opponentDisconnected) {
        --rematches;
        script->sendRematchRequest();
        stage_ = Stage::Searching;
        return;
      }
      script->loadMenuScene();
      stage_ = Stage::Leaving;
      return;
    }
    case Stage::Leaving:
      if (scene != "Menu" || (p && p->coinWritesPending())) return;
      say("final coins " + std::to_string(g.coinsCount));
      done = true;
      return;
  }
}

}  // namespace rl
