#include "extension_install/extension_install.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/data_env.h"
#include "support/deep_plist.h"
#include "support/fs.h"
#include "support/json.h"

namespace zorv::extension_install {
namespace {

namespace fs = std::filesystem;
using testing::DataEnv;
using testing::LogCapture;
using testing::mode_of;
using testing::read_file;
using testing::write_file;

constexpr const char* kId = "kpegnkndbeadnhdjhdpdgccpggejpmcp";
constexpr const char* kOtherId = "mhjfbmdgcfjbbpaeojofohoefgiehjai";
constexpr const char* kHint =
    "{\n  \"external_update_url\": \"https://clients2.google.com/service/update2/crx\"\n}";

std::string fixture(const std::string& name) {
  return read_file(fs::path(ZORV_FIXTURES_DIR) / "extension_install" / name);
}

using Plist = std::unique_ptr<void, void (*)(plist_t)>;

Plist parse_plist(const std::string& bytes) {
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  return Plist(raw, plist_free);
}

std::string to_binary(const std::string& bytes) {
  auto root = parse_plist(bytes);
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &out, &length);
  std::string encoded(out, length);
  plist_to_bin_free(out);
  return encoded;
}

std::vector<std::string> keys_of(plist_t dict) {
  std::vector<std::string> keys;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dict, &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, it, &key, &value);
    if (!key) break;
    keys.emplace_back(key);
    std::free(key);
  }
  std::free(it);
  return keys;
}

class ExtensionInstall : public ::testing::Test {
 protected:
  ~ExtensionInstall() override { files::set_write_interrupt_for_tests(nullptr); }

  fs::path user_data(BrowserTarget b) const { return (env.home() / hint_folder(b)).parent_path(); }
  fs::path hint(BrowserTarget b) const {
    return env.home() / hint_folder(b) / (std::string(kId) + ".json");
  }
  fs::path plist(BrowserTarget b) const {
    return env.home() / "Library/Preferences" / (std::string(preferences_domain(b)) + ".plist");
  }
  fs::path scrub_marker() const { return env.per_user_dir() / "external-uninstalls-scrubbed.v1"; }
  fs::path policies() const {
    return env.home().parent_path() /
           "root/Applications/Firefox.app/Contents/Resources/distribution/policies.json";
  }

  DataEnv env;
};

