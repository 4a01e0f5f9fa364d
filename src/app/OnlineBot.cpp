#include "app/OnlineBot.h"

#include "accounts/PlayFabManager.h"
#include "menu/TableCatalogue.h"
#include "platform/engine/Engine.h"
#include "scenes/MenuTables.h"
#include "state/GameManager.h"
#include "table/CueController.h"
#include "table/WinnerControllerScript.h"

namespace rl {

void OnlineBot::takePictures(const std::string& scene) {
  GameManager& g = GameManager::Instance();
  // The pot part-way through its count; the table just after the break has been judged; the result.
  if (!matchUpShot_ && scene == "Menu" && g.readyToAnimateCoins && ++matchUpFrames_ == 150) {
    matchUpShot_ = true;
    capture("matchup");
  }
  if (!tableShot_ && scene == "GameScene" && g.ballsStriked && ++tableFrames_ == 20) {
    tableShot_ = true;
    capture("table");
  }
  if (!winnerShot_ && scene == "WinnerScene" && resultReported_ && frames_ == 20) {
    winnerShot_ = true;
    capture("winner");
  }
}

void OnlineBot::update() {
  if (done) return;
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
