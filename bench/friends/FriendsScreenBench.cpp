// The friends screen's frame cost: an open empty screen against one with 200 friends, idle and
// while a finger drags the list, and the same 200 with every row drawing (no viewport culling).
// Drawing goes to a device that only takes the triangles, so the figures are the engine's own
// work per frame (update, layout, sorting, clipping), not the rasteriser's.
#include <benchmark/benchmark.h>

#include "friends/FriendPictures.h"
#include "friends/FriendsMenu.h"
#include "friends/FriendsScreenBuilder.h"
#include "ui/MenuWidgets.h"

namespace {

using namespace rl;
using namespace rl::engine;

class TakingDevice : public RenderDevice {
 public:
  void clear(Color) override {}
  void drawTriangles(const Texture*, const std::vector<Vertex>& v, const std::vector<int>&) override {
    vertices += v.size();
  }
  TexturePtr textTexture(const std::string& text, int px, bool) override {
    return std::make_shared<Texture>(std::max<int>(1, static_cast<int>(text.size()) * px / 2), std::max(1, px));
  }
  void setClip(const ClipRect*) override {}
  std::size_t vertices = 0;
};

class DrawingBackend : public NullBackend {
 public:
  DrawingBackend() : NullBackend(1280, 720, 16'666'667) {}
  RenderDevice* beginDraw(bool) override { return &device; }
  bool endDraw(const std::string&) override { return true; }
  TakingDevice device;
};

struct Screen {
  DrawingBackend backend;
  Engine engine{backend};
  FriendsMenu* menu = nullptr;

  explicit Screen(int friends, bool cull = true) {
    engine.defineScene("Friends", [this](Scene& s) {
      menu::previewCamera(s);
      menu = menu::addFriendsScreen(s);
    });
    engine.loadScene("Friends");
    engine.frame();
    menu->hooks.readRecord = [](const std::string& id, std::function<void(const services::UserData&)> ok,
                                FriendsHooks::Fail) {
      ok({{"PlayerAvatarUrl", "pic:" + id}});
    };
    menu->hooks.loadPicture = [](const std::string& url, std::function<void(TexturePtr)> done) {
      done(menu::friendPlaceholder(url, menu::kFriendPicturePixels));
    };
    if (!cull) menu->rowHeight = 1e6f;  // every row counts as inside the viewport
    const int backEnd = friends / 2;
    std::vector<std::string> ids, names;
    for (int i = 0; i < backEnd; ++i) {
      ids.push_back("pf" + std::to_string(i));
      names.push_back("Back-end friend " + std::to_string(i));
    }
    menu->addAccountFriends(ids, names, {});
    for (int i = 0; i < backEnd; ++i) menu->updateFriendStatus(i % 3 ? 0 : 2, ids[static_cast<std::size_t>(i)]);
    for (int i = backEnd; i < friends; ++i)
      menu->AddSocialFriend("Social friend " + std::to_string(i), "s" + std::to_string(i), "pic:s" + std::to_string(i));
    menu->showFriends({}, {}, {});
    for (int i = 0; i < 3; ++i) engine.frame();
  }
};

void report(benchmark::State& state, Screen& s) {
  state.counters["drawnRows"] = s.menu->drawnRows();
  state.counters["vertices/frame"] =
      benchmark::Counter(static_cast<double>(s.backend.device.vertices), benchmark::Counter::kAvgIterations);
}

void BM_FriendsScreenIdle(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  s.backend.device.vertices = 0;
  for (auto _ : state) s.engine.frame();
  report(state, s);
}
BENCHMARK(BM_FriendsScreenIdle)->Arg(0)->Arg(7)->Arg(200);

// A finger held on the list, sweeping it down and up.
void BM_FriendsScreenDragging(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  Vector2 at{400, 200};
  s.engine.input().push(InputEvent::down(0, at));
  s.engine.frame();
  s.backend.device.vertices = 0;
  int n = 0;
  for (auto _ : state) {
    at.y = 200 + static_cast<float>((n++ % 120) < 60 ? (n % 60) * 5 : (60 - n % 60) * 5);
    s.engine.input().push(InputEvent::move(0, at));
    s.engine.frame();
  }
  report(state, s);
}
BENCHMARK(BM_FriendsScreenDragging)->Arg(0)->Arg(200);

void BM_FriendsScreenIdleEveryRowDrawn(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)), false);
  s.backend.device.vertices = 0;
  for (auto _ : state) s.engine.frame();
  report(state, s);
}
BENCHMARK(BM_FriendsScreenIdleEveryRowDrawn)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
