#include "profile_scan/profile_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/browser_profiles.h"
#include "fakes/fake_process_table.h"
#include "native_host_install/native_host_install.h"
#include "platform/full_disk_access.h"
#include "platform/process_table.h"
#include "support/profile_env.h"
#include "support/sleep_copies.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
namespace ps = profile_scan;
using enforcer::BrowserKey;
using testing::ProfileEnv;

ps::ProfileStatus profile(bool is_default, bool installed, std::optional<bool> enabled,
                          std::optional<bool> private_browsing,
                          std::optional<bool> all = std::nullopt) {
  ps::ProfileStatus p;
  p.name = "p";
  p.isDefault = is_default;
  p.installed = installed;
  p.enabled = enabled;
  p.privateBrowsing = private_browsing;
  p.websiteAccessAll = all;
  return p;
}

ps::BrowserStatus running(std::vector<ps::ProfileStatus> profiles, bool host_ready = false) {
  ps::BrowserStatus b;
  b.present = true;
  b.profiles = std::move(profiles);
  b.nativeHostReady = host_ready;
  return b;
}

TEST(ScanRecords, JsonKeysAndNulls) {
  EXPECT_EQ(
      ps::to_json(ps::BrowserStatus{}).dump(),
      R"({"present":false,"installed":false,"profiles":[],"needsFdaAccess":false,"nativeHostReady":false})");
  EXPECT_EQ(
      ps::to_json(profile(true, false, std::nullopt, false)).dump(),
      R"({"name":"p","isDefault":true,"installed":false,"enabled":null,"privateBrowsing":false})");
  ps::BrowserStatus safari;
  safari.error = "e";
  safari.duplicateExtensions = ps::SafariDuplicateExtensions{true};
  EXPECT_EQ(
      ps::to_json(safari).dump(),
      R"({"present":false,"installed":false,"profiles":[],"error":"e","duplicateExtensions":{"detected":true},)"
      R"("needsFdaAccess":false,"nativeHostReady":false})");
  auto all = ps::to_json(ps::ScanResult{});
  std::vector<std::string> keys;
  for (auto& [k, v] : all.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"firefox", "chrome", "brave", "edge", "safari"}));
  EXPECT_EQ(ps::debug_string(std::optional<ps::SafariDuplicateExtensions>()), "None");
  EXPECT_EQ(ps::debug_string(std::optional(ps::SafariDuplicateExtensions{true})),
            "Some(SafariDuplicateExtensions { detected: true })");
}

TEST(ScanVerdict, Table) {
  const auto good = profile(true, true, true, true);
  struct Row {
    const char* title;
    ps::ScanResult result;
    bool compliant;
  };
  auto with = [](auto f) {
    ps::ScanResult r;
    f(r);
    return r;
  };
  ps::BrowserStatus idle_safari;
  idle_safari.needsFdaAccess = true;
  const std::vector<Row> rows = {
      {"nothing present", {}, true},
      {"Chrome judged on its first profile when none is default", with([&](auto& r) {
         r.chrome =
             running({profile(false, true, true, true), profile(false, false, false, false)});
       }),
       true},
      {"first profile failing", with([&](auto& r) {
         r.chrome = running({profile(false, true, true, false), profile(false, true, true, true)});
       }),
       false},
      {"the default one wins over the first", with([&](auto& r) {
         r.brave = running({profile(false, false, false, false), good});
       }),
       true},
      {"website access unset passes", with([&](auto& r) { r.edge = running({good}); }), true},
      {"website access false fails",
       with([&](auto& r) { r.edge = running({profile(true, true, true, true, false)}); }), false},
      {"enabled none fails",
       with([&](auto& r) { r.chrome = running({profile(true, true, std::nullopt, true)}); }),
       false},
      {"running without profiles fails", with([&](auto& r) { r.chrome = running({}); }), false},
      {"Firefox without its host fails", with([&](auto& r) { r.firefox = running({good}); }),
       false},
      {"Firefox with its host passes", with([&](auto& r) { r.firefox = running({good}, true); }),
       true},
      {"Safari private none passes", with([&](auto& r) {
         r.safari = running(
             {profile(true, true, true, std::nullopt), profile(false, true, true, std::nullopt)});
       }),
       true},
      {"Safari one profile private false fails", with([&](auto& r) {
         r.safari = running({good, profile(false, true, true, false)});
       }),
       false},
      {"Safari every profile must be installed", with([&](auto& r) {
         r.safari = running({good, profile(false, false, false, false)});
       }),
       false},
      {"Safari without profiles fails", with([&](auto& r) { r.safari = running({}); }), false},
      {"Safari not running is ignored even needing access",
       with([&](auto& r) { r.safari = idle_safari; }), true},
  };
  for (const auto& row : rows) EXPECT_EQ(ps::compliant(row.result), row.compliant) << row.title;
}

