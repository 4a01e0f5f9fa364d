#pragma once
// Text labels in the DejaVu font: one or more lines ('\n'), a line height in world units,
// aligned about the object's position.

#include <string>
#include <vector>

#include "platform/engine/Renderer.h"

namespace rl::engine {

class Text : public Renderer {
 public:
  enum class Align { Left, Center, Right };

  std::string text;
  float fontSize = 0.5f;  // line height, world units
  bool bold = false;
  Align align = Align::Center;
  float lineSpacing = 1.15f;  // in line heights
  // Lines longer than this (world units, before the object's scale) break between words; 0: never.
  // `text` keeps the words as given.
  float wrapWidth = 0;

  void draw(const DrawContext& ctx) override;

 private:
  struct Line {
    std::string text;
    TexturePtr tex;
  };
  std::vector<Line> cache_;
  int cachePx_ = 0;
  bool cacheBold_ = false;
  std::string cacheText_;
  float cacheWrap_ = 0;
};

}  // namespace rl::engine
