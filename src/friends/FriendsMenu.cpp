/*
 * Runs the friends screen: builds a row per friend, keeps the rows in friendsObjects and, while
 * the screen is open, stacks the active ones in the scroll view's content. addAccountFriends
 * replaces the whole list while the social friends are appended, so a combined list needs the
 * back-end friends first. A row's own active flag says whether it is listed; filtering, removal
 * and a missing name all work through it, and layoutRows closes the gaps. Service calls go through
 * resolved(), which fills the hooks left empty. Answers may come late, so the row callbacks hold
 * Refs and test them before use.
 */
#include "friends/FriendsMenu.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/PlayerRecord.h"
#include "accounts/SocialSession.h"
#include "friends/FriendPictures.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"

namespace rl {

using namespace rl::engine;
using accounts::log;
using accounts::RecordKeys;

namespace {

GameSession& gm() { return session(); }

const Color kOnline = Color::rgb255(72, 220, 110);
const Color kOffline = Color::rgb255(236, 84, 72);

// Whether a row's parts are switched on: only rows inside the viewport draw and take touches.
class FriendRowState : public Component {
 public:
  // Starts true so that the first layout of a row outside the viewport sees a change and switches
  // its parts off.
  bool drawn = true;
  bool hasPicture = false;  // the downloaded picture replaced the placeholder
  bool removed = false;     // removed on the back end: no filter shows it again
  std::string name;         // whole, where the label may show it shortened
};

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which bytes of UTF-8 letters
  // can be as plain char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A null row, a missing part and a part without the component all give null, so callers need a
// single test. The two lookups below work the same way.
Text* textIn(GameObject* row, const char* part) {
  GameObject* g = row ? row->findChild(part) : nullptr;
  return g ? g->getComponent<Text>() : nullptr;
}
Button* buttonIn(GameObject* row, const char* part) {
  GameObject* g = row ? row->findChild(part) : nullptr;
  return g ? g->getComponent<Button>() : nullptr;
}
Image* imageIn(GameObject* row, const char* part) {
  GameObject* g = row ? row->findChild(part) : nullptr;
  return g ? g->getComponent<Image>() : nullptr;
}
// Prefers the stored name, because the label may hold the shortened one; the label serves only
// rows without a FriendRowState.
std::string nameOf(GameObject* row) {
  if (auto* state = row ? row->getComponent<FriendRowState>() : nullptr) return state->name;
  Text* t = textIn(row, "FriendName");
  return t ? t->text : std::string();
}

// At most `chars` characters (UTF-8), the last of them an ellipsis when it had to be cut.
std::string shortened(const std::string& name, int chars) {
  // 0 switches shortening off, and 1 leaves no room for a letter beside the ellipsis, so both
  // return the whole name.
  if (chars <= 1) return name;
  std::size_t at = 0;
  int n = 0;
  // Steps over chars - 1 characters, keeping the last place for the ellipsis. With chars = 6,
  // "Alexander" stops after "Alexa".
  while (at < name.size() && n < chars - 1) {
    const unsigned char c = static_cast<unsigned char>(name[at]);
    at += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++n;
  }
  if (at >= name.size()) return name;
  std::size_t rest = at, left = 0;
  while (rest < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[rest]);
    rest += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++left;
  }
  // A single character left over fits in the ellipsis's place: with chars = 6, "Alexan" stays
  // whole while "Alexander" becomes "Alexa…".
  if (left <= 1) return name;
  // Spaces before the cut go too, so "Anna Maria" at 6 characters reads "Anna…" and not "Anna …".
  std::string out = name.substr(0, std::min(at, name.size()));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\u2026";
}

// Stores the whole name and shows the short one. The FriendRowState must be on the row already, or
// the filter and the remove question would see only the label.
void setName(GameObject* row, const std::string& name, int chars) {
  if (auto* state = row->getComponent<FriendRowState>()) state->name = name;
  if (Text* t = textIn(row, "FriendName")) t->text = shortened(name, chars);
}

AccountSession* account() { return sessionRef<AccountSession>(gm()).get(); }

}  // namespace

