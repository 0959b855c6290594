#include "commands/browser_open.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "commands/safari_bridge.h"
#include "platform/full_disk_access.h"
#include "platform/paths.h"
#include "safari_services/safari_services.h"
#include "support/data_env.h"
#include "support/fake_tool.h"
#include "support/identity.h"
#include "support/text.h"

namespace zorv::commands {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using testing::DataEnv;
using testing::FakeOsascriptInPath;
using testing::FakeTool;
using testing::LogCapture;
using testing::read_file;
using testing::write_file;

const std::string kChromeId(identity::kChromeWebStoreId);
const std::string kEdgeId(identity::kEdgeAddonsId);

class Openers : public ::testing::Test {
 protected:
  void TearDown() override {
    safari_services::set_bridge_for_tests(nullptr);
    platform::full_disk_access::set_granted_for_tests(true);
  }
  fs::path root() const { return platform::SystemPaths::root(); }
  DataEnv env;
  FakeTool open{root() / "usr/bin/open"};
  FakeOsascriptInPath osascript{root() / "../bin"};
};

struct UrlCase {
  const char* label;
  const char* browser;
  std::string url;
  Args args;  // empty: refused, nothing started
};
void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << c.label;
}

class OpenUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, OpensOrRefuses) {
  DataEnv env;
  FakeTool open(platform::SystemPaths::root() / "usr/bin/open");
  open.set_exit_code(1);  // the exit status is never looked at
  const auto& c = GetParam();
  auto r = browser_ext::open_url_in_browser(c.browser, c.url);
  if (c.args.empty()) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "refused URL: " + text::debug_quote(c.url));
    EXPECT_TRUE(open.calls().empty());
  } else {
    EXPECT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(open.calls(), std::vector<Args>{c.args});
  }
}

const std::string kStore = "https://chromewebstore.google.com/detail/" + kChromeId;

INSTANTIATE_TEST_SUITE_P(
    Table, OpenUrl,
    ::testing::Values(UrlCase{"brave_padded", " Brave ", kStore, {"-a", "Brave Browser", kStore}},
                      UrlCase{"empty_name", "", kStore, {"-a", "Google Chrome", kStore}},
                      UrlCase{"chrome_caps", "CHROME", kStore, {"-a", "Google Chrome", kStore}},
                      UrlCase{"unknown_name", "opera", kStore, {"-a", "Google Chrome", kStore}},
                      UrlCase{"edge",
                              "edge",
                              "https://e.example/x",
                              {"-a", "Microsoft Edge", "https://e.example/x"}},
                      UrlCase{"firefox",
                              "\u3000firefox\t",
                              "http://a.example",
                              {"-a", "Firefox", "http://a.example"}},
                      UrlCase{"macappstore",
                              "chrome",
                              "macappstore://apps.apple.com/app/id1",
                              {"macappstore://apps.apple.com/app/id1"}},
                      UrlCase{"itms_caps",
                              "safari",
                              "ITMS-APPS://Apps.Apple.com/App/X",
                              {"ITMS-APPS://Apps.Apple.com/App/X"}},
                      UrlCase{"itms_alone", "safari", "itms-apps://", {"itms-apps://"}},
                      UrlCase{"web_store",
                              "safari",
                              "https://APPS.apple.com/us/app/zorv/id9",
                              {"https://APPS.apple.com/us/app/zorv/id9"}},
                      UrlCase{"web_host_without_app",
                              "safari",
                              "https://apps.apple.com/us/story/x",
                              {"-a", "Safari", "https://apps.apple.com/us/story/x"}},
                      UrlCase{"app_on_other_host",
                              "safari",
                              "https://example.com/app/x?h=apps.apple.com",
                              {"-a", "Safari", "https://example.com/app/x?h=apps.apple.com"}},
                      UrlCase{"host_in_user_info",
                              "chrome",
                              "https://apps.apple.com@evil.example/app/x",
                              {"-a", "Google Chrome", "https://apps.apple.com@evil.example/app/x"}},
                      UrlCase{"host_as_prefix",
                              "chrome",
                              "https://apps.apple.com.evil.example/app/x",
                              {"-a", "Google Chrome", "https://apps.apple.com.evil.example/app/x"}},
                      UrlCase{"leading_dash", "chrome", "-apps.apple.com/app/", {}},
                      UrlCase{"leading_dash_option", "chrome", "--args", {}},
                      UrlCase{"file", "chrome", "file:///etc/passwd", {}},
                      UrlCase{"javascript", "chrome", "javascript:alert(1)", {}},
                      UrlCase{"about", "firefox", "about:addons", {}},
                      UrlCase{"system_settings",
                              "safari",
                              "x-apple.systempreferences:com.apple.preference.security",
                              {}},
                      UrlCase{"space", "chrome", "https://a.example/x y", {}},
                      UrlCase{"newline", "chrome", "https://a.example/\n-a", {}},
                      UrlCase{"nbsp", "chrome", "https://a.example/\u00a0", {}},
                      UrlCase{"empty_host", "chrome", "https:///path", {}},
                      UrlCase{"no_slashes", "chrome", "https:a.example", {}},
                      UrlCase{"bad_port", "chrome", "https://a.example:8x/", {}},
                      UrlCase{"empty", "chrome", "", {}},
                      UrlCase{"invalid_utf8", "chrome", "https://a.example/\xff", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Openers, AMissingToolAnswersTheStartFailure) {
  fs::remove(open.path());
  auto store = browser_ext::open_url_in_browser("safari", "macappstore://x");
  ASSERT_FALSE(store.ok());
  EXPECT_EQ(store.error(), "open App Store URL: No such file or directory (os error 2)");
  auto web = browser_ext::open_url_in_browser("brave", "https://a.example");
  ASSERT_FALSE(web.ok());
  EXPECT_EQ(web.error(), "open -a Brave Browser: No such file or directory (os error 2)");
  auto settings = browser_ext::open_browser_extension_settings("edge");
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "spawn /usr/bin/open: No such file or directory (os error 2)");
}

TEST_F(Openers, ExtensionPagePerBrowser) {
  const std::vector<std::pair<const char*, Args>> cases = {
      {"FireFox", {"-a", "Firefox", "about:addons"}},
      {"edge", {"-a", "Microsoft Edge", "edge://extensions/?id=" + kEdgeId}},
      {" brave", {"-a", "Brave Browser", "brave://extensions/?id=" + kChromeId}},
      {"chrome", {"-a", "Google Chrome", "chrome://extensions/?id=" + kChromeId}},
      {"vivaldi", {"-a", "Google Chrome", "chrome://extensions/?id=" + kChromeId}},
  };
  std::vector<Args> expected;
  for (const auto& [name, args] : cases) {
    EXPECT_TRUE(browser_ext::open_browser_extension_settings(name).ok()) << name;
    expected.push_back(args);
  }
  EXPECT_EQ(open.calls(), expected);
  EXPECT_TRUE(osascript.tool.calls().empty());
}

TEST_F(Openers, ExtensionPageReportsHowTheToolEnded) {
  open.set_exit_code(1);
  open.set_stderr("\n  Unable to find application named 'Microsoft Edge' \xff\n");
  auto r = browser_ext::open_browser_extension_settings("EDGE");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "`open -a Microsoft Edge` exited with exit status: 1: Unable to find application named "
            "'Microsoft Edge' \uFFFD");
  open.set_signal(SIGKILL);
  open.set_stderr("");
  r = browser_ext::open_browser_extension_settings("chrome");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "`open -a Google Chrome` exited with signal: 9: ");
}

