// Animation clips, and the UI elements driven through the loop.
#include <cmath>

#include "EngineFixture.h"
#include "platform/engine/Animation.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Text.h"

namespace rl::engine::testing {
namespace {

TEST_F(EngineTest, AnimationEndHookRunsOnceAndLeavesTheLastKey) {
  GameObject* g = engine.createObject("banner");
  auto* img = g->addComponent<Image>();
  auto* anim = g->addComponent<Animation>();
  int ends = 0;
  std::vector<std::string> clipEnds;
  // The fields are name, length in seconds, whether it loops, the tracks and the end hook. Both
  // tracks end at 0.3 s, the same moment as the clip.
  anim->addClip({"scaleIn",
                 0.3f,
                 false,
                 {{AnimProperty::Scale, "", {AnimKey::vec(0, {0, 0, 1}), AnimKey::vec(0.3f, {1, 1, 1})}},
                  {AnimProperty::Alpha, "", {AnimKey::scalar(0, 0), AnimKey::scalar(0.3f, 1)}}},
                 [&] { ++ends; }});
  anim->onClipEnd = [&](const std::string& n) { clipEnds.push_back(n); };
  // An unknown clip name is reported by the return value and starts nothing.
  EXPECT_FALSE(anim->play("missing"));
  ASSERT_TRUE(anim->play("scaleIn"));
  frames(10);  // 160 ms: half way
  // The value between two keys is a straight line: 0.16 s of 0.3 s gives a scale of about 0.533.
  EXPECT_NEAR(g->localScale.x, 0.16f / 0.3f, 1e-4);
  EXPECT_TRUE(anim->isPlaying("scaleIn"));
  // Now 640 ms in all, more than twice the clip's length, so a hook that ran again on later frames
  // would be counted.
  frames(30);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(clipEnds, std::vector<std::string>{"scaleIn"});
  EXPECT_FALSE(anim->isPlaying());
  // The last frame rarely falls exactly on 0.3 s, so the clip has to set its final key itself
  // instead of stopping just short of it.
  EXPECT_FLOAT_EQ(g->localScale.x, 1);
  EXPECT_FLOAT_EQ(img->color.a, 1);

  // A looping clip's hook runs at each wrap; stop() ends it without a hook.
  int wraps = 0;
  anim->addClip(
      {"pulse", 0.1f, true, {{AnimProperty::Fill, "", {AnimKey::scalar(0, 0), AnimKey::scalar(0.1f, 1)}}}, [&] {
         ++wraps;
       }});
  anim->play("pulse");
  frames(20);  // 320 ms
  // The clip lasts 100 ms, so in 320 ms it wraps at 100, 200 and 300.
  EXPECT_EQ(wraps, 3);
  anim->stop();
  frames(20);
  EXPECT_EQ(wraps, 3);
}

// A device that keeps the area of what it is asked to fill.
struct AreaDevice : RenderDevice {
  double area = 0;
  int calls = 0;
  void clear(Color) override {}
  void drawTriangles(const Texture*, const std::vector<Vertex>& v, const std::vector<int>& idx) override {
    ++calls;
    // Three indices make one triangle. Testing i + 2 against the size skips an incomplete group
    // and, unlike subtracting from an unsigned size, also works for an empty list.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
      Vector2 a = v[static_cast<size_t>(idx[i])].pos, b = v[static_cast<size_t>(idx[i + 1])].pos,
              c = v[static_cast<size_t>(idx[i + 2])].pos;
      // Half the cross product of two edges is the triangle's area, and the absolute value makes
      // the winding order irrelevant. Overlapping triangles are counted twice, so a fill that
      // covers a spot more than once fails the test.
      area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
    }
  }
  TexturePtr textTexture(const std::string&, int, bool) override { return std::make_shared<Texture>(10, 10); }
  void setClip(const ClipRect*) override {}
};

struct DrawingBackend : NullBackend {
  AreaDevice dev;
  RenderDevice* beginDraw(bool) override {
    // Reset at the start of each frame, so after frame() the device holds the figures of that
    // frame alone.
    dev.area = 0;
    dev.calls = 0;
    return &dev;
  }
  bool endDraw(const std::string&) override { return true; }
};

TEST(ImageFill, FilledAreaFollowsTheFillAmountForEveryMethod) {
  DrawingBackend backend;
  Engine engine(backend);
  auto* cam = engine.createObject("cam")->addComponent<Camera>();
  // This is half the visible height, so 7.2 units fill the screen; at 100 px per unit that is 720
  // px.
  cam->orthographicSize = 3.6f;  // 100 px per unit
  auto* img = engine.createObject("ring")->addComponent<Image>();
  img->size = {2, 1};  // 200 x 100 px
  struct Case {
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float fill;
  };
  // Origin and direction vary as well as the amount, since neither may change how much is filled.
  // Amounts of 0 and 1 cover the empty and the full shape.
  const Case cases[] = {
      {Image::FillMethod::None, 0, true, 0.3f},        {Image::FillMethod::Horizontal, 0, true, 0.25f},
      {Image::FillMethod::Horizontal, 1, true, 0.6f},  {Image::FillMethod::Vertical, 1, true, 0.5f},
      {Image::FillMethod::Radial360, 0, true, 0.125f}, {Image::FillMethod::Radial360, 0, true, 0.5f},
      {Image::FillMethod::Radial360, 2, false, 0.75f}, {Image::FillMethod::Radial360, 3, true, 1.0f},
      {Image::FillMethod::Radial360, 0, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.method) * 100 + c.fill * 10);
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillClockwise = c.clockwise;
    img->fillAmount = c.fill;
    engine.frame();
    // The full picture is 200 x 100 = 20000 square pixels, and without a fill method the amount is
    // ignored. Radial fills of 0.5 and 0.75 still match the plain share, because each quarter turn
    // from the top covers an equal quarter of the rectangle.
    double expected = 20000.0 * (c.method == Image::FillMethod::None ? 1.0 : c.fill);
    // A radial fill sweeps an angle, not an area: 45 degrees from the top of a 2:1 rectangle
    // ends on the top edge half way to the corner.
    if (c.method == Image::FillMethod::Radial360 && c.fill == 0.125f) expected = 10000.0 * (0.5 * 0.5 * 0.5);
    // The tolerance is 200 square pixels. For the eighth turn the expected area is a triangle with
    // legs of 50 px, 1250 square pixels, where a plain eighth would be 2500.
    EXPECT_NEAR(backend.dev.area, expected, 20000.0 * 0.01);
  }
}

