// The player record: writes that keep it current, the read after every sign-in, the coin labels.
#include <algorithm>
#include <climits>
#include <thread>

#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/PlayerRecord.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/CueController.h"

namespace rl {

using accounts::log;
using accounts::RecordKeys;
using services::ServiceError;

namespace {

// Writes the player's name, cue and owned goods to the account record, and reads that record back
// into the profile before the menu loads. Balances answered by the coin service go through
// showBalance, which also refreshes the labels. Two counters settle overlapping answers:
// balanceReads_ tells whether a balance read is still the newest, and coinWritesInFlight_ stops
// the record read from replacing coins while a coin request is pending. On leaving,
// finishServiceTraffic gives outstanding requests and room events a limited time to complete.
GameSession& gm() { return session(); }

void showCoins(const ScreenObject& label) {
  if (!label) return;
  if (auto* t = label->getComponent<engine::Text>()) t->text = accounts::coinLabelText(gm().profile.coinsCount);
}

}  // namespace

// Works in two requests, the second sent only if the first succeeds. The saved preference and the
// name in the profile change after both have gone through, so a failure at either step leaves the
// local name as it was.
void AccountSession::changePlayerName(const std::string& name, std::function<void(bool saved)> done) {
  log("Change Nickname");
  // The back end's display name stays the account id: the friends features find players by it.
  engine::Ref<AccountSession> self(this);
  auto failed = [done](const std::string& line) {
    log(line);
    if (done) done(false);
  };
  account_->updateDisplayName(
      signedInId,
      [self, name, done, failed] {
        // The session may be gone by the time the first answer arrives; the sequence then ends
        // without calling done.
        AccountSession* p = self.get();
        if (!p) return;
        p->account_->updateUserData(
            {{RecordKeys::PlayerName, name}}, /*isPublic=*/true,
            [name, done] {
              log("Data updated successfull ");
              log("Title Display name updated successfully");
              Preferences& prefs = accounts::preferences();
              prefs.setString(PrefKeys::GuestPlayerName, name);
              (void)prefs.save();
              gm().profile.nameMy = name;
              if (done) done(true);
            },
            [failed](const ServiceError& e) { failed("Data updated error " + e.message); });
      },
      [failed](const ServiceError& e) { failed("Title Display name updated error: " + e.code); });
}

// Starts the player with cue 0 and no chat packs. The profile is set at once, without waiting for
// the record to be written.
void AccountSession::setInitNewAccountData() {
  gm().profile.ownedCues = "'0'";
  gm().profile.ownedChats = "";
  account_->updateUserData(
      accounts::firstTimeEntries(), /*isPublic=*/true, [] { log("Initial data added"); },
      [](const ServiceError& e) { log("Initial data add error " + e.message); });
}

// Clamps while the value is still 64 bits wide, then narrows: 3000000000 becomes 2147483647 and -5
// becomes 0. Narrowing first could turn a large balance into an unrelated number.
void AccountSession::showBalance(long long balance) {
  gm().profile.coinsCount = static_cast<int>(std::clamp<long long>(balance, 0, INT_MAX));
  if (sceneObjects().coinsTextMenu) updateCoinsTextMenu();
  if (sceneObjects().coinsTextShop) updateCoinsTextShop();
}

void AccountSession::refreshCoins() {
  if (tornDown_ || !account_->signedIn()) return;
  // Numbers this read. If reads 4 and 5 overlap and 4 answers last, balanceReads_ is already 5 and
  // the older balance is not shown. Claims and purchases raise the counter too, which outdates
  // reads begun before them.
  const int read = ++balanceReads_;
  ++coinWritesInFlight_;
  account_->coinBalance(
      [this, read](const services::CoinReply& r) {
        // Both outcomes must lower the count; one left over would keep getPlayerDataRequest from
        // ever setting the coins again.
        --coinWritesInFlight_;
        // An older read answering late would show a balance from before the latest move.
        if (read == balanceReads_) showBalance(r.balance);
        log("Coins: " + std::to_string(r.balance));
      },
      [this](const ServiceError& e) {
        --coinWritesInFlight_;
        log("Coins read error " + e.message);
      });
}

// Sends the kind of reward, not a sum, and shows the balance that comes back instead of adding
// anything locally.
void AccountSession::claimCoins(services::CoinReward reward, const std::string& invitee) {
  if (tornDown_ || gm().match.offlineMode) return;
  ++coinWritesInFlight_;
  ++balanceReads_;  // this answer is newer than any read on its way
  account_->claimCoins(
      reward, services::AccountClient::newRequestId(), invitee,
      [this](const services::CoinReply& r) {
        --coinWritesInFlight_;
        showBalance(r.balance);
        log("Coins paid " + std::to_string(r.amount) + ", balance " + std::to_string(r.balance));
      },
      [this](const ServiceError& e) {
        --coinWritesInFlight_;
        log("Coins not paid: " + e.code);
      });
}

// The profile and the cue on a loaded table change at once; the record is written afterwards, so
// play does not wait for the service.
void AccountSession::setUsedCue(int index, int power, int aim, int time) {
  GameSession& g = gm();
  g.profile.cueIndex = index;
  g.profile.cuePower = power;
  g.profile.cueAim = aim;
  g.profile.cueTime = time;
  if (auto* cc = sceneRef<CueController>().get()) cc->changeCueImage(index);
  writeRecord({{RecordKeys::UsedCue, accounts::usedCueText({index, power, aim, time})}}, "Used cue updated",
              "Used cue update error ");
}

// Writes the whole list, not just the new index. The move into the profile must come after the
// write, which still needs the list's contents.
void AccountSession::updateBoughtCues(int index) {
  std::string list = accounts::appendQuotedIndex(gm().profile.ownedCues, index);
  writeRecord({{RecordKeys::Cues, list}}, "Bought cue added", "Bought cue error ");
  gm().profile.ownedCues = std::move(list);
}

void AccountSession::updateBoughtChats(int index) {
  std::string list = accounts::appendQuotedIndex(gm().profile.ownedChats, index);
  writeRecord({{RecordKeys::Chats, list}}, "Bought chat added", "Bought chat error ");
  gm().profile.ownedChats = std::move(list);
}

// Copies the stored record into the profile field by field, then loads the menu. If the request
// fails, the error is logged and the menu is not loaded from here.
void AccountSession::getPlayerDataRequest() {
  account_->getUserData(
      signedInId,
      [this](const services::UserData& data) {
        GameSession& g = gm();
        auto coins = data.find(RecordKeys::Coins);
        // An absent and an unreadable entry both end as no value, which counts as 0 coins below;
        // only the unreadable one is logged.
        std::optional<int> parsed = coins != data.end() ? accounts::parseDecimal(coins->second) : std::nullopt;
        if (coins != data.end() && !parsed) log("Coins unreadable in the record; read as absent");
        // With a coin request still on its way, its answer is newer than this read.
        if (coinWritesInFlight_ == 0) g.profile.coinsCount = parsed.value_or(0);
        if (parsed) log("Coins: " + std::to_string(*parsed));
        if (auto it = data.find(RecordKeys::UsedCue); it != data.end()) {
          // If the text can't be parsed, the cue already in the profile stays.
          if (auto read = accounts::parseUsedCue(it->second)) {
            // The record is the client's own writing and outlives catalogue changes: what the
            // strike, the guide and the clock read comes from this build's catalogue.
            std::string why;
            const accounts::UsedCue cue =
                accounts::checkedCue(*read, accounts::CueClaim::Full, menu::cueCatalogue(), &why);
            if (!why.empty()) log("UsedCue in the record refused (" + why + "); using the default cue");
            g.profile.cueIndex = cue.index;
            g.profile.cuePower = cue.power;
            g.profile.cueAim = cue.aim;
            g.profile.cueTime = cue.time;
            log("Using cue: " + std::to_string(g.profile.cueIndex));
          } else {
            log("UsedCue unreadable in the record; read as absent");
          }
        }
        // An empty entry leaves the chat list as it was, whereas the cue list below is taken over
        // whenever its key exists.
        if (auto it = data.find(RecordKeys::Chats); it != data.end() && !it->second.empty())
          g.profile.ownedChats = it->second;
        if (auto it = data.find(RecordKeys::Cues); it != data.end()) {
          g.profile.ownedCues = it->second;
          log("Owned Cues: " + it->second);
        }
        // Comes last so that the menu starts with the profile already filled.
        loadSceneMenu();
      },
      [](const ServiceError& e) { log("Data updated error " + e.message); });
}

void AccountSession::updateCoinsTextMenu() { showCoins(sceneObjects().coinsTextMenu); }

void AccountSession::updateCoinsTextShop() { showCoins(sceneObjects().coinsTextShop); }

// Runs frames until account requests and room events are both settled or have used up their own
// caps. With caps of 3000 ms for writes and 1000 ms for events, a pending event stops counting
// after one second, while an unanswered request can hold the loop for three.
void finishServiceTraffic(engine::Engine& e, std::chrono::milliseconds writesCap, std::chrono::milliseconds eventsCap) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Looked up on every pass, because a frame may destroy the session; without one there is
    // nothing to wait for.
    AccountSession* p = sessionRef<AccountSession>(gm()).get();
    if (!p) return;
    const auto waited = std::chrono::steady_clock::now() - start;
    const bool writes = p->http().inFlight() > 0, events = p->room().delivering();
    if ((!writes || waited >= writesCap) && (!events || waited >= eventsCap)) {
      if (writes) log("leaving with " + std::to_string(p->http().inFlight()) + " account request(s) unanswered");
      if (events) log("leaving with room events not yet acknowledged");
      return;
    }
    // Keeps the engine stepping during the wait; the short sleep after it stops the loop from
    // spinning at full speed.
    e.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace rl