TEST_F(ExtensionInstall, WritesTheHintOnceAndRewritesItWhenAnyByteDiffers) {
  for (BrowserTarget b : {BrowserTarget::Chrome, BrowserTarget::Brave, BrowserTarget::Edge}) {
    fs::create_directories(user_data(b));
    LogCapture log;
    ASSERT_TRUE(install_chromium_hint(b)) << browser_name(b);
    EXPECT_EQ(read_file(hint(b)), kHint);
    EXPECT_TRUE(log.contains("extension-install: External Extensions hint written for " +
                             std::string(browser_name(b)) + " at " + hint(b).string()));
  }
  EXPECT_EQ(hint(BrowserTarget::Edge).filename(), std::string(kId) + ".json");

  struct stat before {};
  ::stat(hint(BrowserTarget::Chrome).c_str(), &before);
  {
    LogCapture log;
    ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
    EXPECT_TRUE(log.contains("hint already current for Chrome at " +
                             hint(BrowserTarget::Chrome).string() + " (skip)"));
  }
  struct stat after {};
  ::stat(hint(BrowserTarget::Chrome).c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "an equal hint was written again";

  write_file(hint(BrowserTarget::Chrome), std::string(kHint) + "\n");
  ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
  EXPECT_EQ(read_file(hint(BrowserTarget::Chrome)), kHint);
}

TEST_F(ExtensionInstall, ABrowserWithoutItsUserDataFolderGetsNoHintButItsPolicyIsStillCleaned) {
  write_file(plist(BrowserTarget::Brave), fixture("com.google.Chrome.plist"));
  LogCapture log;
  ASSERT_TRUE(install_chromium_hint(BrowserTarget::Brave));
  EXPECT_TRUE(log.contains("extension-install: skipping Brave — no profile dir at " +
                           user_data(BrowserTarget::Brave).string()));
  EXPECT_FALSE(fs::exists(user_data(BrowserTarget::Brave)));
  EXPECT_TRUE(read_file(plist(BrowserTarget::Brave)).starts_with("bplist00"));
}

TEST_F(ExtensionInstall, AFileInTheHintFoldersPlaceFailsWithTheSystemsTextAndLeavesThePolicy) {
  write_file(env.home() / hint_folder(BrowserTarget::Edge), "in the way");
  const std::string list = fixture("com.google.Chrome.plist");
  write_file(plist(BrowserTarget::Edge), list);
  auto installed = install_chromium_hint(BrowserTarget::Edge);
  ASSERT_FALSE(installed);
  EXPECT_FALSE(installed.error().empty());
  EXPECT_EQ(installed.error().find("external-extensions"), std::string::npos) << installed.error();
  EXPECT_EQ(read_file(plist(BrowserTarget::Edge)), list);
}

TEST_F(ExtensionInstall, TheFirstHintScrubsEveryProfileOfAllThreeBrowsersOnce) {
  const std::string prefs = fixture("Preferences");
  const fs::path chrome_default = user_data(BrowserTarget::Chrome) / "Default/Preferences";
  const fs::path brave_profile = user_data(BrowserTarget::Brave) / "Profile 1/Preferences";
  const fs::path edge_broken = user_data(BrowserTarget::Edge) / "Default/Preferences";
  const fs::path edge_other = user_data(BrowserTarget::Edge) / "Work/Preferences";
  const fs::path linked_target = env.home() / "outside/Profile/Preferences";
  write_file(chrome_default, prefs);
  write_file(brave_profile, prefs);
  write_file(edge_broken, "{\"extensions\":");
  write_file(edge_other, prefs);
  write_file(linked_target, prefs);
  fs::create_symlink(linked_target.parent_path(), user_data(BrowserTarget::Chrome) / "Linked");
  ::chmod(chrome_default.c_str(), 0600);

  // As the browser would write it without our identifier: the other entry stays, in place.
  std::string expected = prefs;
  const std::string list = std::string("[\"") + kId + "\",\"" + kOtherId + "\",\"" + kId + "\"]";
  ASSERT_NE(expected.find(list), std::string::npos);
  expected.replace(expected.find(list), list.size(), std::string("[\"") + kOtherId + "\"]");
  // Our writer's own number form (the browser writes "e+16" where it writes "e16").
  expected = json::dump_compact(*json::parse(expected));

  LogCapture log;
  ASSERT_TRUE(install_chromium_hint(BrowserTarget::Brave));
  for (const auto& p : {chrome_default, brave_profile, edge_other}) {
    EXPECT_EQ(read_file(p), expected) << p;
    EXPECT_FALSE(fs::exists(fs::path(p.string() + ".rarazivid.tmp")));
    EXPECT_TRUE(log.contains(std::string("cleared external-uninstalls tombstone for ") + kId +
                             " at " + p.string()));
  }
  EXPECT_EQ(mode_of(chrome_default), 0600u);
  EXPECT_EQ(read_file(linked_target), prefs) << "a profile reached through a link was scrubbed";
  EXPECT_EQ(read_file(edge_broken), "{\"extensions\":");
  std::size_t warnings = 0;
  for (const auto& line : log.lines())
    if (line.find("[WARN] extension-install: tombstone scrub failed for " + edge_broken.string() +
                  ": ") != std::string::npos)
      ++warnings;
  EXPECT_EQ(warnings, 1u);
  EXPECT_TRUE(fs::is_regular_file(scrub_marker()));
  EXPECT_TRUE(log.contains("tcc-probe: about to write (cross-app prefs tmp) " +
                           chrome_default.string() + ".rarazivid.tmp"));
  EXPECT_TRUE(log.contains("tcc-probe: about to rename (cross-app prefs) " +
                           chrome_default.string() + ".rarazivid.tmp -> " +
                           chrome_default.string()));

  // Once per account: a profile that gains the tombstone later keeps it.
  write_file(chrome_default, prefs);
  ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
  EXPECT_EQ(read_file(chrome_default), prefs);
}

TEST_F(ExtensionInstall, AScrubMarkerThatIsAFolderCountsAsPresent) {
  fs::create_directories(scrub_marker());
  const fs::path p = user_data(BrowserTarget::Chrome) / "Default/Preferences";
  write_file(p, fixture("Preferences"));
  ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
  EXPECT_EQ(read_file(p), fixture("Preferences"));
}

TEST_F(ExtensionInstall, PreferencesWithoutTheTombstoneStayByteForByte) {
  const char* cases[] = {
      R"({"profile":{"name":"Person 1"}})",
      R"({"extensions":{"external_uninstalls":"kpegnkndbeadnhdjhdpdgccpggejpmcp"}})",
      R"({"extensions":{"external_uninstalls":["mhjfbmdgcfjbbpaeojofohoefgiehjai",{"id":"kpegnkndbeadnhdjhdpdgccpggejpmcp"}]}})",
      R"({"extensions":["external_uninstalls"]})",
      R"(["kpegnkndbeadnhdjhdpdgccpggejpmcp"])",
  };
  for (const char* text : cases) {
    std::error_code ec;
    fs::remove_all(env.per_user_dir(), ec);
    const fs::path p = user_data(BrowserTarget::Chrome) / "Default/Preferences";
    write_file(p, std::string(text) + " ");
    LogCapture log;
    ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
    EXPECT_EQ(read_file(p), std::string(text) + " ");
    EXPECT_FALSE(fs::exists(p.string() + ".rarazivid.tmp")) << text;
    EXPECT_FALSE(log.contains("tombstone")) << text;
  }
}

TEST_F(ExtensionInstall, TheScrubsTemporaryFileIsNeverALinkAndNeverLeftBehind) {
  const fs::path p = user_data(BrowserTarget::Chrome) / "Default/Preferences";
  const fs::path temp = p.string() + ".rarazivid.tmp";
  const fs::path elsewhere = env.home() / "elsewhere";
  const fs::path hard = env.home() / "hard";
  write_file(elsewhere, "keep");
  write_file(hard, "keep too");
  // What stands at the fixed name is replaced by a new file, never written through.
  for (const auto& plant : {std::function<void()>([&] { fs::create_symlink(elsewhere, temp); }),
                            std::function<void()>([&] { fs::create_hard_link(hard, temp); })}) {
    write_file(p, fixture("Preferences"));
    fs::remove(scrub_marker());
    plant();
    LogCapture log;
    ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
    EXPECT_TRUE(log.contains("cleared external-uninstalls tombstone for "));
    EXPECT_NE(read_file(p), fixture("Preferences"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  }
  EXPECT_EQ(read_file(elsewhere), "keep");
  EXPECT_EQ(read_file(hard), "keep too");
  EXPECT_EQ(fs::hard_link_count(hard), 1u);

  write_file(p, fixture("Preferences"));
  fs::remove(scrub_marker());
  files::set_write_interrupt_for_tests(
      [](const fs::path&) -> Status { return make_error("No space left on device"); });
  LogCapture log;
  ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
  EXPECT_TRUE(
      log.contains("tombstone scrub failed for " + p.string() + ": No space left on device"));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_file(p), fixture("Preferences"));
}

TEST_F(ExtensionInstall, PolicyCleanUpRemovesOnlyOurKeyAndWritesBinary) {
  const std::string xml = fixture("com.google.Chrome.plist");
  const std::string binary = to_binary(xml);
  const std::string only_ours_xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ExtensionSettings</key><dict><key>kpegnkndbeadnhdjhdpdgccpggejpmcp</key><dict/></dict><key>LastRunAppBundlePath</key><string>/Applications/Google Chrome.app</string></dict></plist>)";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> settings;  // what "ExtensionSettings" keeps; empty: the member is gone
  } cases[] = {
      {"XML", xml, {kOtherId}},
      {"binary", binary, {kOtherId}},
      {"only our key", to_binary(only_ours_xml), {}},
  };
  for (const auto& c : cases) {
    write_file(plist(BrowserTarget::Chrome), c.bytes);
    ::chmod(plist(BrowserTarget::Chrome).c_str(), 0600);
    LogCapture log;
    cleanup_failed_policy_plist_entry(BrowserTarget::Chrome);
    const std::string after = read_file(plist(BrowserTarget::Chrome));
    EXPECT_TRUE(after.starts_with("bplist00")) << c.name;
    EXPECT_EQ(mode_of(plist(BrowserTarget::Chrome)), 0600u) << c.name;
    auto root = parse_plist(after);
    ASSERT_TRUE(root) << c.name;
    plist_t settings = plist_dict_get_item(root.get(), "ExtensionSettings");
    if (c.settings.empty())
      EXPECT_EQ(settings, nullptr) << c.name;
    else
      EXPECT_EQ(keys_of(settings), c.settings) << c.name;
    EXPECT_NE(plist_dict_get_item(root.get(), "LastRunAppBundlePath"), nullptr) << c.name;
    EXPECT_TRUE(
        log.contains("extension-install: stripped stale (ignored) policy entry for Chrome from " +
                     plist(BrowserTarget::Chrome).string()))
        << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(plist(BrowserTarget::Chrome).parent_path()),
                            fs::directory_iterator()),
              1);
  }
}

