/*
 * Draws the table as flat pictures under one root placed at the bed's centre, so positions below
 * the root are relative to that centre. Rails, cushions and cloth are full rectangles, each
 * smaller than the last, and the sorting orders let the inner ones cover the outer. The cloth
 * colour comes from the session's current match, so the table number must be set before the build.
 */
#include "scenes/TableView.h"

#include "catalogue/TableCatalogue.h"

#include "ui/SceneKit.h"

#include "platform/engine/ui/Image.h"
#include "state/GameSession.h"
#include "table/TableArt.h"

namespace rl::scenes {

using namespace rl::engine;

namespace {
// Widths added on each side of the bed. The footprint and the drawn rails both use them, so
// changing one here keeps the two in step.
constexpr float kCushion = 0.22f, kRail = 0.55f;
// Sorting orders, bottom to top.
constexpr int kRailsOrder = -30, kCushionsOrder = -25, kPocketRimOrder = -22, kClothOrder = -20, kPocketHoleOrder = -15;

Image* quad(Scene& s, GameObject* parent, const char* name, Vector3 at, Vector2 size, int order, TexturePtr tex,
            Color tint = Color::white()) {
  return addImage(s, name, parent, 0, at, size, order, std::move(tex), tint);
}
}  // namespace

// With the default bed the margin is 0.22 + 0.55 = 0.77, so xMin goes from -5.355 to -6.125.
TableFootprint tableFootprint(const BedExtent& bed) {
  const float m = kCushion + kRail;
  return {bed.xMin - m, bed.yMin - m, bed.xMax + m, bed.yMax + m};
}

GameObject* buildTableView(Scene& s, const BedExtent& bed, const physics::Table& table) {
  const float cushion = kCushion, rail = kRail;
  const float w = bed.xMax - bed.xMin, h = bed.yMax - bed.yMin;
  const float cx = bed.centreX(), cy = bed.centreY();
  GameObject* root = s.create("Table");
  root->localPosition = {cx, cy, 0};

  const float outerW = w + 2 * (cushion + rail), outerH = h + 2 * (cushion + rail);
  quad(s, root, "Rails", {0, 0, 0.4f}, {outerW, outerH}, kRailsOrder, art::wood(1024, 512));
  // Each table of the menu has its own cloth (SetTableTexture).
  const TableEntry* entry = findTable(session().match.tableNumber);
  // An unknown table number takes entry 0's cloth, and a fixed green if that is not found either.
  if (!entry) entry = findTable(0);
  const Color clothColor = entry ? entry->cloth : Color::rgb255(22, 110, 62);
  quad(s, root, "Cushions", {0, 0, 0.3f}, {w + 2 * cushion, h + 2 * cushion}, kCushionsOrder, nullptr,
       Color{clothColor.r * 0.75f, clothColor.g * 0.75f, clothColor.b * 0.75f, 1});
  quad(s, root, "Cloth", {0, 0, 0.2f}, {w, h}, kClothOrder, art::cloth(512, 256, clothColor));

  // The opening's edge on the capture circle, the rim's inner edge meeting it.
  auto rimTex = art::pocket(128), holeTex = art::pocketHole(128);
  const float capture = static_cast<float>(table.geometry.captureRadius);
  // The textures' edges lie inside their quads, so each quad is enlarged to put its edge on the
  // capture circle: an edge at 0.8 with radius 0.3 would need a quad 0.75 wide.
  const float holeSize = 2 * capture / art::kPocketHoleEdge, rimSize = 2 * capture / art::kPocketRimInner;
  for (int i = 0; i < 6; ++i) {
    const physics::Vec3 c = table.pocketCentres[static_cast<size_t>(i)];
    const std::string name = "Pocket" + std::to_string(i + 1);
    // Pocket centres share the bed's coordinates, so the root's position is taken off.
    const float x = static_cast<float>(c.x) - cx, y = static_cast<float>(c.y) - cy;
    quad(s, root, name.c_str(), {x, y, 0.25f}, {rimSize, rimSize}, kPocketRimOrder, rimTex);
    quad(s, root, (name + "Hole").c_str(), {x, y, 0.1f}, {holeSize, holeSize}, kPocketHoleOrder, holeTex);
  }
  // Diamond sights: three between each pair of pockets along the rails.
  auto dia = art::diamond(32);
  const float ry = h * 0.5f + cushion + rail * 0.5f, rx = w * 0.5f + cushion + rail * 0.5f;
  for (int k = 1; k < 8; ++k) {
    if (k == 4) continue;  // the side pocket sits there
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