Ref<FriendsMenu> FriendsMenu::Install;

bool inviteRewardDue(const services::DialogResult& r) { return !r.cancelled && r.error.empty(); }

FriendsMenu::FriendsMenu() = default;
FriendsMenu::~FriendsMenu() = default;

void FriendsMenu::awake() {
  Install = this;
  sceneObjects().friendsScreen = this;
  accountSession = sessionRef<AccountSession>(gm());
}

void FriendsMenu::start() {
  if (InputField* f = filterInputField.get()) {
    // The field may outlive the screen, so the listener holds a Ref and not `this`.
    Ref<FriendsMenu> self(this);
    f->onValueChanged = [self](const std::string&) {
      if (auto* m = self.get()) m->FilterFriends();
    };
  }
}

void FriendsMenu::onDestroy() {
  // The pump's function uses `this`, so it has to go before the object does.
  if (pumpId_) engine().removePump(pumpId_);
  pumpId_ = 0;
  // Cleared only while they still point here; another screen that has registered itself since
  // keeps its place.
  if (sceneObjects().friendsScreen.get() == this) sceneObjects().friendsScreen = nullptr;
  if (Install.get() == this) Install = nullptr;
}

// Works on a copy, so `hooks` stays as it was set. The defaults look the session up when they are
// called, not here, so signing in or out later is noticed.
FriendsHooks FriendsMenu::resolved() {
  FriendsHooks h = hooks;
  if (!h.removeFriend)
    h.removeFriend = [](const std::string& id, std::function<void()> ok, FriendsHooks::Fail fail) {
      AccountSession* p = account();
      if (!p) {
        fail("NotSignedIn");
        return;
      }
      p->account().removeFriend(id, std::move(ok), [fail](const services::ServiceError& e) { fail(e.code); });
    };
  if (!h.readRecord)
    h.readRecord = [](const std::string& id, std::function<void(const services::UserData&)> ok,
                      FriendsHooks::Fail fail) {
      AccountSession* p = account();
      if (!p) {
        fail("not signed in");
        return;
      }
      p->account().getUserData(id, std::move(ok), [fail](const services::ServiceError& e) { fail(e.message); });
    };
  if (!h.loadPicture) {
    // The transport, the picture loader and the pump that polls them are made once, on first need,
    // and kept. With a loadPicture hook set, none of them is created.
    if (!pictures_) {
      services::HttpOptions options;
      options.caFile = accounts::endpoints().caFile;
      http_ = std::make_unique<services::HttpTransport>(options);
      pictures_ = std::make_unique<menu::FriendPictures>(*http_);
      pumpId_ = engine().addPump([this] { http_->poll(); });
    }
    h.loadPicture = [this](const std::string& url, std::function<void(TexturePtr)> done) {
      pictures_->load(url, std::move(done));
    };
  }
  if (!h.gameRequest)
    h.gameRequest = [](const std::string& message, const std::vector<std::string>& to,
                       std::function<void(const services::DialogResult&)> done) {
      SocialSession* fb = sessionRef<SocialSession>(gm()).get();
      if (!fb) {
        services::DialogResult r;
        // A filled error makes inviteRewardDue false, so a request that never went out pays
        // nothing.
        r.error = "the social network is not reachable";
        done(r);
        return;
      }
      fb->social().gameRequest(message, to, std::move(done));
    };
  if (!h.inviteReward)
    h.inviteReward = [](const std::string& invitee) {
      if (AccountSession* p = account()) p->claimCoins(services::CoinReward::Invite, invitee);
    };
  if (!h.openTableSelection)
    h.openTableSelection = [] {
      if (GameObject* t = sceneObjects().tablesCanvas.get()) t->setActive(true);
    };
  return h;
}