TEST_F(ExtensionInstall, PolicyListsWithoutOurKeyOrNotPropertyListsStayAsTheyAre) {
  std::string without = fixture("com.google.Chrome.plist");
  without.replace(without.find(kId), 32, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"XML without our key", without},
      {"binary without our key", to_binary(without)},
      {"garbage", "this is no property list at all"},
      {"five bytes", "bplis"},
      {"truncated binary", to_binary(fixture("com.google.Chrome.plist")).substr(0, 40)},
  };
  for (const auto& c : cases) {
    write_file(plist(BrowserTarget::Edge), c.bytes);
    LogCapture log;
    cleanup_failed_policy_plist_entry(BrowserTarget::Edge);
    EXPECT_EQ(read_file(plist(BrowserTarget::Edge)), c.bytes) << c.name;
    EXPECT_FALSE(log.contains("policy entry")) << c.name;
  }
}

// The two roads that clean the policy lists (the blocking-method switch's hint, the uninstall)
// leave a list nested past any real one as it is, and go on.
TEST_F(ExtensionInstall, DeepPolicyListsAreLeftAsTheyAreOnEveryRoad) {
  for (const std::string& deep : {testing::deep_binary_plist(testing::kDeepBinaryLevels),
                                  testing::deep_xml_plist(testing::kDeepXmlLevels)}) {
    for (BrowserTarget b : {BrowserTarget::Chrome, BrowserTarget::Brave, BrowserTarget::Edge})
      write_file(plist(b), deep);
    fs::create_directories(user_data(BrowserTarget::Chrome));
    LogCapture log;
    ASSERT_TRUE(install_chromium_hint(BrowserTarget::Chrome));
    EXPECT_EQ(read_file(hint(BrowserTarget::Chrome)), kHint);
    ASSERT_TRUE(uninstall());
    EXPECT_FALSE(fs::exists(hint(BrowserTarget::Chrome)));
    for (BrowserTarget b : {BrowserTarget::Chrome, BrowserTarget::Brave, BrowserTarget::Edge})
      EXPECT_TRUE(read_file(plist(b)) == deep) << browser_name(b);
    EXPECT_FALSE(log.contains("policy entry"));
  }
}

