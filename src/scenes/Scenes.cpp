#include "scenes/Scenes.h"

#include "scenes/RackPicture.h"
#include "scenes/SceneKit.h"
#include "scenes/TableView.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {

const Color kNight = Color::rgb255(14, 24, 40);

// A screen that only names itself and links to the scenes next to it.
void placeholder(Scene& s, const std::string& title, const std::string& subtitle,
                 std::vector<std::pair<std::string, std::string>> links) {
  addCameras(s, {0, 0, -10}, kNight);
  addBackdrop(s, Color::rgb255(24, 44, 78), kNight);
  addLabel(s, "Title", title, {0, 1.6f, 0}, 0.9f, true);
  addLabel(s, "Subtitle", subtitle, {0, 0.85f, 0}, 0.32f)->color = Color::rgb255(180, 200, 230);
  float y = -0.2f;
  for (auto& [caption, target] : links) {
    Engine* e = &s.engine();
    std::string to = target;
    addButton(s, caption + "Button", caption, {0, y, 0}, {3.2f, 0.8f}, [e, to] { e->loadScene(to); });
    y -= 1.0f;
  }
}

void gameScene(Scene& s) {
  BedExtent bed;
  // The table sits a little low so the top bar has room above it.
  addCameras(s, {bed.centreX(), bed.centreY() + 0.42f, -10}, Color::rgb255(18, 22, 28));
  buildTableView(s, bed);
  buildRackPicture(s);
  addLabel(s, "SceneName", "GameScene", {0, 3.2f, 0}, 0.36f, true)->color = Color::rgb255(235, 235, 235);
  addButton(s, "MenuButton", "Menu", {-5.3f, 3.15f, 0}, {1.6f, 0.55f}, [e = &s.engine()] { e->loadScene("Menu"); });
}

}  // namespace

void defineScenes(Engine& e) {
  e.defineScene("LoginSplash", [](Scene& s) {
    placeholder(s, "Rackline", "Eight-ball pool", {{"Play", "Menu"}});
  });
  e.defineScene("Menu", [](Scene& s) {
    placeholder(s, "Menu", "Choose a table", {{"Play Offline", "GameScene"}, {"Results", "WinnerScene"}, {"Sign Out", "LoginSplash"}});
  });
  e.defineScene("GameScene", gameScene);
  e.defineScene("WinnerScene", [](Scene& s) {
    placeholder(s, "WinnerScene", "End of the frame", {{"Menu", "Menu"}});
  });
}

}  // namespace rl::scenes
