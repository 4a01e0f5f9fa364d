/*
 * Shows adverts for other games as ordinary scene objects and reports the rewarded ones that ran
 * out. Icons are fetched by load through an HTTP transport that an engine pump keeps polling; show
 * picks a game by weight and builds a full-screen window. A HouseAdvertView on the window's root
 * counts down and at zero calls completed, which tells the rewarded listeners. view_ is the record
 * of an advert being up: while it points to a view, show refuses another.
 */
#include "platform/adverts/HouseAdvertService.h"

#include <cctype>
#include <cmath>

#include "platform/device/PictureCodec.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Text.h"

namespace rl::adverts {

using namespace rl::engine;

// Makes a title from the last part of a package name: "com.example.word_puzzle" becomes "Word
// Puzzle". Only the first letter of each word is changed; the rest keep their case.
std::string displayName(const std::string& packName) {
  std::string last =
      packName.substr(packName.find_last_of('.') == std::string::npos ? 0 : packName.find_last_of('.') + 1);
  std::string out;
  bool up = true;
  for (char c : last) {
    if (c == '_' || c == '-') {
      out += ' ';
      up = true;
    } else {
      // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes,
      // hence the cast.
      out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      up = false;
    }
  }
  // Reached for an empty name or one ending in a dot. The result is therefore never empty, which
  // the initial drawn in show relies on.
  return out.empty() ? "Our new game" : out;
}

// The advert on screen, kept across scene loads; once it is closed the service is free again.
class HouseAdvertView : public Component {
 public:
  // Set to null by the service's destructor; update then stops, so a window that outlives the
  // service cannot call into it.
  HouseAdvertService* service = nullptr;
  bool rewarded = false;
  double left = 0;
  // Latches when the time runs out. The window stays open after that and update keeps running, so
  // without it the reward would be reported on every frame.
  bool done = false;
  Ref<Text> countdown;

