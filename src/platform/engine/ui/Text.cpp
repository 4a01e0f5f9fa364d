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
  if (px != cachePx_ || bold != cacheBold_ || text != cacheText_) {
    cache_.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) cache_.push_back({line, line.empty() ? nullptr : ctx.device.textTexture(line, px, bold)});
    cachePx_ = px;
    cacheBold_ = bold;
    cacheText_ = text;
  }
  // Glyph textures are rendered at the device's pixel size, so their world size follows.
  float unitsPerPx = 1.0f / (ctx.pixelsPerUnit * (scale != 0 ? scale : 1));
  float lineH = fontSize * lineSpacing;
  float top = (static_cast<float>(cache_.size()) - 1) * lineH * 0.5f;
  for (size_t i = 0; i < cache_.size(); ++i) {
    const auto& l = cache_[i];
    if (!l.tex) continue;
    Vector2 sz{l.tex->width() * unitsPerPx, l.tex->height() * unitsPerPx};
    float x = align == Align::Left ? sz.x * 0.5f : align == Align::Right ? -sz.x * 0.5f : 0;
    drawQuad(ctx, l.tex.get(), sz, {x, top - static_cast<float>(i) * lineH}, color);
  }
}

}  // namespace rl::engine