TEST_F(ExtensionInstall, AFailedPolicyWriteKeepsTheOldListAndSaysSo) {
  const std::string xml = fixture("com.google.Chrome.plist");
  write_file(plist(BrowserTarget::Chrome), xml);
  files::set_write_interrupt_for_tests(
      [](const fs::path&) -> Status { return make_error("No space left on device"); });
  LogCapture log;
  cleanup_failed_policy_plist_entry(BrowserTarget::Chrome);
  EXPECT_EQ(read_file(plist(BrowserTarget::Chrome)), xml);
  EXPECT_TRUE(log.contains("[WARN] extension-install: policy entry clean-up failed for Chrome at " +
                           plist(BrowserTarget::Chrome).string() + ": No space left on device"));
  EXPECT_FALSE(log.contains("stripped"));
}

TEST_F(ExtensionInstall, UninstallRemovesHintsAndPolicyEntriesAndGoesOnPastAStuckHint) {
  for (BrowserTarget b : {BrowserTarget::Chrome, BrowserTarget::Brave, BrowserTarget::Edge}) {
    write_file(plist(b), fixture("com.google.Chrome.plist"));
    fs::create_directories(user_data(b));
    ASSERT_TRUE(install_chromium_hint(b));
    write_file(plist(b), fixture("com.google.Chrome.plist"));  // the browser put the entry back
  }
  fs::remove(hint(BrowserTarget::Brave));
  fs::create_directories(hint(BrowserTarget::Brave) / "stuck");

  LogCapture log;
  ASSERT_TRUE(uninstall());
  EXPECT_FALSE(fs::exists(hint(BrowserTarget::Chrome)));
  EXPECT_TRUE(fs::is_directory(hint(BrowserTarget::Chrome).parent_path())) << "hint folders stay";
  EXPECT_FALSE(fs::exists(hint(BrowserTarget::Edge)));
  EXPECT_TRUE(log.contains("extension-uninstall: External Extensions hint removed for Edge at " +
                           hint(BrowserTarget::Edge).string()));
  EXPECT_TRUE(log.contains("[WARN] extension-uninstall hint for Brave failed: "));
  EXPECT_TRUE(read_file(plist(BrowserTarget::Chrome)).starts_with("bplist00"));
  EXPECT_EQ(read_file(plist(BrowserTarget::Brave)), fixture("com.google.Chrome.plist"));
  EXPECT_TRUE(read_file(plist(BrowserTarget::Edge)).starts_with("bplist00"));
}

