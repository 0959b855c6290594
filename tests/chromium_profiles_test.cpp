#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "fakes/fake_process_table.h"
#include "profile_scan/profile_scan.h"
#include "support/profile_env.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using profile_scan::ChromiumBrowser;
using testing::ProfileEnv;

// (name, isDefault, installed, enabled, private)
using Row = std::tuple<std::string, bool, bool, bool, bool>;

std::vector<Row> rows(const profile_scan::BrowserStatus& status) {
  std::vector<Row> out;
  for (const auto& p : status.profiles) {
    EXPECT_TRUE(p.enabled.has_value());
    EXPECT_TRUE(p.privateBrowsing.has_value());
    EXPECT_FALSE(p.websiteAccessAll || p.note);
    out.emplace_back(p.name, p.isDefault, p.installed, p.enabled.value_or(false),
                     p.privateBrowsing.value_or(false));
  }
  return out;
}

std::string prefs(const std::string& entry, const std::string& id = "@EXTENSION_ID@") {
  return R"({"extensions":{"settings":{")" + id + R"(":)" + entry + "}}}";
}

std::string local_state(const std::string& keys, const std::string& last_used = "") {
  std::string cache;
  std::string rest = keys;
  for (std::size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 1)) {
    at = rest.find('|');
    cache += (cache.empty() ? "\"" : ",\"") + rest.substr(0, at) + R"(":{"name":"x"})";
  }
  std::string out = R"({"profile":{"info_cache":{)" + cache + "}";
  if (!last_used.empty()) out += R"(,"last_used":)" + last_used;
  return out + "}}";
}

struct Case {
  const char* title;
  std::function<void(const fs::path& user_data)> setup;
  std::vector<Row> expected;
  bool any_order = false;  // the folder listing's order is the system's
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.title; }
};

class ChromiumCases : public ::testing::TestWithParam<Case> {};

TEST_P(ChromiumCases, ReadsProfiles) {
  ProfileEnv env;
  testing::FakeProcessTable processes;
  env.install_app("Google Chrome.app");
  fs::create_directories(env.chrome_data());
  GetParam().setup(env.chrome_data());
  auto status = profile_scan::scan_chromium(ChromiumBrowser::Chrome);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->installed);
  EXPECT_FALSE(status->error || status->duplicateExtensions || status->needsFdaAccess ||
               status->nativeHostReady);
  auto got = rows(*status);
  auto want = GetParam().expected;
  if (GetParam().any_order) {
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
  }
  EXPECT_EQ(got, want);
}

void put(const fs::path& p, const std::string& text) {
  ProfileEnv::put(p, text);
}

