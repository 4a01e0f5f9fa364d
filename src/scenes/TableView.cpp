/*
 * Builds the pool table's picture as a stack of flat quads under one root object at the bed's
 * centre, so every piece is placed by its offset from that centre. Sizes grow outwards from the
 * measured bed by the cushion and rail widths. The footprint adds the same two widths, which keeps
 * its rectangle equal to the outer edge of the drawn rails. From back to front the order is rails,
 * sights, cushions, cloth, pockets.
 */
#include "scenes/TableView.h"

#include "menu/TableCatalogue.h"
#include "state/GameManager.h"

#include "scenes/SceneKit.h"

#include "platform/engine/ui/Image.h"
#include "table/TableArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {
constexpr float kCushion = 0.22f, kRail = 0.55f;

Image* quad(Scene& s, GameObject* parent, const char* name, Vector3 at, Vector2 size, int order, TexturePtr tex,
            Color tint = Color::white()) {
  return addImage(s, name, parent, 0, at, size, order, std::move(tex), tint);
}
}  // namespace

TableFootprint tableFootprint(const BedExtent& bed) {
  const float m = kCushion + kRail;
  return {bed.xMin - m, bed.yMin - m, bed.xMax + m, bed.yMax + m};
}

GameObject* buildTableView(Scene& s, const BedExtent& bed) {
  const float R = 0.19f;
  const float cushion = kCushion, rail = kRail;
  const float w = bed.xMax - bed.xMin, h = bed.yMax - bed.yMin;
  const float cx = bed.centreX(), cy = bed.centreY();
  GameObject* root = s.create("Table");
  root->localPosition = {cx, cy, 0};

  const float outerW = w + 2 * (cushion + rail), outerH = h + 2 * (cushion + rail);
  quad(s, root, "Rails", {0, 0, 0.4f}, {outerW, outerH}, -30, art::wood(1024, 512));
  // Each table of the menu has its own cloth (SetTableTexture).
  const TableEntry* entry = findTable(GameManager::Instance().tableNumber);
  // A table number without an entry takes table 0's cloth, and the fixed green serves if that is
  // absent too.
  if (!entry) entry = findTable(0);
  const Color clothColor = entry ? entry->cloth : Color::rgb255(22, 110, 62);
  // This is a full rectangle, not a frame: the cloth drawn over it leaves a border 0.22 wide in
  // view, at three quarters of the cloth's colour.
  quad(s, root, "Cushions", {0, 0, 0.3f}, {w + 2 * cushion, h + 2 * cushion}, -25, nullptr,
       Color{clothColor.r * 0.75f, clothColor.g * 0.75f, clothColor.b * 0.75f, 1});
  quad(s, root, "Cloth", {0, 0, 0.2f}, {w, h}, -20, art::cloth(512, 256, clothColor));

  // Six pockets: the corners and the middle of each long side.
  auto pocketTex = art::pocket(128);
  const float px = w * 0.5f + cushion * 0.45f, py = h * 0.5f + cushion * 0.45f;
  const Vector3 pockets[6] = {{-px, py, 0}, {0, py + 0.1f, 0}, {px, py, 0}, {-px, -py, 0}, {0, -py - 0.1f, 0}, {px, -py, 0}};
  for (int i = 0; i < 6; ++i) {
    bool side = i == 1 || i == 4;
    // With R at 0.19 a corner pocket comes to 0.798 across and a side pocket to about 0.898.
    float d = (side ? 2.25f : 2.0f) * 2 * R * 1.05f;
    quad(s, root, ("Pocket" + std::to_string(i + 1)).c_str(), {pockets[i].x, pockets[i].y, 0.1f}, {d, d}, -15,
         pocketTex);
  }
  // Diamond sights: three between each pair of pockets along the rails.
  auto dia = art::diamond(32);
  const float ry = h * 0.5f + cushion + rail * 0.5f, rx = w * 0.5f + cushion + rail * 0.5f;
  for (int k = 1; k < 8; ++k) {
    if (k == 4) continue;  // the side pocket sits there
    // Steps are eighths of the bed's length from its left end: at the default width of 10.748, k =
    // 1 gives about -4.03.
    float x = -w * 0.5f + w * static_cast<float>(k) / 8;
    quad(s, root, "Diamond", {x, ry, 0.35f}, {0.14f, 0.14f}, -28, dia);
    quad(s, root, "Diamond", {x, -ry, 0.35f}, {0.14f, 0.14f}, -28, dia);
  }
  for (int k = 1; k < 4; ++k) {
    float y = -h * 0.5f + h * static_cast<float>(k) / 4;
    quad(s, root, "Diamond", {rx, y, 0.35f}, {0.14f, 0.14f}, -28, dia);
    quad(s, root, "Diamond", {-rx, y, 0.35f}, {0.14f, 0.14f}, -28, dia);
  }
  return root;
}

}  // namespace rl::scenes