void FriendsMenu::showScreen() {
  if (GameObject* f = friendsMenu.get()) f->setActive(true);
  if (GameObject* m = mainMenu.get()) m->setActive(false);
}

void FriendsMenu::scrollToTop() {
  // The first pass brings the content's size up to date before the scroll; the second chooses the
  // drawn rows for the new position.
  layoutRows();
  if (ScrollRect* s = scroll.get()) s->scrollToTop();
  layoutRows();
}

void FriendsMenu::placePicture(GameObject& row, const std::string& key, const std::string& name) {
  if (Image* a = imageIn(&row, "FriendAvatar")) a->texture = menu::friendPlaceholder(key, menu::kFriendPicturePixels);
  // No letter for a missing name, where friendInitial would give "?"; updateName fills it in once
  // the name arrives.
  if (Text* t = textIn(&row, "FriendInitial")) t->text = name.empty() ? "" : menu::friendInitial(name);
}

void FriendsMenu::addAccountFriends(const std::vector<std::string>& accountIds,
                                    const std::vector<std::string>& displayNames, const std::vector<std::string>&) {
  // A fresh list: rows of an earlier one would otherwise linger unlisted.
  for (const ScreenObject& old : friendsObjects)
    if (GameObject* g = old.get()) {
      // Hidden as well as destroyed, so the old row is out of sight whenever the engine frees it.
      g->setActive(false);
      engine().destroy(g);
    }
  friendsObjects.clear();
  showScreen();
  Ref<FriendsMenu> self(this);
  for (std::size_t i = 0; i < accountIds.size(); ++i) {
    const std::string id = accountIds[i];
    // The ids decide how many rows there are; a shorter list of names leaves the rest nameless
    // until updateName.
    const std::string name = i < displayNames.size() ? displayNames[i] : std::string();
    GameObject* row = engine().instantiate(friendTemplate2, {}, {}, list.get());
    row->addComponent<FriendRowState>();
    setName(row, name, nameChars);
    placePicture(*row, id, name);
    auto* data = row->getComponent<AccountFriendRow>();
    // A template may bring this component with its status parts linked. One added here has empty
    // links, which updateFriendStatus skips.
    if (!data) data = row->addComponent<AccountFriendRow>();
    data->accountId = id;
    ScreenObject rowRef(row);
    if (Button* b = buttonIn(row, "InviteFriendButton")) {
      // Drops listeners that came with the template, so a tap does just what is added here.
      b->removeAllListeners();
      b->addListener([self, id] {
        if (auto* m = self.get()) m->ChallengeFriend(id);
      });
    }
    if (Button* b = buttonIn(row, "DeleteFriend")) {
      b->removeAllListeners();
      b->addListener([self, id, name, rowRef] {
        if (auto* m = self.get()) m->RemoveFriend(id, name, rowRef);
      });
    }
    GameObject* holder = row->findChild("FriendAvatar");
    getFriendImageUrl(id, holder ? holder->getComponent<Image>() : nullptr, holder);
    row->localScale = {1, 1, 1};
    friendsObjects.push_back(row);
    // A nameless row is hidden but still in the list: updateName finds rows by position, so
    // position i must stay friend i of accountIds.
    if (name.empty()) row->setActive(false);
  }
  // Statuses reported before these rows existed.
  for (const auto& entry : gm().profile.friendsStatuses) {
    // An entry is an id followed by a status text. "2" means online and "0" offline; other texts
    // leave the row as the template has it.
    if (entry.size() < 2) continue;
    const std::string& text = entry[1];
    if (text == "0" || text == "2") updateFriendStatus(text == "2" ? 2 : 0, entry[0]);
  }
}