const Case kCases[] = {
    {"info_cache keys in byte order, folders not consulted",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Profile 2|Default|Profile 10"));
       put(d / "Elsewhere/Preferences", "{}");
     },
     {{"Default", true, false, false, false},
      {"Profile 10", false, false, false, false},
      {"Profile 2", false, false, false, false}}},
    {"empty info_cache falls back to folders holding Preferences",
     [](const fs::path& d) {
       put(d / "Local State", R"({"profile":{"info_cache":{}}})");
       put(d / "Default/Preferences", prefs(R"({"path":"p","state":1})"));
       put(d / "Profile 1/Preferences", "{}");
       put(d / "Crashpad/settings.dat", "x");
     },
     {{"Default", true, true, true, false}, {"Profile 1", false, false, false, false}},
     true},
    {"a folder in place of Preferences still names a profile in the fallback",
     [](const fs::path& d) { fs::create_directories(d / "Default/Preferences"); },
     {{"Default", true, false, false, false}}},
    {"last_used naming no profile leaves none default",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Default|Profile 1", "\"Gone\""));
     },
     {{"Default", false, false, false, false}, {"Profile 1", false, false, false, false}}},
    {"a non-string last_used counts as absent; only exact Default is default",
     [](const fs::path& d) { put(d / "Local State", local_state("default|Default", "7")); },
     {{"Default", true, false, false, false}, {"default", false, false, false, false}}},
    {"Secure Preferences replaces the whole entry",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Default"));
       put(d / "Default/Preferences", prefs(R"({"state":1,"path":"p"})"));
       put(d / "Default/Secure Preferences", prefs(R"({"incognito":true})"));
     },
     {{"Default", true, false, false, false}}},
    {"state decides over empty disable_reasons",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Default"));
       put(d / "Default/Preferences", prefs(R"({"path":"p","state":0,"disable_reasons":[]})"));
     },
     {{"Default", true, true, false, false}}},
    {"disable_reasons without state: a list with one number disables, 0 does not",
     [](const fs::path& d) {
       put(d / "Local State", local_state("A|B"));
       put(d / "A/Preferences", prefs(R"({"manifest":{},"disable_reasons":[1]})"));
       put(d / "B/Preferences", prefs(R"({"manifest":{},"disable_reasons":0,"incognito":true})"));
     },
     {{"A", false, true, false, false}, {"B", false, true, true, true}}},
    {"1.0 and 2^63 are no integers",
     [](const fs::path& d) {
       put(d / "Local State", local_state("A|B|C"));
       put(d / "A/Preferences", prefs(R"({"path":"p","state":1.0})"));
       put(d / "B/Preferences", prefs(R"({"path":"p","state":1.0,"disable_reasons":[8]})"));
       put(d / "C/Preferences", prefs(R"({"state":9223372036854775808})"));
     },
     {{"A", false, true, true, false},
      {"B", false, true, false, false},
      {"C", false, false, false, false}}},
    {"a string true is no boolean for incognito",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Default"));
       put(d / "Default/Preferences", prefs(R"({"state":1,"incognito":"true"})"));
     },
     {{"Default", true, true, true, false}}},
    {"the greatest (enabled, private) pair of both identifiers",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Default"));
       put(d / "Default/Preferences",
           R"({"extensions":{"settings":{"@EXTENSION_ID@":{"state":1,"incognito":false},)"
           R"("@EDGE_ID@":{"state":0,"incognito":true}}}})");
     },
     {{"Default", true, true, true, false}}},
    {"a profile whose folder is gone",
     [](const fs::path& d) { put(d / "Local State", local_state("Default|Profile 3")); },
     {{"Default", true, false, false, false}, {"Profile 3", false, false, false, false}}},
    {"Local State keys that are not one folder name read no file",
     [](const fs::path& d) {
       put(d / "Local State", local_state("|.|..|../Chrome/Default|a/b"));
       // What the keys would reach if they were used as paths.
       const std::string good = prefs(R"({"state":1,"incognito":true})");
       put(d / "Preferences", good);
       put(d.parent_path() / "Preferences", good);
       put(d / "Default/Preferences", good);
       put(d / "a/b/Preferences", good);
     },
     {{"", false, false, false, false},
      {".", false, false, false, false},
      {"..", false, false, false, false},
      {"../Chrome/Default", false, false, false, false},
      {"a/b", false, false, false, false}}},
    {"a FIFO planted as Preferences reads as unreadable",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Default"));
       fs::create_directories(d / "Default");
       ASSERT_EQ(::mkfifo((d / "Default/Preferences").c_str(), 0644), 0);
       put(d / "Default/Secure Preferences", prefs(R"({"path":"p"})"));
     },
     {{"Default", true, true, true, false}}},
    {"malformed preference files add nothing",
     [](const fs::path& d) {
       put(d / "Local State", local_state("Cut|Bytes|Array|Folder"));
       ProfileEnv::copy_fixture("malformed", d / "Cut");
       fs::rename(d / "Cut/cut.json", d / "Cut/Preferences");
       ProfileEnv::copy_fixture("malformed", d / "Bytes");
       fs::rename(d / "Bytes/invalid-utf8.json", d / "Bytes/Preferences");
       ProfileEnv::copy_fixture("malformed", d / "Array");
       fs::rename(d / "Array/array-root.json", d / "Array/Preferences");
       fs::create_directories(d / "Folder/Preferences");
     },
     {{"Array", false, false, false, false},
      {"Bytes", false, false, false, false},
      {"Cut", false, false, false, false},
      {"Folder", false, false, false, false}}},
    {"a cut Local State falls back to the folders",
     [](const fs::path& d) {
       put(d / "Local State", R"({"profile":{"info_cache":{"Default":{})");
       put(d / "Profile 4/Preferences", prefs(R"({"path":"p"})"));
     },
     {{"Profile 4", false, true, true, false}}},
    {"profiles as Chromium writes them, new and older entry shapes",
     [](const fs::path& d) { ProfileEnv::copy_fixture("chromium", d); },
     {{"Default", true, true, true, false}, {"Profile 1", false, true, true, false}}},
};

INSTANTIATE_TEST_SUITE_P(Chromium, ChromiumCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ChromiumReading, ApplicationAndUserDataDecideFirst) {
  ProfileEnv env;
  testing::FakeProcessTable processes;
  processes.add("Google Chrome Helper");
  ProfileEnv::copy_fixture("chromium", env.chrome_data());

  // Not installed: the user-data folder is not looked at.
  auto status = profile_scan::scan_chromium(ChromiumBrowser::Chrome);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->present);
  EXPECT_FALSE(status->installed);
  EXPECT_TRUE(status->profiles.empty());

  // The bundle in the home folder's Applications counts, as any kind of file.
  ProfileEnv::put(env.home() / "Applications/Google Chrome.app", "");
  EXPECT_TRUE(profile_scan::app_installed(ChromiumBrowser::Chrome));
  EXPECT_FALSE(profile_scan::app_installed(ChromiumBrowser::Brave));

  // Installed without a user-data folder: no profiles.
  env.install_app("Brave Browser.app");
  status = profile_scan::scan_chromium(ChromiumBrowser::Brave);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->present);
  EXPECT_TRUE(status->installed);
  EXPECT_TRUE(status->profiles.empty());
  EXPECT_EQ(
      profile_scan::to_json(*status).dump(),
      R"({"present":false,"installed":true,"profiles":[],"needsFdaAccess":false,"nativeHostReady":false})");
}

TEST(ChromiumExtensionSettings, KeepsOnlyOurEntriesAndRefusesInvalidJson) {
  const std::vector<std::string> ids{"aaa", "bbb"};
  auto kept = profile_scan::chromium_extension_settings(
      R"({"a":[1,{"b":2}],"extensions":{"x":1,"settings":{"zzz":{"state":1},"aaa":{"state":1},"bbb":[]}}})",
      ids);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->dump(), R"({"aaa":{"state":1},"bbb":[]})");
  // A later duplicate of "extensions" replaces the earlier one whole, as a full parse would.
  kept = profile_scan::chromium_extension_settings(
      R"({"extensions":{"settings":{"aaa":1}},"extensions":{"other":{}}})", ids);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->empty());
  for (const char* bad : {R"({"extensions":{"settings":{"aaa":1}}} x)", R"({"a":tru})", "",
                          "\xEF\xBB\xBF{}", R"({"extensions":{"settings":{"aaa":1,}}})"})
    EXPECT_FALSE(profile_scan::chromium_extension_settings(bad, ids)) << bad;
}

}  // namespace
}  // namespace zorv
