// Playing the computer: the menu's level choice, and the table set up for the computer as
// player 2 (its name, its level where the stake would be, the shield over the controls while
// it plays).
#include "platform/engine/Engine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "scenes/Scenes.h"
#include "scenes/TableLayout.h"
#include "table/CueController.h"
#include "table/TableBot.h"
#include "table/TableControls.h"
#include "ui/SceneKit.h"
#include "ui/UiArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

// No coins ride on a frame against the computer: its level stands where the stake would.
class ComputerLevelLabel : public Component {
 public:
  std::string text;
  void start() override {
    if (GameObject* prize = engine().find("PrizeText"))
      if (auto* t = prize->getComponent<Text>()) t->text = text;
    if (GameObject* coin = engine().find("PrizeCoin")) coin->setActive(false);
  }
  int executionOrder() const override { return 10; }  // after the table controller has set the prize
};

}  // namespace

void setUpTableBot(Scene& s, TableBot& bot, const TableSettings& t) {
  bot.levels = t.botLevels;
  bot.seed = t.table.rackSeed * 2654435761u + 12345u;
  if (!t.computer) return;
  bot.plays = {t.bots, true};
  bot.levels[1] = *t.computer;
  if (GameObject* white = s.find("WhiteBall", true))
    if (auto* cc = white->getComponent<CueController>()) cc->computerPlayer = 2;
  if (GameObject* gc = s.find("GameController", true))
    if (auto* clock = gc->getComponent<GameControllerScript>()) clock->offlineName2 = "Computer";
  s.create("ComputerLevel")->addComponent<ComputerLevelLabel>()->text = levelName(*t.computer);

  // Below the top bar, so the Menu button and the replay controls stay in reach.
  Engine& e = s.engine();
  const float aspect =
      e.screenHeight() > 0 ? static_cast<float>(e.screenWidth()) / static_cast<float>(e.screenHeight()) : 16.0f / 9;
  const float halfW = kUiHalfHeight * aspect, h = kUiHalfHeight * 2 - layout::kTopBar;
  Image* shield = addImage(s, "ComputerTurnShield", nullptr, kUiLayer, {0, -layout::kTopBar * 0.5f, 0}, {halfW * 2, h},
                           84, nullptr, Color{0, 0, 0, 0});
  shield->gameObject().hitArea = HitArea::rect(halfW * 2, h);
  shield->gameObject().setActive(false);
  bot.touchShield = &shield->gameObject();
}

void showComputerLevelChoice(Engine& e) {
  Scene& s = e.activeScene();
  if (GameObject* entry = s.find("Play the ComputerButton", true)) entry->setActive(false);
  if (GameObject* row = s.find("ComputerLevels", true)) row->setActive(true);
}

}  // namespace rl::scenes