// `i` counts in the order given to addAccountFriends. An index outside the present list is
// ignored.
void FriendsMenu::updateName(int i, const std::string& text, const std::string&) {
  if (i < 0 || static_cast<std::size_t>(i) >= friendsObjects.size()) return;
  GameObject* row = friendsObjects[static_cast<std::size_t>(i)].get();
  if (!row) return;
  setName(row, text, nameChars);
  // A name that arrives while the filter is set shows only when it matches; no name, no row.
  const InputField* f = filterInputField.get();
  // An empty filter matches every name, since find of an empty string gives 0.
  row->setActive(!text.empty() && (!f || lower(text).find(lower(f->text)) != std::string::npos));
  auto* state = row->getComponent<FriendRowState>();
  // Once the real picture is in place a late name must not print a letter over it.
  if (Text* t = textIn(row, "FriendInitial"); t && !(state && state->hasPicture)) t->text = menu::friendInitial(text);
}

void FriendsMenu::updateFriendStatus(int status, const std::string& id) {
  if (status != 0 && status != 2) return;
  const bool online = status == 2;
  for (const ScreenObject& r : friendsObjects) {
    GameObject* row = r.get();
    auto* data = row ? row->getComponent<AccountFriendRow>() : nullptr;
    // The search goes on after a match, so rows sharing an id are all updated; rows without an
    // AccountFriendRow are passed over.
    if (!data || data->accountId != id) continue;
    if (Text* t = data->statusIndicatorText.get()) {
      t->text = online ? "Online" : "Offline";
      t->color = online ? kOnline : kOffline;
    }
    if (Image* dot = data->statusIndicator.get()) dot->color = online ? kOnline : kOffline;
  }
}

// Two requests in a row: the friend's record gives the address, then loadImage fetches the
// picture. Without an address, or when the record fails, the placeholder stays.
void FriendsMenu::getFriendImageUrl(const std::string& id, Ref<Image> image, ScreenObject) {
  Ref<FriendsMenu> self(this);
  resolved().readRecord(
      id,
      // The holder is shown from the start, with the placeholder.
      [self, image](const services::UserData& data) {
        auto it = data.find(RecordKeys::PlayerAvatarUrl);
        if (it == data.end() || it->second.empty()) return;
        if (auto* m = self.get()) m->loadImage(it->second, image);
      },
      [](const std::string& why) { log("Data updated error " + why); });
}

// Adds to the rows already there, so calling it twice lists the friends twice. The names set the
// count; a missing id or avatar becomes an empty string.
void FriendsMenu::showFriends(const std::vector<std::string>& friendsNames, const std::vector<std::string>& friendsIDs,
                              const std::vector<std::string>& friendsAvatars) {
  showScreen();
  for (std::size_t i = 0; i < friendsNames.size(); ++i)
    AddSocialFriend(friendsNames[i], i < friendsIDs.size() ? friendsIDs[i] : std::string(),
                    i < friendsAvatars.size() ? friendsAvatars[i] : std::string());
  scrollToTop();
}

void FriendsMenu::AddSocialFriend(const std::string& name, const std::string& id, const std::string& avatarUrl) {
  // A social friend without a name gets no row at all, unlike a back-end friend, since no later
  // call here would name it by position.
  if (!name.empty()) {
    GameObject* row = engine().instantiate(friendTemplate, {}, {}, list.get());
    row->addComponent<FriendRowState>();
    setName(row, name, nameChars);
    placePicture(*row, id, name);
    Ref<FriendsMenu> self(this);
    if (Button* b = buttonIn(row, "InviteFriendButton")) {
      b->removeAllListeners();
      b->addListener([self, id] {
        if (auto* m = self.get()) m->InviteFriend(id);
      });
    }
    row->localScale = {1, 1, 1};
    friendsObjects.push_back(row);
    // Comes after placePicture because a cached picture is delivered at once, and the placeholder
    // would then overwrite it.
    loadImage(avatarUrl, imageIn(row, "FriendAvatar"));
  }
  scrollToTop();
}

