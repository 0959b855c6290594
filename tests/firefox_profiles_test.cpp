#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "fakes/fake_process_table.h"
#include "profile_scan/profile_scan.h"
#include "support/profile_env.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using testing::ProfileEnv;

// (name, isDefault, installed, enabled, private)
using Row = std::tuple<std::string, bool, bool, bool, bool>;

constexpr const char* kAddon = R"("id":"calm-garden@yarrowfell.com")";
constexpr const char* kPrivate =
    R"({"calm-garden@yarrowfell.com":{"permissions":["internal:privateBrowsingAllowed"]}})";

std::string addons(const std::string& elements) {
  return R"({"addons":[)" + elements + "]}";
}

struct Case {
  const char* title;
  std::function<void(const fs::path& firefox)> setup;
  std::vector<Row> expected;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }
};

class FirefoxCases : public ::testing::TestWithParam<Case> {};

TEST_P(FirefoxCases, ReadsProfiles) {
  ProfileEnv env;
  testing::FakeProcessTable processes;
  processes.add("FIREFOX");
  env.install_app("Firefox.app");
  fs::create_directories(env.firefox_data());
  GetParam().setup(env.firefox_data());
  auto status = profile_scan::scan_firefox();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->present);
  EXPECT_TRUE(status->installed);
  EXPECT_FALSE(status->error || status->duplicateExtensions || status->needsFdaAccess ||
               status->nativeHostReady);
  std::vector<Row> got;
  for (const auto& p : status->profiles) {
    EXPECT_FALSE(p.websiteAccessAll || p.note);
    got.emplace_back(p.name, p.isDefault, p.installed, p.enabled.value(),
                     p.privateBrowsing.value());
  }
  EXPECT_EQ(got, GetParam().expected);
}

void put(const fs::path& p, const std::string& text) {
  ProfileEnv::put(p, text);
}
void dirs(const fs::path& p) {
  fs::create_directories(p);
}

const Case kCases[] = {
    {"only Default= of an install section counts",
     [](const fs::path& f) {
       put(f / "profiles.ini",
           "[Profile0]\nPath=Profiles/a.default\nDefault=1\n[Profile1]\nPath=Profiles/"
           "b.default-release\n"
           "[Install308046B0AF4A39CB]\nDefault=Profiles/b.default-release\n");
       dirs(f / "Profiles/a.default");
       dirs(f / "Profiles/b.default-release");
     },
     {{"Profiles/a.default", false, false, false, false},
      {"Profiles/b.default-release", true, false, false, false}}},
    {"no install section: no default; trimmed values; a spaced key gives nothing",
     [](const fs::path& f) {
       put(f / "profiles.ini",
           "[General]\nPath=  x  \r\nPath =y\n; Path=z\n[install1]\nDefault=x\n");
       dirs(f / "x");
       dirs(f / "y");
     },
     {{"x", false, false, false, false}}},
    {"an empty Path= names the Firefox folder; a vanished folder gives no record",
     [](const fs::path& f) {
       put(f / "profiles.ini", "Path=gone\nPath=\nPath=Profiles/c\n");
       put(f / "extensions.json", addons(std::string("{") + kAddon + R"(,"active":true})"));
       dirs(f / "Profiles/c");
     },
     {{"", false, true, true, false}, {"Profiles/c", false, false, false, false}}},
    {"only the first element of the add-on counts",
     [](const fs::path& f) {
       put(f / "profiles.ini", "Path=p\n");
       put(f / "p/extensions.json",
           addons(std::string("{") + kAddon + R"(,"pendingUninstall":true},{)" + kAddon +
                  R"(,"active":true})"));
     },
     {{"p", false, false, false, false}}},
    {"active, userDisabled, appDisabled and visible",
     [](const fs::path& f) {
       put(f / "profiles.ini",
           "Path=on\nPath=no-active\nPath=hidden\nPath=app-off\nPath=odd-types\n");
       put(f / "on/extensions.json",
           addons(std::string("{") + kAddon + R"(,"active":true,"userDisabled":false})"));
       put(f / "no-active/extensions.json", addons(std::string("{") + kAddon + "}"));
       put(f / "hidden/extensions.json",
           addons(std::string("{") + kAddon + R"(,"active":true,"visible":false})"));
       put(f / "app-off/extensions.json",
           addons(std::string("{") + kAddon + R"(,"active":true,"appDisabled":true})"));
       put(f / "odd-types/extensions.json",
           addons(std::string("{") + kAddon +
                  R"(,"active":true,"userDisabled":"yes","visible":0})"));
     },
     {{"on", false, true, true, false},
      {"no-active", false, true, false, false},
      {"hidden", false, false, false, false},
      {"app-off", false, true, false, false},
      {"odd-types", false, true, true, false}}},
    {"the add-on's recorded path must exist and not be empty",
     [](const fs::path& f) {
       put(f / "profiles.ini", "Path=deleted\nPath=empty\nPath=kept\n");
       put(f / "deleted/extensions.json",
           addons(std::string("{") + kAddon + R"(,"active":true,"path":"ext.xpi"})"));
       put(f / "empty/extensions.json",
           addons(std::string("{") + kAddon + R"(,"active":true,"path":""})"));
       put(f / "kept/extensions.json",
           addons(std::string("{") + kAddon + R"(,"active":true,"path":"ext.xpi"})"));
       put(f / "kept/ext.xpi", "PK");
     },
     {{"deleted", false, false, false, false},
      {"empty", false, false, false, false},
      {"kept", false, true, true, false}}},
    {"private windows are read whether or not the add-on is installed",
     [](const fs::path& f) {
       put(f / "profiles.ini", "Path=p\nPath=q\n");
       put(f / "p/extensions.json", addons(R"({"id":"other@example.com","active":true})"));
       put(f / "p/extension-preferences.json", kPrivate);
       put(f / "q/extension-preferences.json",
           R"({"calm-garden@yarrowfell.com":{"permissions":"internal:privateBrowsingAllowed"}})");
     },
     {{"p", false, false, false, true}, {"q", false, false, false, false}}},
    {"a FIFO and malformed files read as missing",
     [](const fs::path& f) {
       put(f / "profiles.ini", "Path=fifo\nPath=cut\nPath=array\n");
       dirs(f / "fifo");
       ASSERT_EQ(::mkfifo((f / "fifo/extensions.json").c_str(), 0644), 0);
       ASSERT_EQ(::mkfifo((f / "fifo/extension-preferences.json").c_str(), 0644), 0);
       put(f / "cut/extensions.json", addons(std::string("{") + kAddon + R"(,"active":tr)"));
       put(f / "array/extensions.json",
           "[" + addons(std::string("{") + kAddon + R"(,"active":true})") + "]");
       put(f / "array/extension-preferences.json", std::string("[") + kPrivate + "]");
     },
     {{"fifo", false, false, false, false},
      {"cut", false, false, false, false},
      {"array", false, false, false, false}}},
    {"a profiles.ini that is not UTF-8 falls back to the Profiles folder",
     [](const fs::path& f) {
       put(f / "profiles.ini", "Path=a\xff\n");
       dirs(f / "Profiles/only");
     },
     {{"Profiles/only", false, false, false, false}}},
    {"a readable profiles.ini without Path= gives no profiles, no fallback",
     [](const fs::path& f) {
       put(f / "profiles.ini", "[General]\nVersion=2\n");
       dirs(f / "Profiles/unused");
     },
     {}},
    {"profiles as Firefox writes them",
     [](const fs::path& f) { ProfileEnv::copy_fixture("firefox", f); },
     {{"Profiles/a3b4c5.default", false, true, false, false},
      {"Profiles/x1k9w2.default-release", true, true, true, true}}},
};

