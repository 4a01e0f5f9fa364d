/*
 * Checks how deployment settings are read from JSON text, from a file, and through the
 * StaticStrings fields that expose them. Valid entries replace the built-in placeholders one by
 * one. An entry of the wrong form, or text that is no JSON object, leaves the placeholder and adds
 * one log line. The last two tests need a process in which nothing has read the settings yet, so
 * they do their reading in a child and report through its exit code.
 */
#include "state/Deployment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "state/StaticStrings.h"
#include "support/TempFolder.h"

namespace rl {
namespace {

// GoogleTest builds a new fixture for each test, so log starts empty there, but loops inside a
// test have to clear it themselves before counting lines.
class DeploymentTest : public ::testing::Test {
 protected:
  DeploymentValues parse(std::string_view text) {
    // The line arrives as a view, so it is copied into a string that log owns and can be read
    // after parsing has returned.
    return parseDeploymentSettings(text, [this](std::string_view line) { log.emplace_back(line); });
  }
  std::vector<std::string> log;
  // Default-constructed, so it holds the built-in values, and tests can compare against them
  // without repeating the literals.
  const DeploymentValues placeholders;
};

// The two UUIDs differ in letter case on purpose: both spellings are accepted, and the test below
// expects each back unchanged.
constexpr const char* kFullFile = R"({
  "PlayFabTitleID": "1F2E3",
  "PhotonAppID": "7c9e6679-7425-40de-944b-e07fc1f90ae7",
  "PhotonChatID": "7C9E6679-7425-40DE-944B-E07FC1F90AE8",
  "facebookShareLinkAndroid": "https://play.example.com/store/apps/details?id=pool"
})";

TEST_F(DeploymentTest, FileOverridesEveryIdentifier) {
  const DeploymentValues v = parse(kFullFile);
  EXPECT_EQ(v.titleId, "1F2E3");
  EXPECT_EQ(v.roomAppId, "7c9e6679-7425-40de-944b-e07fc1f90ae7");
  EXPECT_EQ(v.chatAppId, "7C9E6679-7425-40DE-944B-E07FC1F90AE8");
  EXPECT_EQ(v.shareLinkAndroid, "https://play.example.com/store/apps/details?id=pool");
  EXPECT_TRUE(log.empty());
}

// A missing key and an unknown key are both normal, so neither logs; only a present entry of the
// wrong form does.
TEST_F(DeploymentTest, MissingEntriesKeepPlaceholdersQuietly) {
  const DeploymentValues v = parse(R"({"PlayFabTitleID": "ABCDE", "unrelated": 3})");
  EXPECT_EQ(v.titleId, "ABCDE");
  EXPECT_EQ(v.roomAppId, placeholders.roomAppId);
  EXPECT_EQ(v.shareLinkAndroid, placeholders.shareLinkAndroid);
  EXPECT_TRUE(log.empty());
}

TEST_F(DeploymentTest, MalformedFileGivesPlaceholdersAndOneErrorLine) {
  // The first two texts are not complete JSON. The last two are valid JSON but not objects, and
  // have to be treated the same: one line for the whole file, not one per setting.
  for (const char* text : {"", "{\"PlayFabTitleID\": \"1F2E3\"", "[\"1F2E3\"]", "null"}) {
    SCOPED_TRACE(text);
    log.clear();
    const DeploymentValues v = parse(text);
    EXPECT_EQ(v.titleId, placeholders.titleId);
    EXPECT_EQ(v.chatAppId, placeholders.chatAppId);
    EXPECT_EQ(log.size(), 1u);
  }
}

TEST_F(DeploymentTest, EntryOfTheWrongFormKeepsItsPlaceholder) {
  struct Case {
    const char* key;
    const char* json;
  };
  // Each value misses its form in one respect. Title ids: lower case, one character short, a
  // letter past F, a number instead of a string. UUIDs: one digit short, wrong separators, a
  // non-hex letter. Links: another scheme, no host, a space.
  const Case cases[] = {
      {"PlayFabTitleID", R"("1f2e3")"},
      {"PlayFabTitleID", R"("1F2E")"},
      {"PlayFabTitleID", R"("1F2EG")"},
      {"PlayFabTitleID", "12345"},
      {"PhotonAppID", R"("7c9e6679-7425-40de-944b-e07fc1f90ae")"},
      {"PhotonAppID", R"("7c9e6679_7425_40de_944b_e07fc1f90ae7")"},
      {"PhotonChatID", R"("7c9e6679-7425-40de-944b-e07fc1f90aeg")"},
      {"facebookShareLinkAndroid", R"("ftp://example.com/x")"},
      {"facebookShareLinkAndroid", R"("https://")"},
      {"facebookShareLinkAndroid", R"("https://exa mple.com")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.json);
    log.clear();
    // A valid PhotonChatID stands before the bad entry to show that one fault doesn't discard the
    // rest. When the bad entry is PhotonChatID itself, the key appears twice, so the check on the
    // good value is skipped.
    const std::string text =
        std::string(R"({"PhotonChatID": "7c9e6679-7425-40de-944b-e07fc1f90ae9", ")") + c.key + "\": " + c.json + "}";
    const DeploymentValues v = parse(text);
    EXPECT_EQ(v.titleId, placeholders.titleId);
    EXPECT_EQ(v.roomAppId, placeholders.roomAppId);
    EXPECT_EQ(v.shareLinkAndroid, placeholders.shareLinkAndroid);
    if (std::string_view(c.key) != "PhotonChatID") {
      EXPECT_EQ(v.chatAppId, "7c9e6679-7425-40de-944b-e07fc1f90ae9") << "good entries still apply";
    }
    // Has to be an ASSERT, because the next line reads log[0].
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.key), std::string::npos) << log[0];
  }
}

TEST_F(DeploymentTest, ServiceAddressesDefaultToTheLocalDaemonAndTakeTheFilesValues) {
  EXPECT_EQ(placeholders.ServiceHost, "127.0.0.1");
  EXPECT_EQ(placeholders.HttpPort, 7350);
  EXPECT_EQ(placeholders.RoomPort, 7351);
  EXPECT_EQ(placeholders.ChatPort, 7352);
  EXPECT_FALSE(placeholders.UseTLS);
  // Called directly because parse() passes no folder. The last argument is the folder that a
  // relative CAFile is joined to.
  const DeploymentValues v = parseDeploymentSettings(
      R"({"ServiceHost": "pool.example.com", "HttpPort": 443, "RoomPort": 9001, "ChatPort": 9002,
          "UseTLS": true, "CAFile": "certs/ca.pem"})",
      [this](std::string_view line) { log.emplace_back(line); }, "/etc/rackline");
  EXPECT_EQ(v.ServiceHost, "pool.example.com");
  EXPECT_EQ(v.HttpPort, 443);
  EXPECT_EQ(v.RoomPort, 9001);
  EXPECT_EQ(v.ChatPort, 9002);
  EXPECT_TRUE(v.UseTLS);
  EXPECT_EQ(v.CAFile, "/etc/rackline/certs/ca.pem") << "relative to the settings file";
  EXPECT_TRUE(log.empty());
}

