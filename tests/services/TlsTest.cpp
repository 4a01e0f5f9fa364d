// HTTPS when the settings name a certificate and key: the game's client verifies the daemon.

#include <gtest/gtest.h>

#include "TestDaemon.h"
#include "platform/services/AccountClient.h"
#include "support/TestCertificate.h"

namespace rl::services {
namespace {

// Runs a real daemon on a fresh certificate and signs in to it over HTTPS, once per case and
// through a new transport each time. The case that names the certificate as its CA file has to
// sign in. The case that leaves the CA file empty has to fail with NetworkError.
TEST(Tls, TheClientTalksToTheDaemonOnlyWhenItsCertificateVerifies) {
  auto dir = std::filesystem::temp_directory_path() / ("rackline-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  testing::makeCertificate(dir / "cert.pem", dir / "key.pem");
  auto d = std::make_unique<test::TestDaemon>("sqlite:" + (dir / "store.db").string(), [&](server::Settings& s) {
    s.tlsCert = dir / "cert.pem";
    s.tlsKey = dir / "key.pem";
  });
  std::string base = "https://127.0.0.1:" + std::to_string(d->daemon().httpPort());

  struct Case {
    const char* name;
    std::string caFile;
    bool signsIn;
  } cases[] = {{"trusting the deployment's CA", (dir / "cert.pem").string(), true},
               {"system trust store only", "", false}};
  for (const auto& c : cases) {
    std::optional<HttpTransport> http{std::in_place, HttpOptions{c.caFile, 5000, 1u << 20}};
    AccountClient acc(*http, base);
    std::optional<bool> ok;
    std::string code;
    acc.loginWithCustomId(
        "tls-device", true, [&](const SignInResult&) { ok = true; },
        [&](const ServiceError& e) {
          ok = false;
          code = e.code;
        });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ok && std::chrono::steady_clock::now() < end) {
      http->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ok.has_value()) << c.name;
    EXPECT_EQ(*ok, c.signsIn) << c.name << " " << code;
    if (!c.signsIn) {
      EXPECT_EQ(code, "NetworkError");
    }
    // The callbacks write to ok and code, which are declared after http and would be destroyed
    // before it. Resetting here ends the transport while both still exist.
    http.reset();
  }
  // The daemon's store and key files are in dir, so it goes before the folder does.
  d.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rl::services