  void update() override {
    if (done || !service) return;
    left -= engine().deltaTime();
    if (left <= 0) {
      done = true;
      if (auto* t = countdown.get()) t->text = rewarded ? "Reward earned!" : "";
      if (rewarded) service->completed();
      return;
    }
    // Rounded up, so 4.2 seconds show as 5 and the last second reads 1 rather than 0.
    if (auto* t = countdown.get())
      t->text = (rewarded ? "Reward in " : "Closes in ") + std::to_string(static_cast<int>(std::ceil(left)));
  }
  void close() {
    // Closing is always allowed; only a rewarded advert that ran out has paid.
    engine().destroy(&gameObject());
  }
};

// The seed is read from options_ because the parameter has been moved from by then; this needs
// options_ declared before rng_ in the class.
HouseAdvertService::HouseAdvertService(Engine& engine, HouseAdvertOptions options)
    : engine_(engine), options_(std::move(options)), rng_(options_.seed) {
  http_ = std::make_unique<services::HttpTransport>(options_.http);
  downloads_ = std::make_unique<services::WebDownloads>(*http_);
  // Downloads advance, and their callbacks run, only when this pump polls the transport.
  pump_ = engine_.addPump([this] { http_->poll(); });
}

HouseAdvertService::~HouseAdvertService() {
  // The view may be going with the engine right now; it only must not call back.
  if (auto* v = view_.get()) v->service = nullptr;
  // The pump's function captures this, so it must be gone before the members are.
  engine_.removePump(pump_);
}

bool HouseAdvertService::isShowing() const { return view_.get() != nullptr; }

std::vector<PromotedGame> HouseAdvertService::games() const {
  // A fixed list wins over the options' callback, and with neither there are no games. The list is
  // built anew on each call, so moving entries out of it below is harmless.
  std::vector<PromotedGame> all = fixed_ ? *fixed_ : options_.games ? options_.games() : std::vector<PromotedGame>{};
  std::vector<PromotedGame> out;
  for (auto& g : all)
    if (!g.gameUrl.empty()) out.push_back(std::move(g));
  return out;
}

void HouseAdvertService::load() {
  for (const auto& g : games()) {
    if (g.iconUrl.empty() || icons_.count(g.iconUrl)) continue;
    // The null entry marks the icon as asked for, so a repeated load, such as the one in show,
    // does not request it again. It stays null when the download fails, and show then paints a
    // tile instead.
    icons_[g.iconUrl] = nullptr;
    // The callback runs after the loop and its temporary list are gone, so it needs its own copy.
    const std::string url = g.iconUrl;
    downloads_->download(
        url, [this, url](const std::string& bytes) { icons_[url] = decodePicture(bytes).texture; },
        [](const services::ServiceError&) {});
  }
}

// The list must not be empty, which show checks first. Negative weights count as 0, and when no
// weight is positive every game has the same chance.
PromotedGame HouseAdvertService::pick(const std::vector<PromotedGame>& games) {
  long total = 0;
  for (const auto& g : games) total += std::max(0, g.weight);
  if (total <= 0) return games[std::uniform_int_distribution<std::size_t>(0, games.size() - 1)(rng_)];
  // With weights 3, 0 and 1, r is 0 to 3. Values 0 to 2 go below zero at the first game; 3 drops
  // to 0 there, stays 0 at the second and picks the third, so a weight of 0 is never drawn.
  long r = std::uniform_int_distribution<long>(0, total - 1)(rng_);
  for (const auto& g : games) {
    r -= std::max(0, g.weight);
    if (r < 0) return g;
  }
  // r starts below the total, so the loop has already returned by here.
  return games.back();
}

void HouseAdvertService::completed() { reportRewardedCompleted("House", "rewardedVideo"); }

void HouseAdvertService::show(bool rewarded) {
  const std::vector<PromotedGame> offered = games();
  if (offered.empty() || isShowing()) return;
  load();  // an icon not asked for yet arrives for the next showing
  const PromotedGame game = pick(offered);
  Scene& s = engine_.activeScene();
  const int L = options_.layer, O = options_.sortingOrder;
  const float hh = options_.halfHeight;
  auto node = [&](const std::string& name, GameObject* parent, Vector3 at) {
    GameObject* g = s.create(name, parent);
    g->layer = L;
    g->localPosition = at;
    return g;
  };
  // Sizes are in scene units, painted at 100 pixels per unit. Without a painter the texture is
  // null and the image has only its tint.
  auto paint = [&](Vector2 size, float radius, Color top, Color bottom) -> TexturePtr {
    if (!options_.paint) return nullptr;
    return options_.paint(int(size.x * 100), int(size.y * 100), int(radius * 100), top, bottom);
  };
  // The order is relative to the configured base: backdrop 0, icon 2, buttons 3, text 6 and button
  // captions 7.
  auto image = [&](const std::string& name, GameObject* parent, Vector3 at, Vector2 size, TexturePtr tex, Color tint,
                   int order) {
    auto* img = node(name, parent, at)->addComponent<Image>();
    img->size = size;
    img->texture = std::move(tex);
    img->color = tint;
    img->sortingOrder = O + order;
    return img;
  };
  auto text = [&](const std::string& name, GameObject* parent, const std::string& t, Vector3 at, float size, bool bold,
                  Color c) {
    auto* x = node(name, parent, at)->addComponent<Text>();
    x->text = t;
    x->fontSize = size;
    x->bold = bold;
    x->color = c;
    x->sortingOrder = O + 6;
    return x;
  };

  GameObject* root = node("HouseAdvert", nullptr, {0, 0, 0});
  // Like an advert network's own window, it stays up over a scene change until it is closed.
  engine_.dontDestroyOnLoad(root);
  auto* view = root->addComponent<HouseAdvertView>();
  view->service = this;
  view->rewarded = rewarded;
  // Rewarded adverts and interstitials differ only in this time, the countdown's wording and the
  // report at its end.
  view->left = rewarded ? options_.rewardedSeconds : options_.interstitialSeconds;
  view_ = view;

  // Full screen: it swallows every touch meant for the screens below.
  Image* back = image("HouseAdvertBackdrop", root, {0, 0, 0}, {hh * 2 * 4, hh * 2},
                      paint({1.0f, 1.0f}, 0, Color::rgb255(18, 60, 52), Color::rgb255(6, 20, 30)), Color::white(), 0);
  // hh * 2 is the screen's height and the backdrop is four times as wide, so its hit area leaves
  // no open strip at the sides of a wide screen.
  back->gameObject().hitArea = back->asHitArea();
  text("HouseAdvertSponsored", root, "Sponsored", {0, hh - 0.45f, 0}, 0.24f, false, Color::rgb255(170, 210, 200));
  // Looks before indexing, since operator[] would add an entry for a game without an icon address.
  const TexturePtr icon = icons_.count(game.iconUrl) ? icons_[game.iconUrl] : nullptr;
  if (icon) {
    image("HouseAdvertIcon", root, {0, 0.9f, 0}, {2.2f, 2.2f}, icon, Color::white(), 2);
  } else {
    image("HouseAdvertIcon", root, {0, 0.9f, 0}, {2.2f, 2.2f},
          paint({2.2f, 2.2f}, 0.4f, Color::rgb255(255, 196, 64), Color::rgb255(224, 110, 24)), Color::white(), 2);
    const std::string name = displayName(game.packName);
    text("HouseAdvertInitial", root, name.substr(0, 1), {0, 0.9f, 0}, 1.3f, true, Color::white());
  }
  text("HouseAdvertTitle", root, displayName(game.packName), {0, -0.65f, 0}, 0.55f, true, Color::white());
  text("HouseAdvertTagline", root, "Free to play. Try it now!", {0, -1.25f, 0}, 0.3f, false,
       Color::rgb255(200, 230, 220));
  Image* get =
      image("HouseAdvertGet", root, {0, -2.1f, 0}, {2.6f, 0.7f},
            paint({2.6f, 0.7f}, 0.28f, Color::rgb255(120, 230, 120), Color::rgb255(40, 160, 70)), Color::white(), 3);
  // The address and the opener are copied into the listener, as the chosen game is a local of show
  // and the press comes later.
  const std::string url = game.gameUrl;
  auto open = options_.openLink;
  get->gameObject().addComponent<Button>()->addListener([open, url] {
    if (open) open(url);
  });
  text("HouseAdvertGetText", &get->gameObject(), "Get it", {0, -0.01f, 0}, 0.32f, true, Color::rgb255(10, 40, 16))
      ->sortingOrder = O + 7;
  view->countdown = text("HouseAdvertCountdown", root, "", {0, -2.95f, 0}, 0.26f, false, Color::rgb255(220, 240, 235));
  // Kept inside a 4:3 screen's width so the close button is always in reach.
  const float x = std::min(hh * 4 / 3, hh * static_cast<float>(engine_.screenWidth()) /
                                           static_cast<float>(std::max(1, engine_.screenHeight()))) -
                  0.5f;
  // With hh = 5, a 16:9 screen gives x = 6.67 - 0.5 = 6.17, held by the 4:3 limit, and a 9:16 one
  // gives 2.81 - 0.5 = 2.31. The button is 0.3 wide on each side of x, which leaves a margin of
  // 0.2.
  Image* close =
      image("HouseAdvertClose", root, {x, hh - 0.5f, 0}, {0.6f, 0.6f},
            paint({0.6f, 0.6f}, 0.3f, Color::rgb255(70, 80, 90), Color::rgb255(40, 46, 54)), Color::white(), 3);
  // A Ref rather than the raw pointer, so a press that comes once the view is gone does nothing.
  Ref<HouseAdvertView> vref(view);
  close->gameObject().addComponent<Button>()->addListener([vref] {
    if (auto* v = vref.get()) v->close();
  });
  text("HouseAdvertCloseText", &close->gameObject(), "X", {0, -0.01f, 0}, 0.3f, true, Color::white())->sortingOrder =
      O + 7;
  // Needs service, left and countdown set, so it comes last. It also takes one frame's time off
  // the countdown.
  view->update();  // the first countdown text before the first frame
}

}  // namespace rl::adverts