TEST(ProcessTest, RealChildrenByTheScanRule) {
  testing::TempDir root;
  platform::process_table::set_scope_for_tests(root.path());
  {
    testing::SleepCopies children(root.path());
    children.start("Applications/Google Chrome.app/Contents/Frameworks/Google Chrome Helper");
    children.start("Applications/Firefox.app/Contents/MacOS/FIREFOX");
    children.start("Applications/Safari.app/Contents/MacOS/Safari Web Content");
    const pid_t zombie =
        children.start("Applications/Brave Browser.app/Contents/MacOS/Brave Browser", 1);
    ASSERT_TRUE(children.wait_zombie(zombie));

    EXPECT_TRUE(ps::is_process_running({"Google Chrome", "Google Chrome Helper"}));
    EXPECT_FALSE(ps::is_process_running({"Google Chrome"}));
    EXPECT_TRUE(ps::is_process_running({"firefox", "firefox-bin"}));
    EXPECT_FALSE(ps::is_process_running({"Safari"}));
    EXPECT_FALSE(ps::is_process_running({"Brave Browser", "Brave Browser Helper"}));
    children.start("Applications/Google Chrome.app/Contents/MacOS/google chrome");
    EXPECT_TRUE(ps::is_process_running({"Google Chrome"}));
    EXPECT_FALSE(ps::is_process_running({"Google Chrom"}));
  }
  platform::process_table::set_scope_for_tests(std::nullopt);
}

TEST(ProcessTest, FoldsOnlyAsciiLettersOfInvalidUtf8Names) {
  testing::FakeProcessTable processes;
  processes.add("Safari\xff");
  EXPECT_FALSE(ps::is_process_running({"Safari"}));
  EXPECT_TRUE(ps::is_process_running({"SAFARI\xEF\xBF\xBD"}));  // U+FFFD in place of the bad byte
  processes.add("\xC3\x89tude");                                // É is not folded
  EXPECT_FALSE(ps::is_process_running({"\xC3\xA9tude"}));
}

class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto bundle : {"Firefox.app", "Google Chrome.app", "Brave Browser.app", "Safari.app"})
      env_.install_app(bundle);
    ProfileEnv::copy_fixture("chromium", env_.chrome_data());
    ProfileEnv::copy_fixture("firefox", env_.firefox_data());
    platform::full_disk_access::set_granted_for_tests(false);
  }
  void TearDown() override { platform::full_disk_access::set_granted_for_tests(true); }
  std::size_t deferrals() const {
    auto lines = log_.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("tcc-probe: profile_scan deferred — onboarding not complete") !=
             std::string::npos;
    });
  }

  ProfileEnv env_;
  testing::FakeProcessTable processes_;
  testing::LogCapture log_;
};

TEST_F(EntryPoints, BeforeTheAgreementEveryEntryPointDefersOnce) {
  env_.write_settings(false, R"({"chrome":"extension","safari":"extension"})");
  processes_.add("Google Chrome");
  const std::string all_default = ps::to_json(ps::ScanResult{}).dump();
  EXPECT_EQ(ps::to_json(ps::scan()).dump(), all_default);
  EXPECT_EQ(deferrals(), 1u);
  EXPECT_EQ(ps::to_json(ps::scan_filter({BrowserKey::Chrome}, env_.data.app)).dump(), all_default);
  EXPECT_EQ(deferrals(), 2u);
  EXPECT_EQ(ps::to_json(ps::scan_for_onboarding()).dump(), all_default);
  EXPECT_EQ(deferrals(), 3u);
  EXPECT_FALSE(log_.contains("scan_safari"));
}

TEST_F(EntryPoints, FullScanReadsEveryBrowser) {
  processes_.add("Google Chrome");
  processes_.add("firefox");
  auto result = ps::scan();
  EXPECT_TRUE(result.chrome.present);
  ASSERT_EQ(result.chrome.profiles.size(), 2u);
  EXPECT_TRUE(result.chrome.profiles[0].installed);
  ASSERT_EQ(result.firefox.profiles.size(), 2u);
  EXPECT_FALSE(result.firefox.nativeHostReady);
  EXPECT_TRUE(result.brave.installed);
  EXPECT_FALSE(result.edge.installed);
  EXPECT_TRUE(result.safari.needsFdaAccess);
  EXPECT_EQ(deferrals(), 0u);
}