TEST_F(DeploymentTest, MalformedServiceAddressKeepsItsPlaceholderWithALogLine) {
  struct Case {
    const char* key;
    const char* json;
  };
  // Ports 0 and 65536 lie just outside 1 to 65535, and a port given as a string or a fraction is
  // refused, not converted. The host has to be a bare name, without a scheme, a space or an empty
  // label as in "a..b".
  const Case cases[] = {
      {"ServiceHost", R"("")"},
      {"ServiceHost", R"("http://pool.example.com")"},
      {"ServiceHost", R"("pool example")"},
      {"ServiceHost", R"("a..b")"},
      {"ServiceHost", "7"},
      {"HttpPort", "0"},
      {"HttpPort", "65536"},
      {"RoomPort", R"("7351")"},
      {"ChatPort", "7352.5"},
      {"UseTLS", R"("yes")"},
      {"CAFile", R"("")"},
      {"CAFile", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.json);
    log.clear();
    const DeploymentValues v = parse(std::string(R"({"RoomPort": 9001, ")") + c.key + "\": " + c.json + "}");
    // All the other settings are compared as well, so a bad entry that spilled over into a
    // neighbouring field would show up.
    EXPECT_EQ(v.ServiceHost, placeholders.ServiceHost);
    EXPECT_EQ(v.HttpPort, placeholders.HttpPort);
    EXPECT_EQ(v.ChatPort, placeholders.ChatPort);
    EXPECT_EQ(v.UseTLS, placeholders.UseTLS);
    EXPECT_EQ(v.CAFile, placeholders.CAFile);
    if (std::string_view(c.key) != "RoomPort") {
      EXPECT_EQ(v.RoomPort, 9001) << "good entries still apply";
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.key), std::string::npos) << log[0];
  }
}

TEST_F(DeploymentTest, UnreadableFileGivesPlaceholders) {
  testing::TempFolder dir;
  const DeploymentValues v =
      loadDeploymentSettings(dir / "absent.json", [this](std::string_view line) { log.emplace_back(line); });
  EXPECT_EQ(v.titleId, placeholders.titleId);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("absent.json"), std::string::npos);
}

// The catalogue fields read the file named by the environment once, on first use.
// Checked in a child process so this test's first use is really the first: a fresh run of the
// binary, since a plain fork would inherit what an earlier test of the run had read.
TEST(DeploymentCatalogue, EnvironmentFileFeedsTheCatalogueFields) {
  // GoogleTest restores its flags after each test, so every test that needs this style has to set
  // it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempFolder dir;
  const auto file = dir / "deployment.json";
  testing::writeBytes(file, kFullFile);
  const auto packaged = dir / "packaged.json";
  testing::writeBytes(packaged, R"({"PlayFabTitleID": "BBBBB"})");
  // The child runs the test body again from the top, so it has written its own copies of both
  // files by now. The variable has to be set before the first value() call, which triggers the
  // read. Pointing it at /nonexistent afterwards must change nothing, because the settings are
  // read once. The exit code is 0 only if the values hold both before and after.
  EXPECT_EXIT(
      {
        ::setenv("RACKLINE_DEPLOYMENT", file.c_str(), 1);
        Deployment::useFile(packaged);  // the environment wins over the packaged file
        const bool ok = StaticStrings::titleId.value() == "1F2E3" &&
                        StaticStrings::chatAppId.value() == "7C9E6679-7425-40DE-944B-E07FC1F90AE8";
        ::setenv("RACKLINE_DEPLOYMENT", "/nonexistent", 1);
        std::exit(ok && StaticStrings::titleId.value() == "1F2E3" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DeploymentCatalogue, PackagedFileIsUsedWithoutTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempFolder dir;
  const auto packaged = dir / "packaged.json";
  testing::writeBytes(packaged, R"({"PlayFabTitleID": "BBBBB"})");
  // The child inherits the environment of the test run, so the variable is removed first;
  // otherwise a value set there would win over the packaged file. useFile also has to come before
  // the first value() call.
  EXPECT_EXIT(
      {
        ::unsetenv("RACKLINE_DEPLOYMENT");
        Deployment::useFile(packaged);
        std::exit(StaticStrings::titleId.value() == "BBBBB" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace rl
