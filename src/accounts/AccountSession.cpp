// Sign-in and the hand-over to the room and chat services.
#include "accounts/AccountSession.h"

#include <random>

#include "accounts/AccountRules.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/ConnectionLostController.h"
#include "accounts/PlayerRecord.h"
#include "accounts/SocialSession.h"
#include "platform/device/Guid.h"
#include "state/SceneObjects.h"
#include "state/StaticStrings.h"
#include "table/FrameState.h"

namespace rl {

using accounts::log;
using accounts::RecordKeys;
using services::ServiceError;
using services::SignInResult;

namespace {

GameSession& gm() { return session(); }

void setShown(const ScreenObject& o, bool on) {
  if (o) o->setActive(on);
}
void setShown(const engine::Ref<engine::Text>& t, bool on) {
  if (t) t->gameObject().setActive(on);
}
// An absent field reads as empty text, so callers need no check of their own; in a registration
// the empty value then fails isValidRegistration.
std::string textOf(const engine::Ref<engine::InputField>& f) { return f ? f->text : std::string(); }

// A refusal of the credentials themselves, as opposed to no reply or a busy back end: the
// same pair would be refused again.
bool credentialsRefused(const ServiceError& e) {
  // 401 gives true, while 429 and 503 give false. The sign-in handlers drop the stored pair or the
  // social session on true, so a passing failure counted as a refusal would cost the player a good
  // sign-in.
  return e.httpStatus >= 400 && e.httpStatus < 500 && e.httpStatus != 429;
}

void showConnectionLost() {
  if (auto* c = sessionRef<ConnectionLostController>(gm()).get()) c->showDialog();
}

std::mt19937& guestNameRandom() {
  // Seeded once, on the first call, and returned by reference, so each further name continues the
  // same sequence instead of starting a new one.
  static std::mt19937 random{std::random_device{}()};
  return random;
}

}  // namespace

// The construction order matters: the account client takes a reference to the HTTP transport, and
// the match channel one to the room client, so each is made after what it refers to. The members
// are declared in the same order, so destruction runs the other way round and no reference
// outlives its target. Keep both orders when adding a client. The handlers capture this and run
// later, from the polls in pump().
AccountSession::AccountSession() {
  const accounts::ServiceEndpoints where = accounts::endpoints();
  services::HttpOptions options;
  options.caFile = where.caFile;
  // One connection: the sign-in's requests queue on it instead of each holding a daemon worker.
  options.maxHostConnections = 1;
  http_ = std::make_unique<services::HttpTransport>(options);
  account_ = std::make_unique<services::AccountClient>(*http_, where.httpBase);
  services::RoomCallbacks cb;
  cb.connectedToMaster = [this] {
    isInMaster = true;
    linkPending_ = false;
    // During a resume the new link goes straight back to the lost room by name and skips the
    // lobby. The joining flag is set before the request, so operationFailed can tell a refusal of
    // this join from other room errors.
    if (resume_.active && !resume_.joining) {
      resume_.joining = true;
      room_->joinRoom(resume_.room);
      return;
    }
    room_->joinLobby();
  };
  cb.joinedLobby = [this] {
    log("OnJoinedLobby");
    isInLobby = true;
  };
  cb.disconnected = [this](const std::string& cause) { onRoomLinkLost(cause); };
  cb.operationFailed = [this](const std::string& message) {
    log("Room service: " + message);
    // The room is gone, or its seat is no longer this player's.
    if (resume_.joining && (message == "GameDoesNotExist" || message == "GameFull")) frameLost(message);
  };
  // The callbacks are moved into the room client on the next line, so every handler has to be
  // filled in by now.
  setUpRoomCallbacks(cb);
  room_ = std::make_unique<services::RoomClient>(std::move(cb));
  matchChannel_ = std::make_unique<RoomMatchChannel>(*room_);
  bindEvents();
}

AccountSession::~AccountSession() = default;

void AccountSession::awake() {
  titleId = StaticStrings::titleId.value();
  roomAppId = StaticStrings::roomAppId.value();
  chatAppId = StaticStrings::chatAppId.value();
  // The id is kept for onDestroy, which needs it to unsubscribe; 0 stands for no subscription, as
  // it does for the pump id.
  eventSubscription_ = room_->subscribe(
      [this](std::uint8_t code, const services::RoomValue& content, int sender) { OnEvent(code, content, sender); });
  engine().dontDestroyOnLoad(&gameObject());
  pumpId_ = engine().addPump([this] { pump(); });
}

void AccountSession::start() {
  room_->setBackgroundTimeout(0);
  titleId = StaticStrings::titleId.value();
  roomAppId = StaticStrings::roomAppId.value();
  chatAppId = StaticStrings::chatAppId.value();
  // From here on restartSignIn and other code can find this object through the session. onDestroy
  // takes the account pointer back.
  sessionRef<AccountSession>(gm()) = this;
  gm().account = this;
  // The social session may be absent, so each use goes through get() and copes with null.
  if (engine::GameObject* f = engine().find("SocialSession")) socialSession = f->getComponent<SocialSession>();
}

// The pump and the event subscription both captured this, so they have to go before the object
// does, or the next frame would call into a destroyed one. The session's pointers are cleared only
// if they still refer to this object and its chat client, which leaves a successor that has
// already registered untouched.
void AccountSession::onDestroy() {
  if (pumpId_) engine().removePump(pumpId_);
  pumpId_ = 0;
  if (eventSubscription_) room_->unsubscribe(eventSubscription_);
  // The chat client is ours even where the session holds it.
  if (gm().chatClient == chat_) gm().chatClient.reset();
  if (gm().account == this) gm().account = nullptr;
}

void AccountSession::leaveMatchRoom() {
  leaveRoom();
  roomOwner = false;
  // Out of the room no word of the stakes reaches us any more.
  stakeHeld_ = false;
  // The balance is asked for afresh, because a stake taken or settled around the moment of leaving
  // may not have reached the profile.
  refreshCoins();
}

// The answer comes from the stored sign-in kind, not from a live check of the social network.
bool AccountSession::signedInWithFacebook() const {
  return accounts::preferences().getString(PrefKeys::LoggedType) == PrefValues::Facebook;
}

void AccountSession::onApplicationPause(bool paused) { room_->setInBackground(paused); }

void AccountSession::pump() {
  // A chat client replaced inside its own handler must live until that handler has returned. By
  // the next pump it has, so the old clients are released here, before anything is polled.
  retiredChats_.clear();
  // The creator of the room needs only the two ready flags; the joiner also needs the initial
  // positions. With both flags set, roomOwner false and receivedInitPositions false, the wait goes
  // on to a later frame. A teardown blocks the start altogether.
  if (waitingToStart_ && !tornDown_ && opponentReady && imReady && (roomOwner || gm().match.receivedInitPositions)) {
    // Cleared before the scene starts, so one wait leads to one start; the ready flags are reset
    // afterwards so that they cannot count for the next match.
    waitingToStart_ = false;
    startGameScene();
    opponentReady = imReady = false;
  }
  // Replies and room events are delivered inside these polls, so resumeStep below already sees
  // what this frame brought in, such as a new link or a failed one.
  http_->poll();
  room_->poll();
  if (chat_) chat_->poll();
  showAwaySeconds();
  resumeStep();
  // A frame can be lost while another scene is up. The flag holds the notice back until the menu
  // is active and has its dialog, and is cleared first so that it shows once.
  if (frameLostNotice_ && engine().activeScene().name() == "Menu" && sceneObjects().dialog) {
    frameLostNotice_ = false;
    sceneObjects().OpenDialog(kFrameLostNotice);
  }
}

void AccountSession::OnServiceError(const ServiceError& error) { log(error.message); }

// Has to run first in every sign-in handler: the display name, the record reads and the room
// connection all use signedInId.
void AccountSession::afterSignIn(const SignInResult& r) {
  signedInId = r.accountId;
  log(r.newlyCreated ? "(new account)" : "(existing account)");
}

void AccountSession::setDisplayNameToId() {
  account_->updateDisplayName(
      signedInId, [] { log("Title Display name updated successfully"); },
      [](const ServiceError& e) { log("Title Display name updated error: " + e.code); });
}

// The two log lines are captured as bare pointers and read when the reply arrives, long after this
// call has returned. Pass string literals, or other text that lives as long as the program.
void AccountSession::writeRecord(const services::UserData& values, const char* okLine, const char* errorLine) {
  account_->updateUserData(
      values, /*isPublic=*/true, [okLine] { log(okLine); },
      [errorLine](const ServiceError& e) { log(std::string(errorLine) + e.message); });
}

void AccountSession::Login() {
  Preferences& prefs = accounts::preferences();
  std::string customId = prefs.getString(PrefKeys::unique_identifier);
  // The id is made once and stored before the request goes out. If the reply is lost, the next
  // attempt sends the same id and reaches the same account instead of creating a second one.
  if (customId.empty()) {
    customId = newGuid();
    prefs.setString(PrefKeys::unique_identifier, customId);
    (void)prefs.save();
  }
  account_->loginWithCustomId(
      customId, /*createAccount=*/true,
      [this](const SignInResult& r) {
        afterSignIn(r);
        if (r.newlyCreated) {
          setInitNewAccountData();  // the daemon paid the starting coins
        }
        Preferences& p = accounts::preferences();
        // The guest name is kept in the preferences, so later sign-ins reuse it. A first run might
        // draw "Guest407182" and store it; the next finds it there and draws nothing.
        std::string name = p.getString(PrefKeys::GuestPlayerName);
        if (name.empty()) {
          name = accounts::newGuestName(guestNameRandom());
          p.setString(PrefKeys::GuestPlayerName, name);
          (void)p.save();
        }
        setDisplayNameToId();
        writeRecord({{RecordKeys::LoggedType, std::string(PrefValues::Guest)}, {RecordKeys::PlayerName, name}},
                    "Data updated successfull ", "Data updated error ");
        gm().profile.nameMy = name;
        p.setString(PrefKeys::LoggedType, PrefValues::Guest);
        (void)p.save();
        if (auto* fb = socialSession.get()) fb->showLoadingCanvas();
        // The second stage of every sign-in: the room token arrives, then OnRoomTokenReceived
        // connects the room and chat services and reads the player record.
        GetRoomToken();
      },
      [](const ServiceError& e) {
        log("Error logging in player with custom ID:");
        log(e.message);
        showConnectionLost();
      });
}

void AccountSession::LoginWithEmailAccount() {
  setShown(loginInvalidEmailorPassword, false);
  Preferences& prefs = accounts::preferences();
  // A stored address takes precedence over whatever is typed in the dialog. If its password is
  // missing from the credential store, an empty one is sent.
  const bool stored = prefs.hasKey(PrefKeys::email_account);
  std::string email, password;
  if (stored) {
    email = prefs.getString(PrefKeys::email_account);
    password = accounts::credentials().get(PrefKeys::password).value_or("");
  } else {
    email = textOf(loginEmail);
    password = textOf(loginPassword);
  }
  account_->loginWithEmail(
      email, password,
      [this, email, password](const SignInResult& r) {
        // The address and password were captured by value, as the reply comes after the locals are
        // gone. They are stored only now, so a pair that failed is never remembered.
        afterSignIn(r);
        setShown(loginCanvas, false);
        Preferences& p = accounts::preferences();
        p.setString(PrefKeys::email_account, email);
        (void)accounts::credentials().set(PrefKeys::password, password);
        p.setString(PrefKeys::LoggedType, PrefValues::EmailAccount);
        (void)p.save();
        if (r.newlyCreated) {
          setInitNewAccountData();  // the daemon paid the starting coins
        }
        // The name comes in by its own reply and the room token request below does not wait for
        // it. A record without a player name leaves the profile's name as it was.
        account_->getUserData(
            signedInId,
            [](const services::UserData& data) {
              if (auto it = data.find(RecordKeys::PlayerName); it != data.end()) gm().profile.nameMy = it->second;
            },
            [](const ServiceError& e) { log("Data updated error " + e.message); });
        if (auto* fb = socialSession.get()) fb->showLoadingCanvas();
        GetRoomToken();
      },
      [this, stored, email](const ServiceError& e) {
        setShown(loginInvalidEmailorPassword, true);
        log("Error logging in player with custom ID:");
        log(e.message);
        // With no clear refusal the stored pair is kept, so the same sign-in can be tried again
        // once the service answers.
        if (!credentialsRefused(e)) {
          showConnectionLost();
          return;
        }
        // A refused pair stays refused: keeping it would lock the player out at every start.
        if (stored) {
          Preferences& p = accounts::preferences();
          // With this key gone, the next call reads the dialog's fields instead of the stored
          // pair.
          p.deleteKey(PrefKeys::email_account);
          p.deleteKey(PrefKeys::LoggedType);
          (void)p.save();
          (void)accounts::credentials().erase(PrefKeys::password);
          if (auto* fb = socialSession.get()) fb->showRefusedEmailSignIn(email);
        }
      });
}

void AccountSession::RegisterNewAccountWithID() {
  const std::string email = textOf(registerEmail), password = textOf(registerPassword),
                    nickname = textOf(registerNickname);
  setShown(registerInvalidInput, false);
  // Checked before anything is sent: a password of five characters stops here with the label
  // shown, one of six goes on if the address and nickname pass too.
  if (!accounts::isValidRegistration(email, password, nickname)) {
    if (auto* t = registerInvalidInput.get()) t->text = "Invalid input specified";
    setShown(registerInvalidInput, true);
    return;
  }
  account_->registerEmail(
      email, password,
      [this, email, password, nickname](const SignInResult& r) {
        afterSignIn(r);
        setShown(registerCanvas, false);
        Preferences& p = accounts::preferences();
        p.setString(PrefKeys::email_account, email);
        (void)accounts::credentials().set(PrefKeys::password, password);
        p.setString(PrefKeys::LoggedType, PrefValues::EmailAccount);
        (void)p.save();
        gm().profile.nameMy = nickname;
        setDisplayNameToId();
        writeRecord(
            {{RecordKeys::LoggedType, std::string(PrefValues::EmailAccount)}, {RecordKeys::PlayerName, nickname}},
            "Data updated successfull ", "Data updated error ");
        if (auto* fb = socialSession.get()) fb->showLoadingCanvas();
        GetRoomToken();
      },
      [this](const ServiceError& e) {
        if (e.message == "EmailAddressNotAvailable") {
          if (auto* t = registerInvalidInput.get()) t->text = "Email already registered";
          setShown(registerInvalidInput, true);
        }
        log("Error registering new account with email: " + e.message + "\n" + e.code);
      });
}

void AccountSession::resetPassword() {
  // Hides the outcome of an earlier request, so the text that appears next belongs to this one.
  setShown(resetPasswordInformationText, false);
  account_->sendRecoveryEmail(
      textOf(resetPasswordEmail),
      [this] {
        if (auto* t = resetPasswordInformationText.get()) t->text = "Email sent to your address. Check your inbox";
        setShown(resetPasswordInformationText, true);
      },
      [this](const ServiceError&) {
        if (auto* t = resetPasswordInformationText.get()) t->text = "Account with specified email doesn't exist";
        setShown(resetPasswordInformationText, true);
      });
}

void AccountSession::LoginWithSocialToken() {
  SocialSession* fb = socialSession.get();
  if (!fb) return;
  const services::AccessToken token = fb->social().currentAccessToken();
  account_->loginWithSocial(
      token.tokenString, /*createAccount=*/true,
      [this, userId = token.userId](const SignInResult& r) {
        afterSignIn(r);
        if (r.newlyCreated) {
          setInitNewAccountData();  // the daemon paid the starting coins
        }
        setDisplayNameToId();
        services::UserData update{{RecordKeys::LoggedType, std::string(PrefValues::Facebook)},
                                  {RecordKeys::FacebookID, userId}};
        // A new account has no name in its record yet, so the profile's current name is written.
        // For an existing one the write leaves the name out, so the stored name is not replaced by
        // the local one, and it is read back into the profile instead.
        if (r.newlyCreated) {
          update[RecordKeys::PlayerName] = gm().profile.nameMy;
        } else {
          account_->getUserData(
              signedInId,
              [](const services::UserData& data) {
                if (auto it = data.find(RecordKeys::PlayerName); it != data.end()) gm().profile.nameMy = it->second;
              },
              [](const ServiceError& e) { log("Data updated error " + e.message); });
        }
        update[RecordKeys::PlayerAvatarUrl] = gm().profile.avatarMyUrl;
        writeRecord(update, "Data updated successfull ", "Data updated error ");
        GetRoomToken();
      },
      [this](const ServiceError& e) {
        log("Error logging in player with custom ID: " + e.message + "\n" + e.code);
        // A token the back end refuses stays refused; the player signs in to the network again.
        if (credentialsRefused(e)) {
          if (auto* f = socialSession.get()) f->dropSocialSession();
          return;
        }
        showConnectionLost();
      });
}

// For " \tabc\r\n" the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
// remain, "abc". Text made up of blanks alone gives an empty id.
std::string AccountSession::appId() const {
  const auto first = roomAppId.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return roomAppId.substr(first, roomAppId.find_last_not_of(" \t\r\n") - first + 1);
}

void AccountSession::GetRoomToken() {
  account_->getRoomTicket(
      appId(),
      [this](const services::RoomTicket& t) {
        // Stored before the call below, which passes these ports to the room client's connect.
        roomEntryPorts_ = t.roomPorts;
        OnRoomTokenReceived(t.token);
      },
      [this](const ServiceError& e) { OnServiceError(e); });
}

void AccountSession::OnRoomTokenReceived(const std::string& token) {
  const accounts::ServiceEndpoints where = accounts::endpoints();
  // The daemon names the room player after the account the token was issued to.
  room_->connect(where.roomHost, where.roomPort, roomEntryPorts_, signedInId, token, kClientVersion);
  // Kept before connectToChat runs, since the chat service is given the same token.
  authToken = token;
  getPlayerDataRequest();
  connectToChat();
}

void AccountSession::loadSceneMenu() {
  // Each check schedules the next, so the first comes 0.1 s after the call even if the lobby is
  // already reached. The wait has no limit of its own; beginTeardown ends it by cancelling the
  // pending call.
  invoke("loadSceneMenu", 0.1, [this] {
    if (!isInMaster || !isInLobby) {
      loadSceneMenu();
      return;
    }
    // A sign-in that finished after the splash's time-out no longer needs the way out.
    if (auto* c = sessionRef<ConnectionLostController>(gm()).get()) c->hideDialog();
    engine().loadScene("Menu");
  });
}

void AccountSession::DisconnectFromRoom() { room_->disconnect(); }

void AccountSession::switchUser() {
  // A restart is already under way; a second one would tear down and load the splash scene again.
  if (tornDown_) return;
  restartSignIn(/*clearLogged=*/true);
}

void AccountSession::beginTeardown() {
  // The object stays alive until the end of the frame, so this flag keeps its pump from starting a
  // match in the meantime.
  tornDown_ = true;
  cancelInvoke();
}

void restartSignIn(bool clearLogged) {
  GameSession& g = gm();
  if (!engine::Engine::exists()) return;
  engine::Engine& e = engine::Engine::current();
  if (auto* p = sessionRef<AccountSession>(g).get()) {
    // Must precede destroy, which does not take effect at once: until then callbacks can still
    // arrive and have to find the teardown flag set.
    p->beginTeardown();
    e.destroy(&p->gameObject());
  }
  if (auto* f = sessionRef<SocialSession>(g).get()) f->destroy();
  if (auto* c = sessionRef<ConnectionLostController>(g).get()) c->destroy();
  // The session outlives the destroyed objects, so the previous player's picture, data and coins
  // are wiped by hand before the splash scene starts a new sign-in.
  g.profile.avatarMy = nullptr;
  if (clearLogged) g.profile.logged = false;
  resetAllData(g);
  g.profile.coinsCount = 0;
  e.loadScene("LoginSplash");
}

void switchUserFromMenu() {
  // Fetched before the restart. The pointer can still be used afterwards within this call, because
  // the object is removed only at the end of the frame.
  AccountSession* p = sessionRef<AccountSession>(gm()).get();
  restartSignIn(/*clearLogged=*/false);
  // After the teardown began, so that the disconnect does not start a second one.
  if (p) p->DisconnectFromRoom();
  (void)accounts::preferences().clear();
  (void)accounts::credentials().clear();
}

}  // namespace rl