TEST_F(EntryPoints, FilterReadsOnlyRunningBrowsersOnTheExtension) {
  env_.write_settings(true, R"({"brave":"extension"})");
  auto result =
      ps::scan_filter({BrowserKey::Chrome, BrowserKey::Firefox, BrowserKey::Safari}, env_.data.app);
  // Chrome runs but is on automation: all-default, its files never read.
  EXPECT_EQ(ps::to_json(result.chrome).dump(), ps::to_json(ps::BrowserStatus{}).dump());
  EXPECT_EQ(ps::to_json(result.safari).dump(), ps::to_json(ps::BrowserStatus{}).dump());
  EXPECT_FALSE(log_.contains("scan_safari"));
  // Firefox is read whatever the data file says; Brave is on the extension but not running.
  EXPECT_TRUE(result.firefox.installed);
  EXPECT_EQ(result.firefox.profiles.size(), 2u);
  EXPECT_FALSE(result.brave.installed);
}

TEST_F(EntryPoints, OnboardingGivesLightStatusesOffTheExtension) {
  env_.write_settings(true, R"({"brave":"extension"})");
  processes_.add("Google Chrome Helper");
  processes_.add("Safari");
  auto result = ps::scan_for_onboarding();
  EXPECT_TRUE(result.chrome.present);
  EXPECT_TRUE(result.chrome.installed);
  EXPECT_TRUE(result.chrome.profiles.empty());
  EXPECT_FALSE(ps::compliant(result));
  EXPECT_TRUE(result.safari.present);
  EXPECT_TRUE(result.safari.installed);
  EXPECT_FALSE(result.safari.needsFdaAccess);
  EXPECT_FALSE(log_.contains("Safari"));  // no probe, no reader
  EXPECT_TRUE(result.brave.installed);    // read in full: installed, no user-data folder
  EXPECT_EQ(result.firefox.profiles.size(), 2u);
}

TEST_F(EntryPoints, EachScanListsTheProcessesOnceAndAfresh) {
  env_.write_settings(true, R"({"brave":"extension"})");
  processes_.add("Google Chrome Helper");
  const int before = processes_.listings();
  EXPECT_TRUE(ps::scan_for_onboarding().chrome.present);
  EXPECT_EQ(processes_.listings(), before + 1);
  processes_.clear();
  processes_.add("firefox-bin");
  const auto again = ps::scan_for_onboarding();
  EXPECT_FALSE(again.chrome.present);
  EXPECT_TRUE(again.firefox.present);
  EXPECT_EQ(processes_.listings(), before + 2);
  EXPECT_TRUE(ps::scan().firefox.present);
  EXPECT_EQ(processes_.listings(), before + 3);
  // Outside a scan each question reads the table itself.
  EXPECT_FALSE(ps::is_process_running({"Safari"}));
  EXPECT_TRUE(ps::is_process_running({"FIREFOX-BIN"}));
  EXPECT_EQ(processes_.listings(), before + 5);
}

TEST_F(EntryPoints, NoFirefoxNoHostCheck) {
  fs::remove_all(env_.root() / "Applications/Firefox.app");
  auto result = ps::scan_for_onboarding();
  EXPECT_FALSE(result.firefox.installed);
  EXPECT_FALSE(result.firefox.nativeHostReady);
  EXPECT_FALSE(
      fs::exists(env_.home() / "Library/Application Support/Mozilla/NativeMessagingHosts"));
}

TEST_F(EntryPoints, FirefoxHostIsJudgedFromTheManifestWithoutWritingIt) {
  namespace nhi = native_host_install;
  processes_.add("firefox");
  const fs::path manifests =
      env_.home() / "Library/Application Support/Mozilla/NativeMessagingHosts";
  // Without a manifest the verdict fails Firefox, and judging it writes none.
  EXPECT_FALSE(commands::browser_ext::browser_profiles_compliant());
  EXPECT_FALSE(fs::exists(manifests));

  auto exe = nhi::current_binary_path();
  ASSERT_TRUE(exe);
  ASSERT_TRUE(nhi::install_one(nhi::BrowserTarget::Firefox, *exe).ok());
  const auto written = fs::last_write_time(manifests / "com.yarrowfell.calmgarden.json");
  EXPECT_TRUE(commands::browser_ext::browser_profiles_compliant());
  // The full scan itself still leaves the host unjudged.
  EXPECT_FALSE(commands::browser_ext::scan_browser_profiles().firefox.nativeHostReady);
  // The onboarding scan finds the manifest current and writes nothing.
  EXPECT_TRUE(ps::scan_for_onboarding().firefox.nativeHostReady);
  EXPECT_EQ(fs::last_write_time(manifests / "com.yarrowfell.calmgarden.json"), written);
}

}  // namespace
}  // namespace zorv