TEST_F(Openers, SafariRunsTheScriptAndFallsBackToActivatingSafari) {
  EXPECT_TRUE(browser_ext::open_browser_extension_settings("Safari").ok());
  ASSERT_EQ(osascript.tool.calls().size(), 1u);
  EXPECT_EQ(osascript.tool.calls()[0],
            (Args{"-e", std::string(browser_ext::safari_settings_script())}));
  EXPECT_TRUE(open.calls().empty());

  osascript.tool.set_exit_code(1);
  osascript.tool.set_stderr(
      "0:5: execution error: Could not open Safari Extensions settings (-2700)\n");
  LogCapture log;
  EXPECT_TRUE(browser_ext::open_browser_extension_settings("safari").ok());
  EXPECT_EQ(open.calls(), std::vector<Args>{(Args{"-a", "Safari"})});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(
      log.lines()[0].find("[zorv_block_lib::commands::browser_ext][WARN] osascript for Safari "
                          "Extensions settings failed (0:5: execution error: Could not open "
                          "Safari Extensions settings (-2700)), activating Safari"),
      std::string::npos)
      << log.lines()[0];

  // Neither osascript nor open can start: still null.
  fs::remove(osascript.tool.path());
  fs::remove(open.path());
  EXPECT_TRUE(browser_ext::open_browser_extension_settings("safari").ok());
}

TEST(SafariSettingsScript, ThirtyOneLinesWithItsStrategiesInOrder) {
  const std::string script(browser_ext::safari_settings_script());
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 31);
  EXPECT_EQ(script.back(), '\n');
  std::vector<std::string> lines;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) lines.push_back(text::trim(line));
  EXPECT_EQ(lines[0], "tell application \"Safari\" to activate");
  EXPECT_EQ(lines[1], "delay 0.4");
  EXPECT_EQ(lines[4], "keystroke \",\" using command down");
  EXPECT_EQ(lines[5], "delay 1.0");
  const auto at = [&](const std::string& s) { return script.find(s); };
  const auto first = at("click button \"Extensions\" of toolbar 1 of window 1");
  const auto second =
      at("click button \"Extensions\" of group 1 of scroll area 1 of group 1 of "
         "group 2 of splitter group 1 of group 1 of window 1");
  const auto third =
      at("repeat with candidate in (UI elements of scroll area 1 of group 1 of "
         "group 2 of splitter group 1 of group 1 of window 1)");
  const auto raise = at("if not clicked then error \"Could not open Safari Extensions settings\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  ASSERT_NE(raise, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_LT(third, raise);
  // The later strategies run only when nothing was clicked yet; the listing itself is outside
  // any try, so a missing scroll area ends the script with its error.
  EXPECT_NE(script.rfind("if not clicked then", second), std::string::npos);
  EXPECT_GT(script.rfind("if not clicked then", second), first);
  EXPECT_GT(script.rfind("if not clicked then", third), second);
  EXPECT_EQ(lines[lines.size() - 1], "end tell");
}