TEST_F(EngineTest, ButtonClicksOnReleaseOverItAndNotAfterADragOrWhenDisabled) {
  auto* cam = engine.createObject("cam")->addComponent<Camera>();
  cam->orthographicSize = 3.6f;
  GameObject* g = engine.createObject("PlayButton");
  g->addComponent<Image>()->size = {2, 1};
  auto* button = g->addComponent<Button>();
  int clicks = 0;
  button->addListener([&] { ++clicks; });
  // The press gets a frame of its own; the move and the release arrive together in the next. The
  // button must therefore notice a drag even when it ends within the same frame.
  auto tap = [&](Vector2 down, Vector2 up) {
    engine.input().push(InputEvent::down(0, down));
    engine.frame();
    engine.input().push(InputEvent::move(0, up));
    engine.input().push(InputEvent::up(0, up));
    engine.frame();
  };
  // The finger slips by 5 px across and 2 px up or down, which must still count as a click.
  tap({640, 360}, {645, 362});
  EXPECT_EQ(clicks, 1);
  tap({640, 360}, {1000, 360});  // released outside
  // The button covers x from 540 to 740, so both ends lie on it; the 80 px of travel alone must
  // cancel the click.
  tap({600, 360}, {680, 360});   // dragged across: a scroll, not a click
  EXPECT_EQ(clicks, 1);
  button->interactable = false;
  tap({640, 360}, {640, 360});
  EXPECT_EQ(clicks, 1);
  // The disabled look is applied by the frames that tap() runs, so no extra frame is needed.
  EXPECT_FLOAT_EQ(g->getComponent<Image>()->color.a, button->disabledColor.a);
}

