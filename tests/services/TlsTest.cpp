// HTTPS when the settings name a certificate and key: the game's client verifies the daemon.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "TestDaemon.h"
#include "platform/services/AccountClient.h"

namespace rl::services {
namespace {

// A self-signed certificate for 127.0.0.1, written as PEM files.
void makeCertificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), 0);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("rackline test"), -1, -1,
                             0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(x, pkey, EVP_sha256());
  FILE* c = std::fopen(cert.c_str(), "w");
  PEM_write_X509(c, x);
  std::fclose(c);
  FILE* k = std::fopen(key.c_str(), "w");
  PEM_write_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(k);
  X509_free(x);
  EVP_PKEY_free(pkey);
}

TEST(Tls, TheClientTalksToTheDaemonOnlyWhenItsCertificateVerifies) {
  auto dir = std::filesystem::temp_directory_path() / ("rackline-tls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  makeCertificate(dir / "cert.pem", dir / "key.pem");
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
    acc.loginWithCustomId("tls-device", true, [&](const SignInResult&) { ok = true; }, [&](const ServiceError& e) {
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
    http.reset();
  }
  d.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rl::services
