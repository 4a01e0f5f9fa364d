#pragma once
// The game's real scenes on the null backend, signed in against the real daemon on loopback.
// A "start" is a new engine over the same device folder with a fresh session as a new process
// has it; taps and typing go through the engine's input by object name.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "TestDaemon.h"
#include "accounts/AccountSession.h"
#include "accounts/AccountsEnvironment.h"
#include "accounts/ConnectionLostController.h"
#include "accounts/SocialSession.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "scenes/Scenes.h"
#include "state/GameSession.h"
#include "support/TempFolder.h"
#include "table/FrameState.h"

namespace rl::testing {

// A 2x2 PNG, the seeded player's profile picture.
inline const std::string kPicturePng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x06\x00"
    "\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63\xb8\x60\x60\xf0\x1f\x84\x19\x60\x0c\x00"
    "\x4d\x94\x08\xbd\x95\xc4\xec\x11\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    74);

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto seed = tmp / "social.json";
    std::ofstream(seed) << R"({"users": [
      {"id": "1001", "name": "Ann Smith", "first_name": "Ann", "picture": "pictures/ann.png", "password": "annpass"},
      {"id": "1002", "name": "Bob Stone", "first_name": "Bob"}]})";
    daemon = std::make_unique<test::TestDaemon>("sqlite:" + (tmp / "store.db").string(), [&](server::Settings& s) {
      s.socialSeed = seed;
      tweakDaemon(s);
    });
    const auto pictures = daemon->daemon().settings().staticDir / "pictures";
    std::filesystem::create_directories(pictures);
    std::ofstream(pictures / "ann.png", std::ios::binary) << kPicturePng;
    accounts::environment().log = [this](std::string_view line) { logLines.emplace_back(line); };
    accounts::environment().quit = [this] { quitAsked = true; };
    pointAtDaemon();
    openDevice();
  }

  // A fixture's own settings of the daemon, on top of the seed.
  virtual void tweakDaemon(server::Settings&) {}

  void TearDown() override {
    // The game's kept-alive connections go first, or the daemon's workers wait them out.
    engine.reset();
    backend.reset();
    accounts::environment() = {};
    prefs.reset();
    creds.reset();
    daemon.reset();
  }

  void pointAtDaemon() {
    accounts::ServiceEndpoints e;
    e.httpBase = "http://127.0.0.1:" + std::to_string(daemon->daemon().httpPort());
    e.roomHost = e.chatHost = "127.0.0.1";
    e.roomPort = daemon->daemon().roomPort();
    e.chatPort = daemon->daemon().chatPort();
    accounts::environment().endpoints = e;
  }

  // The device's stores, read again from their folder.
  void openDevice() {
    auto sink = [this](std::string_view line) { logLines.emplace_back(line); };
    creds.reset();
    prefs.reset();
    prefs = std::make_unique<Preferences>(tmp / "device", Preferences::Options{sink, {}});
    creds = std::make_unique<CredentialStore>(tmp / "device", CredentialStore::Options{sink, {}});
    accounts::environment().preferences = prefs.get();
    accounts::environment().credentials = creds.get();
  }

  // What a new process starts with; the session is the new engine's own.
  static void freshRecord() { SocialSession::sdkInitialised() = false; }

  // A start of the app: the entry scene on a new engine.
  void startApp() {
    engine.reset();
    backend.reset();
    freshRecord();
    openDevice();
    backend = std::make_unique<engine::NullBackend>(1280, 720);
    engine = std::make_unique<engine::Engine>(*backend);
    scenes::defineScenes(*engine);
    engine->loadScene("LoginSplash");
    engine->frame();
  }

  // Frames until `done`, giving the daemon real time between them.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      engine->frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool inScene(const std::string& name) { return engine->activeScene().name() == name; }
  bool reachMenu() {
    return runUntil([this] { return inScene("Menu"); });
  }
  // A new guest from the first screen, up to the menu; its account id.
  std::string signInGuest() {
    startApp();
    tap("GuestButton");
    EXPECT_TRUE(reachMenu());
    return pf() ? pf()->signedInId : "";
  }

  bool shown(const std::string& name) const { return engine->find(name) != nullptr; }

  void tap(const std::string& name) {
    engine::GameObject* b = engine->find(name);
    ASSERT_NE(b, nullptr) << name << " is not shown";
    engine::Camera* cam = engine->cameraForLayer(b->layer);
    ASSERT_NE(cam, nullptr);
    const Vector3 at = cam->worldToScreenPoint(b->position());
    engine->input().push(engine::InputEvent::down(0, {at.x, at.y}));
    engine->input().push(engine::InputEvent::up(0, {at.x, at.y}));
    engine->frame();
    engine->frame();
  }

  // Taps the field and types into it, replacing what it held.
  void type(const std::string& fieldName, const std::string& text) {
    tap(fieldName);
    engine::GameObject* f = engine->find(fieldName);
    ASSERT_NE(f, nullptr);
    auto* field = f->getComponent<engine::InputField>();
    ASSERT_TRUE(field && field->isFocused()) << fieldName;
    for (std::size_t n = field->text.size(); n > 0; --n) {
      engine->input().push(engine::InputEvent::keyDown(engine::Key::Backspace));
      engine->input().push(engine::InputEvent::keyUp(engine::Key::Backspace));
      engine->frame();
    }
    engine->input().push(engine::InputEvent::textInput(text));
    engine->frame();
    ASSERT_EQ(field->text, text) << fieldName;
  }

  std::string textOf(const std::string& name) const {
    engine::GameObject* g = engine->find(name);
    auto* t = g ? g->getComponent<engine::Text>() : nullptr;
    return t ? t->text : "<not shown>";
  }

  GameSession& gm() { return session(); }
  AccountSession* pf() { return sessionRef<AccountSession>(gm()).get(); }
  SocialSession* fb() { return sessionRef<SocialSession>(gm()).get(); }

  // Coins the operator grants (the ledger's own entry, as `grant-coins` writes it).
  void grantCoins(const std::string& accountId, long long amount) {
    server::CoinCredit c;
    c.accountId = accountId;
    c.reason = server::coin_reason::Grant;
    c.requestId = "test-grant-" + std::to_string(++grants_);
    c.amount = amount;
    daemon->daemon().store().creditCoins(c);
  }
  int grants_ = 0;
  // An account's whole record as another signed-in player reads it (every key is public).
  std::map<std::string, std::string> record(const std::string& accountId) {
    if (readerTicket.empty()) readerTicket = daemon->guest("record-reader").second;
    auto r = daemon->post("/account/data/get", {{"accountId", accountId}}, readerTicket);
    std::map<std::string, std::string> out;
    if (r.status == 200)
      for (const auto& [k, e] : r.body["data"].items()) out[k] = e.value("value", "");
    return out;
  }

  // A second player, speaking the wire protocol itself, joins the room the game waits in; its
  // record is one the game accepts as an opponent's. Null (with a failure) when it cannot.
  // With an avatar address, the record is a social-network player's with that picture.
  std::unique_ptr<test::RoomConn> opponentJoins(const std::string& avatarUrl = "") {
    using wire::RoomMessage;
    using wire::RoomOp;
    using wire::Value;
    auto [id, ticket] = daemon->guest("the-other-device");
    nlohmann::json data = {{"LoggedType", "Guest"}, {"PlayerName", "Rival"}};
    if (!avatarUrl.empty())
      data = {{"LoggedType", "Facebook"}, {"PlayerName", "Rival"}, {"PlayerAvatarUrl", avatarUrl}};
    EXPECT_EQ(daemon->post("/account/data/update", {{"data", data}}, ticket).status, 200);
    auto other = std::make_unique<test::RoomConn>(daemon->daemon().roomPort());
    if (other->auth(id, daemon->roomToken(ticket)) != id) return nullptr;
    RoomMessage m;
    m.op = RoomOp::JoinLobby;
    other->send(m);
    if (!other->waitOp(RoomOp::JoinedLobby)) return nullptr;
    m.op = RoomOp::JoinRandom;
    m.properties = {{"tbl", Value(std::int32_t(1))}, {"isAvailable", Value(true)}};
    other->send(m);
    if (!other->waitOp(RoomOp::JoinedRoom)) return nullptr;
    return other;
  }

  // Registers an e-mail account straight at the back end; returns its account id.
  std::string registerAccount(const std::string& email, const std::string& password) {
    auto r = daemon->post("/account/register", {{"email", email}, {"password", password}});
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("accountId", "");
  }

  // The game's log, for a failure message: what it said is often why a wait ran out.
  std::string gameLog() const {
    std::string out;
    for (const auto& line : logLines) out += line + "\n";
    return out;
  }

  bool logMentions(const std::string& secret) const {
    for (const auto& line : logLines)
      if (line.find(secret) != std::string::npos) return true;
    return false;
  }

  TempFolder tmp;
  std::unique_ptr<test::TestDaemon> daemon;
  std::unique_ptr<Preferences> prefs;
  std::unique_ptr<CredentialStore> creds;
  std::unique_ptr<engine::NullBackend> backend;
  std::unique_ptr<engine::Engine> engine;
  std::vector<std::string> logLines;
  bool quitAsked = false;
  std::string readerTicket;
};

}  // namespace rl::testing