INSTANTIATE_TEST_SUITE_P(Firefox, FirefoxCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The folder fallback keeps the listing's order, so it is checked as a set.
TEST(FirefoxReading, ProfilesFolderFallbackAndAbsolutePaths) {
  ProfileEnv env;
  testing::FakeProcessTable processes;
  env.install_app("Firefox.app");
  fs::create_directories(env.firefox_data() / "Profiles/one");
  fs::create_directories(env.firefox_data() / "Profiles/two");
  ProfileEnv::put(env.firefox_data() / "Profiles/notes.txt", "");
  ProfileEnv::put(env.firefox_data() / "Profiles/two/extension-preferences.json", kPrivate);
  auto status = profile_scan::scan_firefox();
  ASSERT_TRUE(status);
  ASSERT_EQ(status->profiles.size(), 2u);
  std::map<std::string, bool> private_by_name;
  for (const auto& p : status->profiles) {
    EXPECT_FALSE(p.isDefault);
    private_by_name[p.name] = *p.privateBrowsing;
  }
  EXPECT_EQ(private_by_name,
            (std::map<std::string, bool>{{"Profiles/one", false}, {"Profiles/two", true}}));

  // A profile outside the Firefox folder is read there and named by its absolute path.
  const fs::path outside = env.home() / "elsewhere/profile";
  ProfileEnv::put(
      env.firefox_data() / "profiles.ini",
      "[Profile0]\nPath=" + outside.string() + "\n[InstallX]\nDefault=" + outside.string() + "\n");
  ProfileEnv::put(outside / "extensions.json",
                  addons(std::string("{") + kAddon + R"(,"active":true})"));
  status = profile_scan::scan_firefox();
  ASSERT_TRUE(status);
  ASSERT_EQ(status->profiles.size(), 1u);
  EXPECT_EQ(status->profiles[0].name, outside.string());
  EXPECT_TRUE(status->profiles[0].isDefault);
  EXPECT_TRUE(status->profiles[0].installed);
}

TEST(FirefoxReading, ApplicationAndFolderDecideFirst) {
  ProfileEnv env;
  testing::FakeProcessTable processes;
  processes.add("firefox-bin");
  ProfileEnv::copy_fixture("firefox", env.firefox_data());
  auto status = profile_scan::scan_firefox();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->present);
  EXPECT_FALSE(status->installed);
  EXPECT_TRUE(status->profiles.empty());

  fs::remove_all(env.firefox_data());
  env.install_app("Firefox.app");
  status = profile_scan::scan_firefox();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->installed);
  EXPECT_TRUE(status->profiles.empty());
}

}  // namespace
}  // namespace zorv
