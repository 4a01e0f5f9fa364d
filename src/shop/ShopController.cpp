/*
 * Runs the buy buttons of single shop cards, for cues and for chat packs. A press first passes
 * readyToBuy, which explains a refusal in the shared dialog, then goes to the account session; the
 * callback updates the card through a Ref, as the shop may have closed meanwhile. waiting_ blocks
 * a second press while a purchase is open. Cues have a further state, in use, and
 * sceneObjects().usingCueText remembers which card shows it.
 */
#include "shop/ShopController.h"

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/PlayerRecord.h"
#include "catalogue/ShopCatalogue.h"
#include "state/GameSession.h"
#include "state/SceneObjects.h"

namespace rl::menu {

namespace {

GameSession& gm() { return session(); }

// Bounded by both numbers: a count of 7 on 5 bars lights 5, and 0 or less lights none.
void light(const std::vector<engine::Ref<engine::Image>>& bars, int count) {
  for (int i = 0; i < count && i < static_cast<int>(bars.size()); ++i)
    if (auto* b = bars[static_cast<std::size_t>(i)].get()) b->color = Color::rgb255(0, 255, 0);
}

void setLabel(const engine::Ref<engine::Text>& t, const std::string& text) {
  if (auto* p = t.get()) p->text = text;
}

// Enough coins and a manager to write through; otherwise the player is told why not.
bool readyToBuy(int price) {
  // Having exactly the price is enough. A true result also means the account session exists, which
  // is why the callers use pf afterwards without testing it.
  GameSession& g = gm();
  SceneObjects& objects = sceneObjects();
  if (g.profile.coinsCount < price) {
    objects.OpenDialog(kNotEnoughCoins);
    return false;
  }
  if (!sessionRef<AccountSession>(g).get()) {
    objects.OpenDialog(kPurchaseFailed);
    return false;
  }
  return true;
}

}  // namespace

void CueShopController::start() {
  // "00" would read as a price; the starter cue is simply free.
  setLabel(priceText, price == 0 ? "Free" : shopPriceText(price));
  light(forceIndicators, additionalPower);
  light(aimIndicators, additionalAim);
  light(timeIndicators, additionalTime);
  // Ownership comes before the in-use check because showOwned writes "Use", which would overwrite
  // "Using".
  if (accounts::holdsQuotedIndex(gm().profile.ownedCues, index)) showOwned();
  if (index == gm().profile.cueIndex && buttonText) {
    buttonText->text = "Using";
    sceneObjects().usingCueText = &buttonText->gameObject();
  }
}

void CueShopController::showOwned() {
  // Without a blueSprite the button keeps its picture; the label and own change all the same.
  if (auto* b = button.get())
    if (auto* img = b->gameObject().getComponent<engine::Image>(); img && blueSprite) img->texture = blueSprite;
  setLabel(buttonText, "Use");
  own = true;
}

void CueShopController::buyCue() {
  GameSession& g = gm();
  AccountSession* pf = sessionRef<AccountSession>(g).get();
  if (waiting_) return;
  if (own) {
    if (pf) pf->setUsedCue(index, additionalPower, additionalAim, additionalTime);
    // The old card is reset before this one is marked. When both are the same card, the reverse
    // order would leave it reading "Use".
    if (auto* old = sceneObjects().usingCueText.get())
      if (auto* t = old->getComponent<engine::Text>()) t->text = "Use";
    setLabel(buttonText, "Using");
    if (buttonText) sceneObjects().usingCueText = &buttonText->gameObject();
    return;
  }
  if (!readyToBuy(price)) return;
  // Set before the request goes out, so a callback that runs immediately can still clear it.
  waiting_ = true;
  if (auto* b = button.get()) b->interactable = false;
  engine::Ref<CueShopController> self(this);
  pf->buyCue(index, price, [self](bool ok) {
    CueShopController* c = self.get();
    if (!c) return;
    c->waiting_ = false;
    if (auto* b = c->button.get()) b->interactable = true;
    // Buying doesn't put the cue to use: the card now says "Use", and a second press takes the own
    // branch above.
    if (ok)
      c->showOwned();
    else
      sceneObjects().OpenDialog(kPurchaseFailed);
  });
}

// Call it only after the labels, bubbles and button are assigned, since it writes to them. i must
// be a valid row of chatMessagesExtended, even where the catalogue has no such pack.
void ChatShopController::fillData(int i) {
  index = i;
  const auto& packs = chatCatalogue();
  const ChatPack* pack = static_cast<std::size_t>(i) < packs.size() ? &packs[static_cast<std::size_t>(i)] : nullptr;
  price = pack ? pack->price : -1;  // a pack the catalogue lacks is not for sale
  setLabel(priceText, pack ? shopPriceText(price) : std::string());
  setLabel(chatName, pack ? pack->name : std::string());
  const auto& phrases = StaticStrings::chatMessagesExtended[static_cast<std::size_t>(i)];
  for (std::size_t j = 0; j < bubbles.size(); ++j) {
    engine::GameObject* b = bubbles[j].get();
    if (!b) continue;
    // With 4 phrases, bubbles 0 to 3 get text and the others are hidden.
    const bool used = j < phrases.size();
    if (used)
      if (auto* t = b->getComponentInChildren<engine::Text>()) t->text = phrases[j];
    b->setActive(used);
  }
  if (!gm().profile.ownedChats.empty() && accounts::holdsQuotedIndex(gm().profile.ownedChats, index)) showOwned();
}

void ChatShopController::showOwned() {
  // An owned pack has nothing left to press, unlike a cue, which can still be chosen for use.
  if (auto* b = button.get()) b->interactable = false;
  setLabel(buttonText, "Owned");
}

void ChatShopController::buyChat() {
  GameSession& g = gm();
  AccountSession* pf = sessionRef<AccountSession>(g).get();
  // Ownership is read from the profile on each press rather than kept in a flag.
  if (waiting_ || accounts::holdsQuotedIndex(g.profile.ownedChats, index)) return;
  if (!readyToBuy(price)) return;
  waiting_ = true;
  if (auto* b = button.get()) b->interactable = false;
  engine::Ref<ChatShopController> self(this);
  pf->buyChat(index, price, [self](bool ok) {
    ChatShopController* c = self.get();
    if (!c) return;
    c->waiting_ = false;
    // On success the button stays disabled through showOwned; only a failure makes it pressable
    // again.
    if (ok) {
      c->showOwned();
    } else {
      if (auto* b = c->button.get()) b->interactable = true;
      sceneObjects().OpenDialog(kPurchaseFailed);
    }
  });
}

}  // namespace rl::menu
