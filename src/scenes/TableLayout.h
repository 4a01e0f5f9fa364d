#pragma once
// Where the table's overlay sits, in overlay units (kUiHalfHeight from the screen's centre to
// its top). The table camera keeps the table clear of these bands; the controls are anchored
// to the screen's edges inside them.

#include "ui/SceneKit.h"

namespace rl::scenes::layout {

constexpr float kTopBar = 0.96f;  // height of the top bar
constexpr float kTopBarY = kUiHalfHeight - kTopBar * 0.5f;
constexpr float kLeftColumn = 0.9f;    // power bar and spin indicator, from the left edge
constexpr float kRightColumn = 0.48f;  // fine-aim wheel, from the right edge
constexpr float kGap = 0.04f;          // between the top bar or the bottom edge and the table

// The top bar's tiles, from the edges: the Menu button, then player 1; player 2 at the right.
constexpr float kMenuX = 0.5f;
constexpr float kTile1X = 1.42f;
constexpr float kTile2X = 0.6f;
constexpr float kRing = 0.7f;

// The prize in the middle of the top bar: the coin, then its text (0.3 high, bold) starting at
// kPrizeTextX; the widest it says, "Practice", is 1.4 across in DejaVu Sans Bold.
constexpr float kPrizeCoinX = -0.62f, kPrizeCoin = 0.34f;
constexpr float kPrizeTextX = -0.4f, kPrizeTextWidth = 1.5f;

// The message bubble sits by the speaking player's tile, clear of its ring and of the prize,
// kBubbleWidth across where the bar has the room, else as wide as it has and two lines high.
constexpr float kBubbleWidth = 6.2f, kBubbleHeight = 0.62f, kBubbleTallHeight = 0.86f;
constexpr float kBubbleRingClear = kRing * 0.5f + 0.25f, kBubblePrizeClear = 0.15f;

}  // namespace rl::scenes::layout