void FriendsMenu::loadImage(const std::string& url, Ref<Image> image) {
  if (url.empty()) return;
  resolved().loadPicture(url, [image](TexturePtr tex) {
    Image* img = image.get();
    // The row may be gone by now, or the download may have failed; either way nothing changes.
    if (!img || !tex) return;
    img->texture = tex;
    // The picture replaces the placeholder's letter.
    if (GameObject* row = img->gameObject().parent()) {
      if (Text* t = textIn(row, "FriendInitial")) t->text.clear();
      // Tells updateName to leave the letter empty from here on.
      if (auto* state = row->getComponent<FriendRowState>()) state->hasPicture = true;
    }
  });
}

void FriendsMenu::RemoveFriend(const std::string& id, const std::string&, ScreenObject row) {
  log("click");
  if (GameObject* d = confirmDialog.get()) d->setActive(true);
  // The name is read from the row now, not taken from the argument fixed when the button was set
  // up, so a name updated since is the one asked about.
  if (Text* t = confirmDialogText.get()) t->text = "Remove " + nameOf(row.get()) + " from your friends?";
  if (Button* b = confirmDialogButton.get()) {
    // One dialog button serves every row. Without this, confirming would also remove friends asked
    // about earlier and then declined.
    b->removeAllListeners();
    Ref<FriendsMenu> self(this);
    b->addListener([self, id, row] {
      auto* m = self.get();
      if (!m) return;
      if (GameObject* d = m->confirmDialog.get()) d->setActive(false);
      m->removeFriendRequest(id, row);
    });
  }
}

// The row goes only after the back end has agreed; on an error it stays and the code is logged.
void FriendsMenu::removeFriendRequest(const std::string& id, ScreenObject row) {
  log("REMOVE CLICK");
  resolved().removeFriend(
      id,
      [row] {
        log("Removed friend successfully");
        if (GameObject* r = row.get()) {
          r->setActive(false);
          // Only flagged, not erased from friendsObjects, so the positions updateName uses do not
          // shift.
          if (auto* state = r->getComponent<FriendRowState>()) state->removed = true;
        }
      },
      [](const std::string& code) { log("Error removing friend: " + code); });
}

void FriendsMenu::hideFriends() {
  if (InputField* f = filterInputField.get()) f->setText("");
  // Called directly, so the rows come back even if setText does not notify the listener. The next
  // opening then starts with the full list.
  FilterFriends();
  if (GameObject* d = confirmDialog.get()) d->setActive(false);
  if (GameObject* f = friendsMenu.get()) f->setActive(false);
  if (GameObject* m = mainMenu.get()) m->setActive(true);
}

void FriendsMenu::FilterFriends() {
  const InputField* f = filterInputField.get();
  const std::string filter = lower(f ? f->text : std::string());
  for (const ScreenObject& r : friendsObjects) {
    GameObject* row = r.get();
    if (!row) continue;
    const std::string name = nameOf(row);
    // Nameless and removed rows are skipped, not just unmatched: an empty filter matches
    // everything and would bring them back.
    if (name.empty()) continue;
    if (auto* state = row->getComponent<FriendRowState>(); state && state->removed) continue;
    // Matches anywhere in the name, ignoring ASCII case: "ANN" finds "Joanna".
    row->setActive(lower(name).find(filter) != std::string::npos);
  }
  scrollToTop();
}

void FriendsMenu::InviteFriend(const std::string& id) {
  log(id);
  FriendsHooks h = resolved();
  // Copied on its own so that the reward can still be claimed when the answer comes after the
  // screen has closed.
  auto pay = h.inviteReward;
  h.gameRequest(StaticStrings::inviteMessage, {id}, [pay, id](const services::DialogResult& r) {
    log(std::string("RESULT: Cancelled - ") + (r.cancelled ? "True" : "False"));
    if (inviteRewardDue(r)) pay(id);
    log("REQUEST RESULT: " + r.raw);
  });
}

