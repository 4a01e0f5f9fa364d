#pragma once
// Where the remote-settings objects enter the scenes: the controller with its update panel
// (from the entry scene) and the cross-promotion panel (from the menu).

#include "platform/engine/Scene.h"

namespace rl::config {

// The overlay layer and half height of every scene's UI camera (ui/SceneKit.h).
inline constexpr int kOverlayLayer = 5;
inline constexpr float kOverlayHalfHeight = 3.6f;

// Creates GameConfigManager and its update panel, kept across scene loads; does nothing when
// they already exist.
void addRemoteSettings(engine::Scene& scene);

// The cross-promotion panel in the scene's lower right corner. Also creates the remote-settings
// controller if the app was started past the entry scene.
void addPromotionPanel(engine::Scene& scene);

}  // namespace rl::config