TEST_F(EngineTest, InputFieldTakesTypedTextWithinItsLimitAndMasksPasswords) {
  auto* cam = engine.createObject("cam")->addComponent<Camera>();
  cam->orthographicSize = 3.6f;
  GameObject* g = engine.createObject("Password");
  // The object has no image to be hit, so it needs an area of its own. At 100 px per unit it
  // covers x from 440 to 840 and y from 310 to 410 around the screen centre.
  g->hitArea = HitArea::rect(4, 1);
  auto* label = engine.createObject("Text", g)->addComponent<Text>();
  auto* hint = engine.createObject("Placeholder", g)->addComponent<Text>();
  auto* field = g->addComponent<InputField>();
  field->textComponent = label;
  field->placeholder = hint;
  field->password = true;
  field->characterLimit = 5;
  std::string ended;
  field->onEndEdit = [&](const std::string& t) { ended = t; };
  // The hint's visibility is checked after a frame has run with the field still empty.
  engine.frame();
  EXPECT_TRUE(hint->gameObject().activeSelf());

  engine.input().push(InputEvent::down(0, {640, 360}));
  // Press and release within one frame must still give the field the focus.
  engine.input().push(InputEvent::up(0, {640, 360}));
  engine.frame();
  EXPECT_TRUE(field->isFocused());
  // Two pieces of text arrive in one frame and must be joined in order. Together they have 8
  // characters, and the limit cuts them to 5.
  engine.input().push(InputEvent::textInput("pä"));
  engine.input().push(InputEvent::textInput("ssword"));
  engine.frame();
  EXPECT_EQ(field->text, "pässw");  // five characters, the umlaut counted once
  // One star for each character, not for each byte: the umlaut takes two bytes, so counting bytes
  // would give six. The real text stays in the field.
  EXPECT_EQ(label->text, "*****");
  EXPECT_FALSE(hint->gameObject().activeSelf());
  engine.input().push(InputEvent::keyDown(Key::Backspace));
  engine.input().push(InputEvent::keyUp(Key::Backspace));
  engine.frame();
  // One key press removes one whole character from the end.
  EXPECT_EQ(field->text, "päss");
  engine.input().push(InputEvent::down(0, {100, 100}));  // a touch elsewhere ends the edit
  engine.frame();
  EXPECT_FALSE(field->isFocused());
  // The callback gets the real text, not the stars.
  EXPECT_EQ(ended, "päss");
}

TEST_F(EngineTest, ScrollViewFollowsTheDragWithinTheContent) {
  auto* cam = engine.createObject("cam")->addComponent<Camera>();
  cam->orthographicSize = 3.6f;
  GameObject* view = engine.createObject("FriendsList");
  GameObject* content = engine.createObject("Content", view);
  auto* scroll = view->addComponent<ScrollRect>();
  scroll->content = content;
  scroll->viewportSize = {4, 4};
  // The content is 10 units high in a viewport of 4, which leaves 6 units to scroll.
  scroll->contentSize = {4, 10};
  scroll->deceleration = 0;
  engine.frame();
  EXPECT_FLOAT_EQ(scroll->normalizedY(), 0);
  engine.input().push(InputEvent::down(0, {640, 300}));
  engine.frame();
  // 300 px are 3 units, half of the 6 available, hence 0.5 below. The list follows the finger
  // while it is still down.
  engine.input().push(InputEvent::move(0, {640, 600}));  // up by 3 units
  engine.frame();
  EXPECT_NEAR(scroll->normalizedY(), 0.5f, 1e-4);
  // Would be 17 units from the start of the drag; the position has to stop at the end of the
  // content.
  engine.input().push(InputEvent::move(0, {640, 2000}));  // far past the end
  engine.frame();
  EXPECT_FLOAT_EQ(scroll->normalizedY(), 1);
  engine.input().push(InputEvent::up(0, {640, 2000}));
  engine.frame();
  // A drag that starts outside the viewport moves nothing.
  engine.input().push(InputEvent::down(0, {100, 300}));
  engine.frame();
  engine.input().push(InputEvent::move(0, {100, 0}));
  engine.frame();
  // The viewport covers x from 440 to 840, so a touch at 100 misses it. The position is at its
  // end, and the downward movement would have brought it back had the drag been taken.
  EXPECT_FLOAT_EQ(scroll->normalizedY(), 1);
}

}  // namespace
}  // namespace rl::engine::testing