void FriendsMenu::ChallengeFriend(const std::string& id) {
  hideFriends();
  GameSession& g = gm();
  // Set before the table selection opens, so the challenge is in place by the time a room is
  // picked.
  g.match.inviteFriendActivated = true;
  g.match.challengedFriendID = id;
  resolved().openTableSelection();
  sceneObjects().OpenDialog("Please select the room to challenge your friend.");
}

std::vector<GameObject*> FriendsMenu::shownRows() const {
  std::vector<GameObject*> out;
  for (const ScreenObject& r : friendsObjects)
    if (GameObject* row = r.get(); row && row->activeSelf()) out.push_back(row);
  return out;
}

void FriendsMenu::update() {
  GameObject* screen = friendsMenu.get();
  if (!screen || !screen->activeSelf()) return;
  // The phone's back key closes the question first, then the screen.
  Input& in = engine().input();
  if (in.keyDown(Key::Back) || in.keyDown(Key::Escape)) {
    if (GameObject* d = confirmDialog.get(); d && d->activeSelf())
      d->setActive(false);
    else
      hideFriends();
    // No layout this frame; the next update of an open screen catches up.
    return;
  }
  layoutRows();
}

// Positions are measured from the content's centre with y upwards. With a viewport 6 high, spacing
// 0.9, row height 0.8 and 10 rows, pad is 0.05 and ch 9.1. Scrolled to the top, the content sits
// at y = -1.55, the first row at 4.05 within it, and 7 rows are drawn.
void FriendsMenu::layoutRows() {
  ScrollRect* s = scroll.get();
  GameObject* content = list.get();
  if (!s || !content) return;
  const std::vector<GameObject*> rows = shownRows();
  const float pad = std::max(0.0f, (rowSpacing - rowHeight) * 0.5f);
  const float vh = s->viewportSize.y;
  // Never shorter than the viewport, so ch - vh below cannot be negative and a short list hangs
  // from the top.
  const float ch = std::max(vh, static_cast<float>(rows.size()) * rowSpacing + pad * 2);
  if (ch != s->contentSize.y) {
    // Keep the distance scrolled from the top while the list grows or shrinks.
    const float oldRest = vh * 0.5f - s->contentSize.y * 0.5f;
    // How far the list is scrolled down from its top. The clamp pulls it back when fewer rows
    // remain: scrolled by 2 with a list that now fits, it returns to 0.
    const float offset = content->localPosition.y - oldRest;
    s->contentSize.y = ch;
    content->localPosition.y = vh * 0.5f - ch * 0.5f + std::clamp(offset, 0.0f, ch - vh);
  }
  s->contentSize.x = s->viewportSize.x;
  content->localPosition.x = 0;
  // Half a row is added so that a row counts as inside while any part of it still shows.
  const float reach = vh * 0.5f + rowHeight * 0.5f;
  int drawn = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    GameObject* row = rows[k];
    row->localPosition = {0, ch * 0.5f - pad - rowSpacing * (static_cast<float>(k) + 0.5f), 0};
    const bool inside = std::abs(content->localPosition.y + row->localPosition.y) < reach;
    auto* state = row->getComponent<FriendRowState>();
    // Switches the row's children and only on a change. The row itself must stay active, or
    // shownRows would drop it and the list would close up over it.
    if (state && state->drawn != inside) {
      state->drawn = inside;
      for (GameObject* part : row->children()) part->setActive(inside);
    }
    drawn += inside;
  }
  drawnRows_ = drawn;
  if (Text* e = emptyText.get()) {
    const bool none = rows.empty();
    // Touched only when it differs, since this runs on every frame the screen is open.
    if (e->gameObject().activeSelf() != none) e->gameObject().setActive(none);
    const InputField* f = filterInputField.get();
    e->text = f && !f->text.empty() ? "No friends match your search" : "No friends yet";
  }
}

}  // namespace rl
