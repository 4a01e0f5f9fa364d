/*
 * Shows which balls are still to be potted as two rows of icons, and serves the message pictures
 * and the pocket-calling buttons. Balls are counted from zero here: solids 0 to 6, the 8 at 7,
 * stripes 8 to 14. Until the rows are shown, potted balls are just noted in the removed lists;
 * building the rows then hides those icons, and later pots animate an icon and close the gap. A
 * whole table state can also be loaded, which rebuilds everything. A pocket button writes its
 * choice to the shared frame state and raises an event.
 */
#include "table/TableDisplays.h"

#include <algorithm>

#include "state/GameSession.h"
#include "state/SceneObjects.h"
#include "table/CueController.h"
#include "table/FrameState.h"

namespace rl {

using engine::GameObject;

namespace {
GameSession& gm() { return session(); }
bool contains(const std::vector<int>& v, int k) { return std::find(v.begin(), v.end(), k) != v.end(); }
}  // namespace

void PottedBallsDisplay::start() {
  if (!parent) parent = &gameObject();
}

void PottedBallsDisplay::showPottedBalls(bool own) {
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  ownSolid = own;
  if (!g.match.offlineMode) frame.ownSolids = own;
  pottedBallsVisible = true;
  // One slot per ball, found by its zero-based number. Slot 7 stays empty, as neither row makes an
  // icon for the 8.
  balls.assign(15, {});
  if (GameObject* msg = ballsTypeMessage.get()) {
    msg->setActive(true);
    bool addressedHasSolids = !g.match.offlineMode ? own
                                                   : (frame.offlinePlayerTurn == 1 ? frame.offlinePlayer1OwnSolid
                                                                                   : !frame.offlinePlayer1OwnSolid);
    if (addressedHasSolids)
      if (auto* c = msg->getComponent<ChangeBallsMessageText>()) c->changeSprite();
    if (auto* a = msg->getComponent<engine::Animation>()) a->play("BallsMessageAnimation");
  }
  // The solids' row starts counting at the number already potted, so its gap falls at the outer
  // end and the rest stay packed towards the other row.
  cc = static_cast<int>(removedBallsSolid.size());
  for (int i = 0; i < 7; ++i) addIcon(true, i);
  cc = 0;
  for (int i = 0; i < 7; ++i) addIcon(false, i);
}

// The array is indexed by ball number, so ball 1 is noted as 0 and the 8 is left out. With no
// group given, the lists are filled but no rows are drawn.
void PottedBallsDisplay::showState(std::optional<bool> own, const std::array<bool, 16>& potted) {
  for (auto& icon : balls)
    if (GameObject* o = icon.get()) {
      o->setActive(false);
      engine().destroy(o);
    }
  balls.clear();
  pottedBallsVisible = false;
  removedBallsSolid.clear();
  removedBallsStriped.clear();
  for (int n = 1; n <= 15; ++n)
    if (potted[static_cast<size_t>(n)] && n != 8) (n < 8 ? removedBallsSolid : removedBallsStriped).push_back(n - 1);
  if (own) showPottedBalls(*own);
}

void PottedBallsDisplay::addIcon(bool leftRow, int i) {
  const int k = leftRow ? i : 14 - i;
  GameObject* p = parent.get();
  if (!p) return;
  GameObject* icon = engine().instantiate(iconTemplate, p->position(), {}, p);
  balls[static_cast<size_t>(k)] = icon;
  if (auto* ui = icon->getComponent<BallUIController>()) ui->cont = this;
  // A potted ball's icon keeps its slot but returns before cc is raised, so it takes up no place
  // in the row.
  if (contains(removedBallsSolid, k) || contains(removedBallsStriped, k)) {
    icon->setActive(false);
    return;
  }
  const int count = static_cast<int>(sprite.size());
  const int face = leftRow ? i : count - 1 - i;
  if (auto* img = icon->getComponent<engine::Image>(); img && face >= 0 && face < count)
    img->texture = sprite[static_cast<size_t>(face)];
  const float px = 0, step = 0.5f * static_cast<float>(cc);
  // With own solids, addPos 1 and two solids potted, cc starts at 2 and the first icon shown
  // stands at -3 - 1 + 1 = -3.
  float x;
  if (ownSolid)
    x = leftRow ? px - 3 - addPos + step : px + addPos + step;
  else
    x = leftRow ? px + addPos + 3 - step : px - addPos - step;
  // Laid out in the display's own units, so its scale sizes the rows.
  icon->localPosition = {x - px, 0, 0};
  cc += 1;
}

void PottedBallsDisplay::hidePottedBall(int i) {
  pottedBallNumber = i;
  if (!pottedBallsVisible) {
    if (i < 7)
      removedBallsSolid.push_back(i);
    else if (i > 7)
      removedBallsStriped.push_back(i);
    return;
  }
  if (i < 0 || i >= static_cast<int>(balls.size())) return;
  GameObject* icon = balls[static_cast<size_t>(i)].get();
  if (!icon) return;
  auto* a = icon->getComponent<engine::Animation>();
  // If no animation can play, the icon is hidden and the row closed at once; when one starts,
  // neither is done here.
  if (!a || !a->play("PottedBallsAnimation")) {
    icon->setActive(false);
    moveOtherBalls();
  }
}

// Closes the gap left by pottedBallNumber by moving the icons outside it half a unit inwards, one
// step of addIcon's spacing. Potting 3 moves 2, 1 and 0; 8 is the outermost of its row, so nothing
// moves.
void PottedBallsDisplay::moveOtherBalls() {
  const int k = pottedBallNumber;
  auto shift = [&](int from, int to, float dx) {
    for (int j = from; j >= to; --j)
      if (j >= 0 && j < static_cast<int>(balls.size()))
        if (GameObject* icon = balls[static_cast<size_t>(j)].get()) icon->localPosition.x += dx;
  };
  if (k < 7)
    shift(k - 1, 0, ownSolid ? 0.5f : -0.5f);
  else if (k >= 9)
    shift(k - 1, 8, ownSolid ? -0.5f : 0.5f);
}

namespace {
// An unset picture or empty text leaves what the scene shows in place.
void swapPicture(GameObject& g, const engine::TexturePtr& other, const std::string& otherText) {
  if (auto* img = g.getComponent<engine::Image>(); img && other) img->texture = other;
  if (!otherText.empty())
    if (auto* t = g.getComponentInChildren<engine::Text>()) t->text = otherText;
}
}  // namespace

void ChangeBallsMessageText::changeSprite() { swapPicture(gameObject(), other, otherText); }

void YouWinMessageChangeSprite::changeSprite() { swapPicture(gameObject(), other, otherText); }

void YouWinMessageChangeSprite::loadWinnerScene() {
  GameSession& g = gm();
  engine::Engine& e = engine();
  if (!g.match.offlineMode) {
    e.loadScene("WinnerScene");
    return;
  }
  g.match.roomOwner = false;
  resetAllData(g);
  e.loadScene("Menu");
}

void CallPocketButtonController::start() {
  callPockets.clear();
  for (GameObject* b : engine().findAllWithTag("callPocket")) callPockets.emplace_back(b);
}

void CallPocketButtonController::onPointerUp(const engine::PointerEvent&, bool over) {
  // Sliding off the button before lifting calls no pocket.
  if (!over) return;
  GameSession& g = gm();
  FrameState& frame = frameOf(g);
  frame.calledPocketID = potNumber;
  frame.calledPocket = true;
  if (calledPocket) calledPocket->setActive(true);
  // Hidden buttons are not found by tag at start-up; the table controller knows them all.
  if (CueController* c = sceneRef<CueController>().get(); c && callPockets.size() < c->callPocketsButtons.size())
    callPockets = c->callPocketsButtons;
  for (auto& b : callPockets)
    if (b) {
      if (auto* img = b->getComponent<engine::Image>()) img->color = {1, 1, 1, 0};
    }
  for (auto& b : callPockets)
    if (b) b->setActive(false);
  gameObject().setActive(false);
  // The frame state keeps the pocket counted from 1, while the event counts from 0: pocket 1 is
  // sent as 0.
  if (CueController* c = sceneRef<CueController>().get()) c->raise<MatchEvent::PocketCalled>({potNumber - 1});
}

}  // namespace rl