TEST_F(ExtensionInstall, UninstallOnAnEmptyMachineOnlyLooksAtThePolicyLists) {
  LogCapture log;
  ASSERT_TRUE(uninstall());
  for (const auto& line : log.lines())
    EXPECT_NE(line.find("tcc-probe: about to exists (cross-app plist) "), std::string::npos)
        << line;
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(ExtensionInstall, FirefoxsPolicyFileLosesOnlyOurEntryAndOnlyWhenItHasOne) {
  const std::string stripped = R"({
  "policies": {
    "DisableTelemetry": true,
    "ExtensionSettings": {
      "other@example.org": {
        "installation_mode": "blocked"
      }
    },
    "Homepage": {
      "URL": "https://start.example/"
    }
  }
})";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> after;  // nothing: the file is deleted
    const char* line;                  // the Info line, or nothing logged
  } cases[] = {
      {"with other policies", fixture("policies.json"), stripped,
       "Firefox policy entry stripped from "},
      {"only our entry", R"({"policies":{"ExtensionSettings":{"calm-garden@yarrowfell.com":{}}}})",
       std::nullopt, "Firefox policy file removed at "},
      {"empty object", "{}", std::nullopt, "Firefox policy file removed at "},
      {"never mentioned us", R"({"policies":{"ExtensionSettings":{"other@example.org":{}}}} )",
       R"({"policies":{"ExtensionSettings":{"other@example.org":{}}}} )", nullptr},
      {"empty settings, not ours", R"({"policies":{"ExtensionSettings":{}}})",
       R"({"policies":{"ExtensionSettings":{}}})", nullptr},
      {"root is an array", R"([{"calm-garden@yarrowfell.com":1}])",
       R"([{"calm-garden@yarrowfell.com":1}])", nullptr},
      {"not JSON", R"({"policies":)", R"({"policies":)", nullptr},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(policies().parent_path(), ec);
    write_file(policies(), c.text);
    ::chmod(policies().c_str(), 0640);
    LogCapture log;
    ASSERT_TRUE(uninstall());
    if (c.after) {
      EXPECT_EQ(read_file(policies()), *c.after) << c.name;
      EXPECT_EQ(mode_of(policies()), 0640u) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(policies().parent_path()))
          << c.name << ": the empty distribution folder stays";
    }
    if (c.line)
      EXPECT_TRUE(log.contains(std::string("extension-uninstall: ") + c.line + policies().string()))
          << c.name;
    else
      EXPECT_FALSE(log.contains("Firefox policy")) << c.name;
  }

  // Something else in "distribution" keeps the folder.
  write_file(policies(), "{}");
  write_file(policies().parent_path() / "distribution.ini", "[Global]\n");
  ASSERT_TRUE(uninstall());
  EXPECT_FALSE(fs::exists(policies()));
  EXPECT_TRUE(fs::exists(policies().parent_path() / "distribution.ini"));
}

TEST_F(ExtensionInstall, TheHintsCommandOnlyLogsAndWritesItsMarker) {
  LogCapture log;
  ASSERT_TRUE(install_extension_hints());
  EXPECT_TRUE(log.contains(
      "[INFO] extension_install::install() skipped on macOS — Firefox extension is manual"));
  ASSERT_EQ(startup_install_marker_path(), env.per_user_dir() / "extension-hints-installed.v1");
  EXPECT_EQ(read_file(*startup_install_marker_path()), "");
}

}  // namespace
}  // namespace zorv::extension_install