namespace rl::engine::testing {
namespace {

TEST_F(EngineTest, SoundPlayersPlayForTheirClipsLengthStopAndLoop) {
  auto clip = std::make_shared<AudioClip>();
  // 22050 samples at 44100 per second. Silence is enough, because the test looks at the playing
  // time and not at the sound.
  clip->samples.assign(44100 / 2, 0);  // half a second
  auto* once = engine.createObject("once")->addComponent<AudioSource>();
  once->clip = clip;
  auto* looped = engine.createObject("loop")->addComponent<AudioSource>();
  // Both players share one clip, so each has to keep its own playing position.
  looped->clip = clip;
  looped->loop = true;
  engine.frame();
  once->play();
  looped->play();
  once->setVolume(3);  // kept within 0..1
  EXPECT_FLOAT_EQ(once->volume(), 1);
  frames(20);  // 0.32 s
  EXPECT_TRUE(once->isPlaying());
  frames(20);  // 0.64 s
  EXPECT_FALSE(once->isPlaying());
  // The looped player has passed the end of the clip and started over, while the other one has
  // stopped by itself.
  EXPECT_TRUE(looped->isPlaying());
  once->play();
  once->stop();
  EXPECT_FALSE(once->isPlaying());
  looped->gameObject().setActive(false);  // a switched-off player falls silent
  EXPECT_FALSE(looped->isPlaying());
  looped->gameObject().setActive(true);
  looped->play();
  EXPECT_TRUE(looped->isPlaying());
}

// Glyphs 10 px wide and 20 high; keeps the width of every line it is asked to draw.
struct LineWidthDevice : RenderDevice {
  std::vector<float> widths;
  void clear(Color) override {}
  void drawTriangles(const Texture*, const std::vector<Vertex>& v, const std::vector<int>&) override {
    // Starts from the first vertex, so the list must not be empty.
    float lo = v[0].pos.x, hi = v[0].pos.x;
    for (const auto& p : v) lo = std::min(lo, p.pos.x), hi = std::max(hi, p.pos.x);
    // Each draw call counts as one line of text. Rounding removes the small errors of converting
    // units to pixels, so the widths can be compared exactly.
    widths.push_back(std::round(hi - lo));
  }
  TexturePtr textTexture(const std::string& t, int, bool) override {
    // Counts bytes, which equals characters for the plain ASCII texts used here.
    return std::make_shared<Texture>(10 * static_cast<int>(t.size()), 20);
  }
  void setClip(const ClipRect*) override {}
};

TEST(TextWrap, LongLinesBreakBetweenWordsWithinTheWidth) {
  struct Backend : NullBackend {
    LineWidthDevice dev;
    RenderDevice* beginDraw(bool) override {
      // Cleared for each frame, so the list holds the lines of the latest frame from top to
      // bottom.
      dev.widths.clear();
      return &dev;
    }
    bool endDraw(const std::string&) override { return true; }
  } backend;
  Engine engine(backend);
  engine.createObject("cam")->addComponent<Camera>()->orthographicSize = 3.6f;  // 100 px per unit
  auto* label = engine.createObject("label")->addComponent<Text>();
  // 0.2 units are 20 px, the height of the textures made above, so a glyph stays 10 px wide on
  // screen.
  label->fontSize = 0.2f;
  struct Case {
    const char* text;
    float wrap;
    std::vector<float> widths;
  };
  // With 75 px to fill, "aaa bbb" takes 70 and a third word would make 110, so the line breaks.
  // "ccc dddd" would need 80, so it breaks again, giving 70, 30 and 40; the space at a break is
  // not drawn. A wrap width of 0 turns wrapping off, and a line break in the text applies even
  // when there is room left.
  const Case cases[] = {
      {"aaa bbb ccc dddd", 0.75f, {70, 30, 40}},
      {"aaa bbb ccc dddd", 0, {160}},
      {"aaaaaaaaaa b", 0.5f, {100, 10}},  // a word wider than the line keeps a line of its own
      {"aa bb\ncc", 2.0f, {50, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    label->text = c.text;
    label->wrapWidth = c.wrap;
    // The same label is reused, so the frame must pick up both the new text and the new width.
    engine.frame();
    EXPECT_EQ(backend.dev.widths, c.widths);
  }
  EXPECT_EQ(label->text, "aa bb\ncc") << "the text itself is never changed";
}

}  // namespace
}  // namespace rl::engine::testing
