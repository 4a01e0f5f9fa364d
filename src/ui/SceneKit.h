#pragma once
// Small builders shared by the scene definitions: cameras, labels, buttons.

#include <functional>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace rl {
class CameraAdjustSize;
}

namespace rl::scenes {

constexpr int kUiLayer = 5;
constexpr float kUiHalfHeight = 3.6f;  // overlay units: 100 px per unit on a 720-pixel-high screen

// The table camera (tagged "MainCamera", drawing layer 0, keeping at least 14.2 units of width
// in view) and the overlay camera above it (drawing the UI layer). Returns the table camera's
// framing, for a scene that has more to keep in view.
CameraAdjustSize* addCameras(engine::Scene& s, Vector3 tableCameraAt, Color background);

engine::Text* addLabel(engine::Scene& s, const std::string& name, const std::string& text, Vector3 at, float size,
                       bool bold = false, engine::GameObject* parent = nullptr);

// A rounded button on the overlay with a caption; onClick runs on a click.
engine::Button* addButton(engine::Scene& s, const std::string& name, const std::string& caption, Vector3 at,
                          Vector2 size, std::function<void()> onClick);

// A picture of a size in world units on an object of its own.
engine::Image* addImage(engine::Scene& s, const std::string& name, engine::GameObject* parent, int layer, Vector3 at,
                        Vector2 size, int order, engine::TexturePtr tex, Color tint = Color::white());

// A picture from one of the art painters, painted once per process for these arguments.
engine::TexturePtr cachedArt(const std::string& kind, int a, int b, int c,
                             const std::function<engine::TexturePtr()>& paint);

// A full-screen overlay backdrop picture.
engine::Image* addBackdrop(engine::Scene& s, Color top, Color bottom);

}  // namespace rl::scenes
