#pragma once
// The menu's visual language, shared by the scenes that open dialogs over the menu or the table:
// rounded panels, pill buttons, the dimmed backdrop and the window that grows into place.

#include <functional>
#include <string>

#include "ui/SceneKit.h"

namespace rl::scenes::menukit {

inline const Color kGold = Color::rgb255(255, 214, 102);
inline const Color kInk = Color::rgb255(60, 30, 8);
inline const Color kSoft = Color::rgb255(186, 204, 232);

struct Style {
  Color top, bottom, ink;
};
inline const Style kOrange{Color::rgb255(255, 196, 64), Color::rgb255(224, 128, 24), kInk};
inline const Style kGreen{Color::rgb255(120, 226, 110), Color::rgb255(36, 150, 64), Color::rgb255(8, 40, 14)};
inline const Style kBlue{Color::rgb255(96, 180, 255), Color::rgb255(36, 110, 220), Color::rgb255(6, 24, 60)};
inline const Style kGrey{Color::rgb255(120, 136, 164), Color::rgb255(70, 84, 110), Color::white()};

engine::GameObject* node(engine::Scene& s, const std::string& name, engine::GameObject* parent, Vector3 at);

engine::Image* panel(engine::Scene& s, const std::string& name, engine::GameObject* parent, Vector3 at, Vector2 size,
                     int order, Color top, Color bottom, float radius);

engine::Text* text(engine::Scene& s, const std::string& name, engine::GameObject* parent, const std::string& t,
                   Vector3 at, float size, bool bold, Color color, int order = 20,
                   engine::Text::Align align = engine::Text::Align::Center);

engine::Button* pill(engine::Scene& s, const std::string& name, engine::GameObject* parent, const std::string& caption,
                     Vector3 at, Vector2 size, const Style& style, int order, std::function<void()> onClick,
                     float textScale = 0.44f);

// A screen-wide dim under a dialog that also keeps taps off what lies below.
engine::Image* dimBackdrop(engine::Scene& s, engine::GameObject* parent, int order);

// A dialog window's frame: a light rim and the dark blue fill inside it, at `order` and one above.
void windowFrame(engine::Scene& s, engine::GameObject* window, Vector3 at, Vector2 size, int order);

// A dialog over `parent`: the dim at `order`, then a "Window" that grows in, framed at `at` in
// `size` from order + 1. Returns the window, for the dialog's contents.
engine::GameObject* dialogWindow(engine::Scene& s, engine::GameObject* parent, Vector3 at, Vector2 size, int order);

// A dialog's window grows into place when it opens: 0.25 s, eased out.
class PopIn : public engine::Component {
 public:
  void onEnable() override;
  void update() override;

 private:
  static constexpr float kFrom = 0.85f, kSeconds = 0.25f;
  float t_ = kSeconds;
};

}  // namespace rl::scenes::menukit
