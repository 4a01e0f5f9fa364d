#pragma once
// Small builders for the shop's and the free-coin screen's controls on the overlay.

#include <functional>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"
#include "ui/SceneKit.h"

namespace rl::menu {

constexpr int kWidgetLayer = scenes::kUiLayer;
constexpr int kWidgetOrder = 60;  // above the menu's own controls

engine::TexturePtr rounded(int w, int h, int r, Color top, Color bottom);
engine::TexturePtr orangeButton(Vector2 size);
engine::TexturePtr blueButton(Vector2 size);
engine::GameObject* node(engine::Scene& s, const std::string& name, engine::GameObject* parent, Vector3 at);
engine::Text* label(engine::Scene& s, const std::string& name, engine::GameObject* parent, const std::string& text,
                    Vector3 at, float size, bool bold = false, Color color = Color::white(),
                    engine::Text::Align align = engine::Text::Align::Center);
engine::Image* picture(engine::Scene& s, const std::string& name, engine::GameObject* parent, Vector3 at, Vector2 size,
                       engine::TexturePtr tex, int order, Color tint = Color::white());
struct Made {
  engine::Button* button;
  engine::Text* text;
};
// The camera of a preview scene that shows only these controls, on the night backdrop.
void previewCamera(engine::Scene& s);
Made button(engine::Scene& s, const std::string& name, engine::GameObject* parent, const std::string& caption,
            Vector3 at, Vector2 size, engine::TexturePtr tex, std::function<void()> onClick);

}  // namespace rl::menu
