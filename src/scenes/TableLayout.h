#pragma once
// Where the table's overlay sits, in overlay units (kUiHalfHeight from the screen's centre to
// its top). The table camera keeps the table clear of these bands; the controls are anchored
// to the screen's edges inside them.

#include "scenes/SceneKit.h"

namespace rl::scenes::layout {

constexpr float kTopBar = 0.96f;          // height of the top bar
constexpr float kTopBarY = kUiHalfHeight - kTopBar * 0.5f;
constexpr float kLeftColumn = 0.9f;       // power bar and spin indicator, from the left edge
constexpr float kRightColumn = 0.48f;     // fine-aim wheel, from the right edge
constexpr float kGap = 0.04f;             // between the top bar or the bottom edge and the table

// The top bar's tiles, from the edges: the Menu button, then player 1; player 2 at the right.
constexpr float kMenuX = 0.5f;
constexpr float kTile1X = 1.42f;
constexpr float kTile2X = 0.6f;
constexpr float kRing = 0.7f;

}  // namespace rl::scenes::layout