TEST_F(Openers, ScriptFailureTextIsTrimmedStandardError) {
  osascript.tool.set_exit_code(1);
  osascript.tool.set_stderr("  scroll area 1 doesn't exist \n");
  auto r = browser_ext::open_safari_extensions_settings_applescript();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "scroll area 1 doesn't exist");
  osascript.tool.set_stderr("");
  r = browser_ext::open_safari_extensions_settings_applescript();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "");
  fs::remove(osascript.tool.path());
  ::setenv("PATH", (root() / "nothing").c_str(), 1);
  r = browser_ext::open_safari_extensions_settings_applescript();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "osascript: No such file or directory (os error 2)");
}

// --- the Full Disk Access commands

TEST_F(Openers, CheckReadsTheListThroughTheSeam) {
  const fs::path plist =
      env.home() /
      "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist";
  LogCapture log;
  auto missing = safari_bridge::to_json(safari_bridge::check_safari_fda_access());
  EXPECT_EQ(missing.dump(), R"j({"granted":false,"path":")j" + plist.string() +
                                R"j(","error":"No such file or directory (os error 2)"})j");
  write_file(plist, "<plist/>");
  auto readable = safari_bridge::to_json(safari_bridge::check_safari_fda_access());
  EXPECT_EQ(readable.dump(),
            R"j({"granted":true,"path":")j" + plist.string() + R"j(","error":null})j");
  platform::full_disk_access::set_granted_for_tests(false);
  auto denied = safari_bridge::check_safari_fda_access();
  EXPECT_FALSE(denied.granted);
  EXPECT_EQ(denied.error, "Operation not permitted (os error 1)");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(fs::exists(env.per_user_dir() / "safari-fda-onboarded.v1"));
}

TEST_F(Openers, CompletionWritesGrantedOnlyWhenReadable) {
  const fs::path plist =
      env.home() /
      "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist";
  const auto marker = env.per_user_dir() / "safari-fda-onboarded.v1";
  auto r = safari_bridge::complete_safari_fda_onboarding();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Full Disk Access is not granted yet");
  EXPECT_FALSE(fs::exists(marker));
  write_file(plist, "");
  EXPECT_TRUE(safari_bridge::complete_safari_fda_onboarding().ok());
  EXPECT_EQ(read_file(marker), "granted");
  platform::full_disk_access::set_granted_for_tests(false);
  r = safari_bridge::complete_safari_fda_onboarding();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Full Disk Access is not granted yet");
  EXPECT_EQ(read_file(marker), "granted");
}

TEST_F(Openers, SettingsPaneIsOneArgumentAndItsExitIsNotAnError) {
  open.set_exit_code(3);
  open.set_stderr("no such pane");
  EXPECT_TRUE(safari_bridge::open_safari_fda_settings().ok());
  EXPECT_EQ(open.calls(),
            std::vector<Args>{
                {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"}});
  fs::remove(open.path());
  auto r = safari_bridge::open_safari_fda_settings();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST_F(Openers, ExtensionSettingsFallBackToTheScriptWhenTheBridgeFails) {
  LogCapture log;
  EXPECT_TRUE(safari_bridge::open_safari_extension_settings().ok());
  EXPECT_EQ(osascript.tool.calls().size(), 1u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("[WARN] SafariServices showPreferencesForExtension failed, trying "
                                "AppleScript fallback"),
            std::string::npos);
  osascript.tool.set_exit_code(1);
  osascript.tool.set_stderr("execution error: Could not open Safari Extensions settings (-2700)\n");
  auto r = safari_bridge::open_safari_extension_settings();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Could not open Safari extension settings automatically (execution error: Could not "
            "open Safari Extensions settings (-2700)). Open Safari \u2192 Settings \u2192 "
            "Extensions manually.");
  EXPECT_TRUE(open.calls().empty());
}

TEST_F(Openers, AWorkingBridgeNeverStartsTheScript) {
  static std::string asked;
  static const safari_services::BridgeFunctions bridge{nullptr, [](const char* id) -> std::int32_t {
                                                         asked = id;
                                                         return 0;
                                                       }};
  safari_services::set_bridge_for_tests(&bridge);
  LogCapture log;
  EXPECT_TRUE(safari_bridge::open_safari_extension_settings().ok());
  EXPECT_EQ(asked, "viv.ezededivi.VuduveVadaradur");
  EXPECT_TRUE(osascript.tool.calls().empty());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace zorv::commands
