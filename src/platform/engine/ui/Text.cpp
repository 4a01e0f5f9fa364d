/*
 * Lays text out into lines, each with its own glyph texture, and draws one quad per line. The
 * layout is kept between draws and rebuilt only when the text, pixel size, weight or wrap width
 * changes. Colour, alignment and line spacing are applied while drawing, so changing them costs no
 * new textures.
 */
#include "platform/engine/ui/Text.h"

#include <cmath>
#include <sstream>

#include "platform/engine/GameObject.h"

namespace rl::engine {

void Text::draw(const DrawContext& ctx) {
  if (text.empty() || color.a <= 0) return;
  float scale = gameObject().lossyScale().y;
  int px = static_cast<int>(std::lround(fontSize * ctx.pixelsPerUnit * scale));
  if (px < 2) return;
  px = std::min(px, 512);
  if (px != cachePx_ || bold != cacheBold_ || text != cacheText_ || wrapWidth != cacheWrap_) {
    cache_.clear();
    std::istringstream in(text);
    std::string line;
    // Glyph textures are as wide as the device draws them, so measuring one is rendering it.
    const float maxPx = wrapWidth * ctx.pixelsPerUnit * scale;
    while (std::getline(in, line)) {
      if (wrapWidth <= 0 || line.empty()) {
        // An empty line keeps an entry without a texture, so it still takes up its height.
        cache_.push_back({line, line.empty() ? nullptr : ctx.device.textTexture(line, px, bold)});
        continue;
      }
      std::istringstream words(line);
      std::string word, current;
      TexturePtr currentTex;
      while (words >> word) {
        std::string longer = current.empty() ? word : current + " " + word;
        TexturePtr tex = ctx.device.textTexture(longer, px, bold);
        // Words are added until the line grows too wide, then the last line that fitted is stored.
        // A single word wider than the limit stays whole, since there is nothing before it to
        // break after.
        if (!current.empty() && tex->width() > maxPx) {
          cache_.push_back({current, currentTex});
          current = word;
          currentTex = ctx.device.textTexture(word, px, bold);
        } else {
          current = std::move(longer);
          currentTex = std::move(tex);
        }
      }
      if (!current.empty()) cache_.push_back({current, currentTex});
    }
    cachePx_ = px;
    cacheBold_ = bold;
    cacheText_ = text;
    cacheWrap_ = wrapWidth;
  }
  // Glyph textures are rendered at the device's pixel size, so their world size follows.
  float unitsPerPx = 1.0f / (ctx.pixelsPerUnit * (scale != 0 ? scale : 1));
  float lineH = fontSize * lineSpacing;
  // Centres the block on the object: three lines with a line height of 1 sit at 1, 0 and -1.
  float top = (static_cast<float>(cache_.size()) - 1) * lineH * 0.5f;
  for (size_t i = 0; i < cache_.size(); ++i) {
    const auto& l = cache_[i];
    if (!l.tex) continue;
    Vector2 sz{l.tex->width() * unitsPerPx, l.tex->height() * unitsPerPx};
    // The quad is placed by its centre, so left alignment shifts it by half its width to put its
    // left edge on the object's position.
    float x = align == Align::Left ? sz.x * 0.5f : align == Align::Right ? -sz.x * 0.5f : 0;
    drawQuad(ctx, l.tex.get(), sz, {x, top - static_cast<float>(i) * lineH}, color);
  }
}

}  // namespace rl::engine
