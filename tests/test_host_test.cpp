// The real zorv-block-test-host binary, spoken to over its pipes as the browser tests do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app_config/assets.h"
#include "lib/dispatcher.h"
#include "models/records.h"
#include "support/child_process.h"
#include "support/deep_plist.h"
#include "support/eventually.h"
#include "support/fake_bundle.h"
#include "support/fake_tool.h"
#include "support/identity.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"
#include "support/test_host_client.h"
#include "web_automation/url_text.h"

namespace zorv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing::FakeTool;
using testing::TempDir;
using testing::TestHost;
using testing::write_file;

std::string from_base64(std::string_view text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Arguments a well-formed call of each command carries; the others take none.
Json args_for(std::string_view name) {
  static const std::map<std::string_view, Json> args = {
      {"save_data",
       {{"data",
         {{"blocklists", Json::array()},
          {"activeBlocks", Json::array()},
          {"schedules", Json::array()},
          {"settings", Json::object()}}}}},
      {"set_window_size", {{"width", 900}, {"height", 700}}},
      {"set_enforcement_enabled", {{"enabled", true}}},
      {"set_extension_grace_seconds", {{"seconds", 30}}},
      {"set_blocking_method", {{"browser", "chrome"}, {"method", "automation"}}},
      {"resize_blocking_warning_inner_size", {{"width", 500}, {"height", 700}}},
      {"open_url_in_browser", {{"browser", "safari"}, {"url", "https://example.com/"}}},
      {"open_browser_extension_settings", {{"browser", "firefox"}}},
      {"web_automation_permission_status", {{"launchProbe", false}}},
      {"request_automation_permission", {{"browser", "Chrome"}}},
      {"set_blocked_apps", {{"apps", {"Slack"}}, {"newlyAdded", Json::array()}}},
      {"set_blocked_apps_via_helper", {{"apps", {"Slack"}}, {"newlyAdded", {"Slack"}}}},
      {"app_blocking_bring_forward_then_quit_again", {{"pids", {0, 4242}}}},
      {"set_blocks_via_helper", {{"blocks", Json::array()}}},
      {"set_schedules_via_helper", {{"schedules", nullptr}}},
      {"uninstall_self_macos", {{"deleteUserData", false}}},
      {"block_websites", {{"domains", {"example.com"}}}},
  };
  auto it = args.find(name);
  return it == args.end() ? Json::object() : it->second;
}

// The fake "open" in the root and a fake "osascript" first in PATH, as the host's children see
// them.
std::map<std::string, std::string> fake_tools_env(const TempDir& dir) {
  const char* path = std::getenv("PATH");
  return {{"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
}

TEST(TestHostBinary, EveryCommandIsAnsweredExactlyOnce) {
  TempDir dir;
  FakeTool open(dir / "root/usr/bin/open");
  FakeTool osascript(dir / "bin/osascript");
  // Web automation runs "/usr/bin/osascript" under the root.
  FakeTool automation(dir / "root/usr/bin/osascript");
  TestHost host(dir, fake_tools_env(dir));
  const auto names = lib::command_names();
  ASSERT_EQ(names.size(), 64u);
  for (std::size_t i = 0; i < names.size(); ++i)
    host.send({{"id", i}, {"cmd", names[i]}, {"args", args_for(names[i])}});
  std::optional<int> status;
  auto lines = host.finish(status);
  EXPECT_EQ(status, 0);

  std::map<std::size_t, Json> replies;
  for (const auto& line : lines) {
    if (line.contains("event")) continue;
    const auto id = line.at("id").get<std::size_t>();
    EXPECT_TRUE(replies.emplace(id, line).second) << "second reply to " << names[id];
  }
  ASSERT_EQ(replies.size(), names.size());
  // Only these may fail in a fresh home: nothing grants Full Disk Access here.
  const std::map<std::string_view, std::string> failures = {
      {"complete_safari_fda_onboarding", "Full Disk Access is not granted yet"},
      // The built host lies in no bundle, so it removes nothing and keeps running.
      {"uninstall_self_macos", "could not resolve app bundle path"}};
  for (const auto& [id, reply] : replies) {
    const auto name = names[id];
    auto failure = failures.find(name);
    if (failure == failures.end()) {
      EXPECT_EQ(reply.at("ok"), true) << name << ": " << reply.dump();
    } else {
      EXPECT_EQ(reply.at("ok"), false) << name;
      EXPECT_EQ(reply.value("error", ""), failure->second) << name;
    }
  }
  auto value = [&](std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return replies[i].value("value", Json());
    return Json();
  };
  EXPECT_EQ(value("set_extension_grace_seconds"), 30);
  EXPECT_EQ(value("set_blocked_apps_via_helper"), (Json{{"success", true}}));
  EXPECT_EQ(value("check_helper_status"), (Json{{"installed", true},
                                                {"running", true},
                                                {"version", std::string(identity::kPackageVersion)},
                                                {"version_ok", true}}));
  EXPECT_EQ(value("open_app_picker"), Json::array());
  EXPECT_EQ(value("run_upgrade_migration"), true);
}

TEST(TestHostBinary, AOneXUserIsMigratedAsScripted) {
  TempDir dir;
  write_file(dir / "root/etc/hosts",
             "127.0.0.1 localhost\n# Zorv Block Start\n0.0.0.0 news.example\n# Zorv Block End\n");
  TestHost host(dir);
  auto answer = [&](int id, const std::string& cmd) {
    return host.ask({{"id", id}, {"cmd", cmd}});
  };
  EXPECT_EQ(answer(1, "migration_pending").value("value", Json()), true);
  EXPECT_EQ(answer(2, "migration_was_pending_at_launch").value("value", Json()), true);

  EXPECT_EQ(host.ask({{"id", 3}, {"control", "migration"}, {"outcome", "cancelled"}}),
            (Json{{"id", 3}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(answer(4, "run_upgrade_migration").value("value", Json()), false);
  EXPECT_EQ(answer(5, "migration_pending").value("value", Json()), true);

  host.ask({{"id", 6}, {"control", "migration"}, {"outcome", "migrated"}});
  EXPECT_EQ(answer(7, "run_upgrade_migration").value("value", Json()), true);
  EXPECT_EQ(answer(8, "migration_pending").value("value", Json()), false);
  EXPECT_EQ(answer(9, "migration_was_pending_at_launch").value("value", Json()), true);
  auto onboarding = answer(10, "onboarding_state").value("value", Json());
  EXPECT_EQ(onboarding.value("migrated_this_launch", false), true);
  EXPECT_EQ(testing::read_file(dir / "root/etc/hosts"), "127.0.0.1 localhost\n");

  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
}

TEST(TestHostBinary, OpenersAndTheFullDiskAccessMarkerOnTheRealRoad) {
  using Args = std::vector<std::string>;
  TempDir dir;
  FakeTool open(dir / "root/usr/bin/open");
  FakeTool osascript(dir / "bin/osascript");
  TestHost host(dir, fake_tools_env(dir));
  int id = 0;
  auto call = [&](const std::string& cmd, Json args = Json::object()) {
    return host.ask({{"id", ++id}, {"cmd", cmd}, {"args", args}});
  };
  auto expect_null = [](const Json& reply) {
    EXPECT_TRUE(reply.value("ok", false) && reply.contains("value") && reply["value"].is_null())
        << reply.dump();
  };
  auto value = [](const Json& reply) { return reply.value("value", Json()); };

  expect_null(
      call("open_url_in_browser", {{"browser", " Brave "}, {"url", "https://a.example/x"}}));
  EXPECT_EQ(call("open_url_in_browser", {{"browser", "chrome"}, {"url", "-a"}}).value("error", ""),
            "refused URL: \"-a\"");
  expect_null(call("open_url_in_browser", {{"browser", "safari"}, {"url", "ITMS-APPS://x"}}));
  expect_null(call("open_browser_extension_settings", {{"browser", "Firefox"}}));
  expect_null(call("open_safari_fda_settings"));
  expect_null(call("open_safari_extension_settings"));
  osascript.set_exit_code(1);
  osascript.set_stderr("execution error: System Events got an error (-1743)\n");
  expect_null(call("open_browser_extension_settings", {{"browser", "safari"}}));
  EXPECT_EQ(
      call("open_safari_extension_settings").value("error", ""),
      "Could not open Safari extension settings automatically (execution error: System "
      "Events got an error (-1743)). Open Safari \u2192 Settings \u2192 Extensions manually.");
  open.set_exit_code(1);
  open.set_stderr("Unable to find application named 'Microsoft Edge'\n");
  EXPECT_EQ(call("open_browser_extension_settings", {{"browser", "edge"}}).value("error", ""),
            "`open -a Microsoft Edge` exited with exit status: 1: Unable to find application named "
            "'Microsoft Edge'");
  EXPECT_EQ(
      open.calls(),
      (std::vector<Args>{
          {"-a", "Brave Browser", "https://a.example/x"},
          {"ITMS-APPS://x"},
          {"-a", "Firefox", "about:addons"},
          {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"},
          {"-a", "Safari"},
          {"-a", "Microsoft Edge", "edge://extensions/?id=hoblhpgmnfedjdkcbiopmfgeaiganjlk"}}));
  ASSERT_EQ(osascript.calls().size(), 3u);
  for (const auto& args : osascript.calls()) {
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], "-e");
    EXPECT_EQ(args[1].rfind("tell application \"Safari\" to activate\n", 0), 0u);
  }

  // The marker follows what is really readable: granted by the onboarding, revoked once the
  // access goes, and it stays revoked when the access comes back.
  const auto home = dir / "home";
  const auto marker = home / "Library/Application Support/com.rarazivid/safari-fda-onboarded.v1";
  write_file(
      home /
          "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist",
      "<plist/>");
  EXPECT_EQ(value(call("check_safari_fda_access")).value("granted", false), true);
  expect_null(call("complete_safari_fda_onboarding"));
  EXPECT_EQ(testing::read_file(marker), "granted");
  EXPECT_EQ(value(call("sync_safari_fda_access")), true);
  EXPECT_EQ(testing::read_file(marker), "granted");
  host.ask({{"id", ++id}, {"control", "full_disk_access"}, {"granted", false}});
  auto denied = value(call("check_safari_fda_access"));
  EXPECT_EQ(denied.value("granted", true), false);
  EXPECT_EQ(denied.value("error", ""), "Operation not permitted (os error 1)");
  EXPECT_EQ(call("complete_safari_fda_onboarding").value("error", ""),
            "Full Disk Access is not granted yet");
  EXPECT_EQ(testing::read_file(marker), "granted");
  EXPECT_EQ(value(call("sync_safari_fda_access")), false);
  EXPECT_EQ(testing::read_file(marker), "revoked");
  host.ask({{"id", ++id}, {"control", "full_disk_access"}, {"granted", true}});
  EXPECT_EQ(value(call("sync_safari_fda_access")), true);
  EXPECT_EQ(testing::read_file(marker), "revoked");

  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
}

TEST(TestHostBinary, ServesAssetsAndRejectsUnknownNames) {
  TempDir dir;
  TestHost host(dir);
  auto page = host.ask({{"id", 1}, {"asset", "/index.html"}});
  EXPECT_EQ(page.value("status", 0), 200);
  EXPECT_TRUE(page.at("headers").contains("Content-Type")) << page.at("headers").dump();
  EXPECT_EQ(from_base64(page.at("body").get<std::string>()), app_config::serve("/index.html").body);
  EXPECT_EQ(host.ask({{"id", 2}, {"asset", "/missing.js"}}).value("status", 0), 404);
  EXPECT_EQ(host.ask({{"id", 3}, {"cmd", "load_data "}}),
            (Json{{"id", 3}, {"ok", false}, {"error", "Command load_data  not found"}}));
  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
}

// Whether the child still runs (a zombie has ended).
bool runs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds timeout) {
  return testing::eventually([&] { return !runs(pid); }, timeout);
}

// Waits until a watcher pass has begun and ended after this call: the pass ending next may have
// read the clock before, the one after it cannot.
bool whole_pass_after(TestHost& host) {
  const auto passes = [&] {
    return host.ask({{"id", 0}, {"control", "watcher_passes"}}).value("value", std::int64_t{0});
  };
  const std::int64_t start = passes();
  return testing::eventually([&] { return passes() >= start + 2; }, 30s, 50ms);
}

// A block that starts while two blocked applications run: real processes in application bundles
// under the host's root, the watcher's clock moved on through the host.
TEST(TestHostBinary, AppBlockingRoadWithRealProcesses) {
  TempDir dir;
  const auto apps = dir / "root" / "Applications";
  testing::SleepCopies children(apps);
  // 18 bytes: the kernel's 15-byte name gives way to the executable's.
  const pid_t polite = children.start(testing::make_app_bundle(apps, "Zorv Long Test App"));
  const pid_t stubborn = children.start(testing::make_app_bundle(apps, "Stubborn Test"), 120, true);
  testing::make_app_bundle(apps, "Late Test");
  const auto open_exe = testing::make_app_bundle(apps, "Open Test", "Something Else");
  TestHost host(dir);

  const Json blocked = {"Zorv Long Test App", "Stubborn Test", "Late Test"};
  EXPECT_EQ(
      host.ask(
          {{"id", 1},
           {"cmd", "set_blocked_apps_via_helper"},
           {"args", {{"apps", blocked}, {"newlyAdded", {"Zorv Long Test App", "Stubborn Test"}}}}}),
      (Json{{"id", 1}, {"ok", true}, {"value", {{"success", true}}}}));
  std::map<pid_t, std::string> shown;
  for (int i = 0; i < 2; ++i) {
    Json show = host.next_event("app-blocking://warning-show", 10s);
    ASSERT_FALSE(show.is_null()) << "warning " << i;
    shown[show["payload"]["pid"].get<pid_t>()] = show["payload"]["name"].get<std::string>();
  }
  EXPECT_EQ(shown, (std::map<pid_t, std::string>{{polite, "Zorv Long Test App"},
                                                 {stubborn, "Stubborn Test"}}));

  // Nothing ends before the acknowledgement, however much time passes.
  EXPECT_EQ(host.ask({{"id", 2}, {"control", "advance_clock"}, {"ms", 3600000}}).value("ok", false),
            true);
  ASSERT_TRUE(whole_pass_after(host));
  EXPECT_TRUE(runs(polite) && runs(stubborn));

  EXPECT_EQ(host.ask({{"id", 3}, {"cmd", "lets_go_acknowledge"}}).value("ok", false), true);
  ASSERT_TRUE(whole_pass_after(host));  // a pass has taken it
  EXPECT_TRUE(runs(polite) && runs(stubborn));
  EXPECT_EQ(host.ask({{"id", 4}, {"control", "advance_clock"}, {"ms", 30000}}).value("ok", false),
            true);
  Json resolved = host.next_event("app-blocking://warning-hide", 10s);
  ASSERT_FALSE(resolved.is_null());
  EXPECT_EQ(resolved["payload"],
            (Json{{"pid", polite}, {"name", "Zorv Long Test App"}, {"reason", "resolved"}}));
  EXPECT_EQ(WTERMSIG(children.reap(polite)), SIGTERM);
  EXPECT_TRUE(runs(stubborn));

  EXPECT_EQ(host.ask({{"id", 5}, {"control", "advance_clock"}, {"ms", 10000}}).value("ok", false),
            true);
  Json killed = host.next_event("app-blocking://warning-hide", 10s);
  ASSERT_FALSE(killed.is_null());
  EXPECT_EQ(killed["payload"],
            (Json{{"pid", stubborn}, {"name", "Stubborn Test"}, {"reason", "force_killed"}}));
  EXPECT_EQ(WTERMSIG(children.reap(stubborn)), SIGKILL);

  // Started during the block: ended at once, without a word to the page.
  const pid_t late =
      children.start(std::filesystem::path("Late Test.app/Contents/MacOS/Late Test"));
  EXPECT_TRUE(ends_within(late, 10s));
  EXPECT_EQ(WTERMSIG(children.reap(late)), SIGTERM);

  // A warning still open when the blocked applications are cleared is hidden; the app runs on.
  const pid_t open = children.start(open_exe);
  EXPECT_EQ(host.ask({{"id", 6},
                      {"cmd", "set_blocked_apps"},
                      {"args", {{"apps", {"Open Test"}}, {"newlyAdded", {"Open Test"}}}}})
                .value("ok", false),
            true);
  Json open_show = host.next_event("app-blocking://warning-show", 10s);
  ASSERT_FALSE(open_show.is_null());
  EXPECT_EQ(open_show["payload"]["pid"], open);
  EXPECT_EQ(host.ask({{"id", 7}, {"cmd", "clear_blocked_apps"}}),
            (Json{{"id", 7}, {"ok", true}, {"value", nullptr}}));
  Json open_hide = host.next_event("app-blocking://warning-hide", 10s);
  ASSERT_FALSE(open_hide.is_null());
  EXPECT_EQ(open_hide["payload"],
            (Json{{"pid", open}, {"name", "Open Test"}, {"reason", "resolved"}}));
  EXPECT_TRUE(runs(open));
  for (const auto& event : host.events())
    EXPECT_NE(event["payload"].value("pid", 0), late) << event.dump();

  Json listed = host.ask({{"id", 8}, {"cmd", "list_installed_apps"}});
  std::vector<std::string> names;
  for (const auto& app : listed["value"]) names.push_back(app["display_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Late Test", "Open Test", "Stubborn Test",
                                             "Zorv Long Test App"}));
  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
}

// A process name is outside text: a line feed in it must not start a line of its own.
TEST(TestHostBinary, AProcessNameWithALineFeedStaysInOneLogLine) {
  TempDir dir;
  testing::SleepCopies children(dir / "root" / "bin");
  const pid_t forged = children.start("Sla\nck");
  TestHost host(dir);
  EXPECT_EQ(host.ask({{"id", 1},
                      {"cmd", "set_blocked_apps"},
                      {"args", {{"apps", {"Sla\nck"}}, {"newlyAdded", Json::array()}}}})
                .value("ok", false),
            true);
  EXPECT_TRUE(children.wait_zombie(forged));
  EXPECT_EQ(host.ask({{"id", 2}, {"cmd", "clear_blocked_apps"}}).value("ok", false), true);
  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);

  const std::string log =
      testing::read_file(dir / "home/Library/Logs/com.rarazivid/Zorv Block.log");
  std::istringstream lines(log);
  int sightings = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("[")) << line;
    if (line.find("mid-block sighting") != std::string::npos) {
      ++sightings;
      EXPECT_TRUE(line.ends_with(
          "[zorv_block_lib::app_watcher][INFO] app_watcher: mid-block sighting pid=" +
          std::to_string(forged) + " name='Sla\\nck'; SIGTERM (no warning)"))
          << line;
    }
  }
  EXPECT_EQ(sightings, 1) << log;
}

TEST(TestHostBinary, SwitchingChromeSetsUpAndTearsDownItsManifestAndHint) {
  TempDir dir;
  const fs::path support = dir / "home/Library/Application Support";
  const fs::path manifest =
      support / "Google/Chrome/NativeMessagingHosts/com.yarrowfell.calmgarden.json";
  const fs::path hint =
      support / "Google/Chrome/External Extensions/kpegnkndbeadnhdjhdpdgccpggejpmcp.json";
  // Edge's manifest folder is taken by a file.
  write_file(support / "Microsoft Edge/NativeMessagingHosts", "in the way");
  TestHost host(dir);
  auto set = [&](int id, const char* browser, const char* method) {
    return host.ask({{"id", id},
                     {"cmd", "set_blocking_method"},
                     {"args", {{"browser", browser}, {"method", method}}}});
  };

  auto reply = set(1, "chrome", "extension");
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  const Json written = Json::parse(testing::read_file(manifest));
  EXPECT_EQ(written.at("path"), fs::canonical(ZORV_TEST_HOST).string());
  EXPECT_EQ(written.at("allowed_origins"),
            (Json{"chrome-extension://hoblhpgmnfedjdkcbiopmfgeaiganjlk/",
                  "chrome-extension://kpegnkndbeadnhdjhdpdgccpggejpmcp/"}));
  EXPECT_EQ(testing::read_file(hint),
            "{\n  \"external_update_url\": \"https://clients2.google.com/service/update2/crx\"\n}");

  reply = set(2, "chrome", "automation");
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  EXPECT_FALSE(fs::exists(manifest.parent_path()));
  EXPECT_TRUE(fs::exists(hint)) << "the hint goes only on uninstall";

  reply = set(3, "edge", "extension");
  EXPECT_EQ(reply.value("ok", true), false);
  EXPECT_TRUE(reply.value("error", "").starts_with("native-host install for edge: "))
      << reply.dump();
  const Json data = Json::parse(testing::read_file(support / "com.rarazivid/zorv-block-data.json"));
  EXPECT_EQ(data.at("settings").at("blockingMethods").at("edge"), "extension");

  // Whatever is in the way, uninstalling the hints answers null.
  fs::remove(hint);
  fs::create_directories(hint / "stuck");
  write_file(dir / "root/Applications/Firefox.app/Contents/Resources/distribution/policies.json",
             "{not json");
  EXPECT_EQ(host.ask({{"id", 4}, {"cmd", "uninstall_extension_hints"}}),
            (Json{{"id", 4}, {"ok", true}, {"value", nullptr}}));
  fs::remove_all(hint);
  EXPECT_EQ(host.ask({{"id", 5}, {"cmd", "uninstall_extension_hints"}}),
            (Json{{"id", 5}, {"ok", true}, {"value", nullptr}}));

  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
  // The application's log lines land in its log file under the home folder.
  const std::string log =
      testing::read_file(dir / "home/Library/Logs/com.rarazivid/Zorv Block.log");
  EXPECT_NE(
      log.find(
          "[zorv_block_lib::native_host_install][INFO] tcc-probe: about to write (cross-app) " +
          manifest.string() + " [browser=Chrome]"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARN] extension-uninstall hint for Chrome failed: "), std::string::npos)
      << log;
}

// Every command that reads an outside property list, with Safari's list and Chrome's preferences
// list nested past any real one: each answers, and the host lives on to exit cleanly.
class TestHostDeepLists : public ::testing::TestWithParam<bool> {};

TEST_P(TestHostDeepLists, EveryRoadAnswersAndTheHostLives) {
  TempDir dir;
  const std::string deep = GetParam() ? testing::deep_binary_plist(testing::kDeepBinaryLevels)
                                      : testing::deep_xml_plist(testing::kDeepXmlLevels);
  const fs::path home = dir / "home";
  // The scans read nothing before the agreement.
  write_file(home / "Library/Application Support/com.rarazivid/zorv-block-data.json",
             R"({"settings":{"eulaAcceptedRevision":1}})");
  write_file(
      home /
          "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist",
      deep);
  const fs::path preferences = home / "Library/Preferences/com.google.Chrome.plist";
  write_file(preferences, deep);
  TestHost host(dir);
  int id = 0;
  for (const char* command :
       {"scan_browser_profiles", "browser_profiles_compliant", "get_system_diagnostics",
        "onboarding_state", "uninstall_extension_hints"}) {
    Json reply = host.ask({{"id", ++id}, {"cmd", command}});
    EXPECT_EQ(reply.value("ok", false), true) << command << ": " << reply.dump();
    if (std::string_view(command) == "scan_browser_profiles") {
      EXPECT_NE(reply.dump().find(
                    "Could not read Safari extension settings: nested more than 512 levels deep"),
                std::string::npos)
          << reply.dump();
    }
  }
  Json reply = host.ask({{"id", ++id},
                         {"cmd", "set_blocking_method"},
                         {"args", {{"browser", "chrome"}, {"method", "extension"}}}});
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(testing::read_file(preferences) == deep);
}

INSTANTIATE_TEST_SUITE_P(Lists, TestHostDeepLists, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "binary" : "xml"; });

// Member names of an object in the order the host wrote them.
std::vector<std::string> keys_as_written(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(TestHostBinary, RepliesKeepRecordOrder) {
  TempDir dir;
  write_file(
      dir / "home/Library/Application Support/com.rarazivid/zorv-block-data.json",
      R"({"settings":{"zeta":1,"onboardingComplete":true},"activeBlocks":[],"blocklists":[]})");
  TestHost host(dir);
  host.send({{"id", 1}, {"cmd", "load_data"}});
  const auto loaded = nlohmann::ordered_json::parse(host.next_line());
  EXPECT_EQ(
      loaded.at("value").dump(),
      R"({"blocklists":[],"activeBlocks":[],"schedules":[],"settings":{"onboardingComplete":true,)"
      R"("eulaAcceptedRevision":null,"eulaAcceptedAt":null,"zeta":1}})");
  host.send({{"id", 2}, {"cmd", "onboarding_state"}});
  const auto state = nlohmann::ordered_json::parse(host.next_line());
  EXPECT_EQ(keys_as_written(state.at("value")),
            (std::vector<std::string>{"migrated_this_launch", "migration_pending",
                                      "show_upgrade_welcome", "extension_compliant", "browsers"}));
  EXPECT_EQ(keys_as_written(state.at("value").at("browsers")),
            (std::vector<std::string>{"firefox", "chrome", "brave", "edge", "safari"}));
  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
}

TEST(TestHostBinary, ArgumentsNestedPastTheLimitGetOneErrorAndTheHostLives) {
  TempDir dir;
  TestHost host(dir);
  int id = 0;
  for (int levels : {5'000, 100'000}) {
    const std::string deep = std::string(levels, '[') + std::string(levels, ']');
    for (const std::string command : {"set_blocks_via_helper", "save_data"}) {
      const std::string key = command == "save_data" ? "data" : "blocks";
      host.send_text(R"({"id":)" + std::to_string(++id) + R"(,"cmd":")" + command +
                     R"(","args":{")" + key + R"(":)" + deep + "}}");
      EXPECT_EQ(host.next(), (Json{{"id", id},
                                   {"ok", false},
                                   {"error", "invalid args `" + key + "` for command `" + command +
                                                 "`: recursion limit exceeded"}}))
          << levels;
    }
    // Wherever the depth lies in a request, nothing that deep is built.
    host.send_text(R"({"id":)" + deep + R"(,"cmd":"get_app_version"})");
    const Json refused = host.next();
    EXPECT_EQ(refused.value("ok", true), false);
    EXPECT_EQ(refused.value("error", ""), "recursion limit exceeded");
    host.send_text(R"({"args":{"blocks":)" + deep +
                   R"(,"x":1},"cmd":"set_blocks_via_helper","id":)" + std::to_string(++id) + "}");
    EXPECT_EQ(
        host.next().value("error", ""),
        "invalid args `blocks` for command `set_blocks_via_helper`: recursion limit exceeded");
  }
  EXPECT_EQ(host.ask({{"id", 99}, {"cmd", "get_app_version"}}).value("value", ""),
            identity::kPackageVersion);
  std::optional<int> status;
  for (const auto& line : host.finish(status))
    EXPECT_TRUE(line.contains("event")) << "one reply per call";
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(
      dir / "home/Library/Application Support/com.rarazivid/zorv-block-data.json"));
}

// A data folder the host's user cannot read from, as a user meets it: the tests run as root, who
// enters every folder, so the host then runs as the unprivileged user 65534; run by anyone else it
// keeps the test's own user.
class UnreadableData : public ::testing::Test {
 protected:
  static constexpr uid_t kUnprivileged = 65534;

  void SetUp() override {
    as_root_ = ::geteuid() == 0;
    if (as_root_ && !can_become(kUnprivileged))
      GTEST_SKIP() << "this system does not let the test become user " << kUnprivileged;
    // The temporary folder is the test's alone; the host's user must reach its home.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(support);
    fs::create_directories(dir / "root");
  }

  // Whether a child of the test can take on the user (a container may forbid it).
  static bool can_become(uid_t uid) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::setgid(uid) == 0 && ::setuid(uid) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }

  // The home and the root become the host user's, as a user's own folders are.
  void hand_over() const {
    if (!as_root_) return;
    for (const fs::path& top : {dir / "home", dir / "root"}) {
      ASSERT_EQ(::lchown(top.c_str(), kUnprivileged, kUnprivileged), 0) << top;
      for (const auto& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(::lchown(entry.path().c_str(), kUnprivileged, kUnprivileged), 0) << entry.path();
    }
  }

  TestHost& start() {
    std::vector<std::string> options;
    if (as_root_) options = {"--uid", std::to_string(kUnprivileged)};
    return host_.emplace(ZORV_TEST_HOST, dir / "home", dir / "root", dir / "host-stderr.txt",
                         std::map<std::string, std::string>{}, options);
  }

  Json call(const std::string& cmd, Json args = Json::object()) {
    Json reply = host_->ask({{"id", ++id_}, {"cmd", cmd}, {"args", std::move(args)}});
    reply.erase("id");
    return reply;
  }
  Json app_data() { return call("get_system_diagnostics").at("value").at("app_data"); }

  void finish() {
    std::optional<int> status;
    host_->finish(status);
    EXPECT_EQ(status, 0) << testing::read_file(dir / "host-stderr.txt");
  }

  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  const fs::path support = dir / "home/Library/Application Support";
  const fs::path folder = support / "com.rarazivid";
  const fs::path data_file = folder / "zorv-block-data.json";
  bool as_root_ = false;
  std::optional<TestHost> host_;
  int id_ = 0;
};

struct LockedFolder {
  const char* name;
  bool other_owner;  // root's folder, 0700; else the user's own with mode 000
};

class LockedDataFolder : public UnreadableData,
                         public ::testing::WithParamInterface<LockedFolder> {};

TEST_P(LockedDataFolder, TheLoadAnswersTheErrorAndTheReadersTakeTheDefaults) {
  if (GetParam().other_owner && !as_root_) GTEST_SKIP() << "only root can give the folder away";
  const std::string saved = Json{
      {"blocklists",
       {{{"id", "news"}, {"name", "News"}, {"emoji", "📰"}, {"websites", {"news.example"}}}}},
      {"activeBlocks",
       {{{"id", "b1"}, {"blocklistId", "news"}, {"startTime", 1000}, {"endTime", 99999999999999}}}},
      {"schedules", Json::array()},
      {"settings",
       {{"eulaAcceptedRevision", 1},
        {"enforcementEnabled", true},
        {"extensionGraceSeconds",
         30}}}}.dump(2);
  write_file(data_file, saved);
  hand_over();
  if (GetParam().other_owner) {
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
  }
  fs::permissions(folder, GetParam().other_owner ? fs::perms::owner_all : fs::perms::none);
  start();

  EXPECT_EQ(call("load_data"), (Json{{"ok", false}, {"error", "Permission denied"}}));
  const Json shown = app_data();
  EXPECT_EQ(shown.at("path"), data_file.string());
  EXPECT_EQ(shown.at("error"), "failed to read " + data_file.string() + ": Permission denied");
  // Every other reader sees no file for that pass.
  EXPECT_EQ(call("get_enforcement_enabled").at("value"), false);
  EXPECT_EQ(call("get_extension_grace_seconds").at("value"), 60);
  EXPECT_EQ(call("get_system_diagnostics").at("value").at("current_blocking").at("domains"),
            Json::array());
  finish();

  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"zorv-block-data.json"});
  EXPECT_EQ(testing::read_file(data_file), saved);
}

INSTANTIATE_TEST_SUITE_P(Folders, LockedDataFolder,
                         ::testing::Values(LockedFolder{"ModeZero", false},
                                           LockedFolder{"AnotherUsers", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OlderCopy {
  const char* name;
  const char* path;              // under the home
  bool shared_location = false;  // the shared folder exists, so the per-user file is the older copy
};

class CorruptOlderCopy : public UnreadableData, public ::testing::WithParamInterface<OlderCopy> {};

TEST_P(CorruptOlderCopy, TheLoadNamesTheFileItRead) {
  const std::string broken = R"({"blocklists": [)";
  const fs::path copy = dir / "home" / GetParam().path;
  write_file(copy, broken);
  const fs::path shared = dir / "root/var/lib/zorv-block";
  if (GetParam().shared_location) fs::create_directories(shared);
  hand_over();
  start();

  const fs::path canonical =
      GetParam().shared_location ? shared / "zorv-block-data.json" : data_file;
  EXPECT_EQ(call("load_data"),
            (Json{{"ok", false}, {"error", models::read_app_data(broken).error()}}));
  const Json shown = app_data();
  EXPECT_EQ(shown.at("path"), copy.string());
  EXPECT_EQ(shown.at("pretty_json"), broken);
  finish();
  EXPECT_FALSE(fs::exists(canonical));
  EXPECT_EQ(testing::read_file(copy), broken);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CorruptOlderCopy,
    ::testing::Values(
        OlderCopy{"OlderFolder", "Library/Application Support/zorv-block/zorv-block-data.json"},
        OlderCopy{"PerUserBesideTheSharedLocation",
                  "Library/Application Support/com.rarazivid/zorv-block-data.json", true}),
    [](const auto& info) { return std::string(info.param.name); });

class LinkAsDataFile : public UnreadableData, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkAsDataFile, IsReportedAsALinkThatIsNotFollowed) {
  const fs::path elsewhere = dir / "home/elsewhere.json";
  const bool dangling = GetParam();
  if (!dangling) write_file(elsewhere, R"({"blocklists":[],"activeBlocks":[],"settings":{}})");
  fs::create_directories(folder);
  fs::create_symlink(elsewhere, data_file);
  hand_over();
  start();

  EXPECT_EQ(
      call("load_data"),
      (Json{{"ok", false}, {"error", "The data file is a symbolic link and is not followed"}}));
  EXPECT_EQ(app_data().at("path"), data_file.string());
  finish();
  EXPECT_TRUE(fs::is_symlink(data_file));
  EXPECT_EQ(fs::exists(elsewhere), !dangling);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkAsDataFile, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dangling" : "ToAFile"; });

// Web automation's whole road: real browser processes (copies of /bin/sleep at the browsers'
// places), the fake osascript playing their tabs, the real loop of the host.
class WebAutomationRoad : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kFar = 99999999999999;

  Json data(bool blocked) const {
    Json active = Json::array();
    if (blocked)
      active.push_back(
          {{"id", "b1"}, {"blocklistId", "news"}, {"startTime", 1000}, {"endTime", kFar}});
    return {
        {"blocklists",
         {{{"id", "news"}, {"name", "News"}, {"emoji", "📰"}, {"websites", {"news.example"}}}}},
        {"activeBlocks", active},
        {"schedules", Json::array()},
        {"settings", {{"eulaAcceptedRevision", 1}, {"blockingMethods", {{"edge", "extension"}}}}}};
  }
  size_t scripts_naming(const std::string& app) const {
    size_t n = 0;
    for (const auto& script : fake.scripts())
      if (script.find("\"" + app + "\"") != std::string::npos) ++n;
    return n;
  }
  size_t events_named(TestHost& host, const std::string& name) {
    host.ask({{"id", 900 + asked_++}, {"control", "opened_urls"}});
    size_t n = 0;
    for (const auto& e : host.events())
      if (e.value("event", "") == name) ++n;
    return n;
  }

  TempDir dir;
  testing::FakeBrowsers fake{dir / "root"};
  testing::SleepCopies browsers{dir / "root"};
  const std::string page = web_automation::path_to_file_url(
      std::filesystem::canonical(ZORV_TEST_HOST).parent_path() / "blocked" / "blocked.html");
  int asked_ = 0;
};

TEST_F(WebAutomationRoad, TabsGoToTheBlockPageAndComeBack) {
  write_file(dir / "home/Library/Application Support/com.rarazivid/zorv-block-data.json",
             data(true).dump());
  browsers.start("Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  browsers.start("Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge");
  const std::vector<std::string> tabs = {"https://news.example/a?x=1&y=2",
                                         "https://www.news.example/", "https://other.example/"};
  fake.set({{"Google Chrome", {{"running", true}, {"windows", {tabs}}}},
            {"Microsoft Edge", {{"running", true}, {"windows", {{"https://news.example/"}}}}}});
  TestHost host(dir);

  const std::string details =
      "&id=news&name=News&emoji=%F0%9F%93%B0&source=activeBlock&endsAt=" + std::to_string(kFar) +
      "&startedAt=1000";
  const std::vector<std::string> blocked = {
      page + "?u=" + web_automation::pct_encode(tabs[0]) + details,
      page + "?u=" + web_automation::pct_encode(tabs[1]) + details, tabs[2]};
  ASSERT_TRUE(testing::eventually([&] { return fake.windows("Google Chrome")[0] == blocked; }))
      << fake.browsers().dump(2);
  EXPECT_EQ(scripts_naming("Microsoft Edge"), 0u);
  EXPECT_EQ(fake.windows("Microsoft Edge")[0][0], "https://news.example/");

  auto saved = host.ask({{"id", 1}, {"cmd", "save_data"}, {"args", {{"data", data(false)}}}});
  ASSERT_EQ(saved.value("ok", false), true) << saved.dump();
  ASSERT_TRUE(testing::eventually([&] { return fake.windows("Google Chrome")[0] == tabs; }))
      << fake.browsers().dump(2);
  const size_t listings = scripts_naming("Google Chrome");
  std::this_thread::sleep_for(3s);  // that no listing follows can only be seen over time
  EXPECT_EQ(scripts_naming("Google Chrome"), listings);
  EXPECT_EQ(events_named(host, "web-automation://permission-resolved"), 1u);
  EXPECT_EQ(events_named(host, "web-automation://permission-needed"), 0u);

  // The status joins the running browser's probe with the system check the host was told.
  host.ask({{"id", 3},
            {"control", "apple_events"},
            {"codes", {{"com.apple.Safari", -1743}, {"com.brave.Browser", 0}}}});
  auto states = host.ask(
      {{"id", 4}, {"cmd", "web_automation_permission_status"}, {"args", {{"launchProbe", false}}}});
  ASSERT_EQ(states.value("ok", false), true) << states.dump();
  EXPECT_EQ(states["value"].dump(), R"([{"browser":"Safari","label":"Safari","state":"denied"},)"
                                    R"({"browser":"Chrome","label":"Chrome","state":"granted"},)"
                                    R"({"browser":"Brave","label":"Brave","state":"granted"}])");

  // Refused: the page is told once and Chrome is left alone for five seconds.
  fake.set({{"Google Chrome", {{"running", true}, {"mode", "deny"}, {"windows", {tabs}}}}});
  host.ask({{"id", 2}, {"cmd", "save_data"}, {"args", {{"data", data(true)}}}});
  ASSERT_TRUE(testing::eventually(
      [&] { return events_named(host, "web-automation://permission-needed") == 1; }));
  const size_t refused = scripts_naming("Google Chrome");
  std::this_thread::sleep_for(3500ms);  // well inside the five seconds' rest, which only time shows
  EXPECT_EQ(scripts_naming("Google Chrome"), refused);
  ASSERT_TRUE(testing::eventually([&] { return scripts_naming("Google Chrome") > refused; }, 10s));
  const auto log = fake.log();
  std::vector<std::int64_t> chrome_at;
  for (const auto& entry : log)
    if (entry["script"].get<std::string>().find("\"Google Chrome\"") != std::string::npos)
      chrome_at.push_back(entry["at_ns"].get<std::int64_t>());
  ASSERT_GE(chrome_at.size(), 2u);
  EXPECT_GE(chrome_at.back() - chrome_at[chrome_at.size() - 2], 5'000'000'000);

  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace zorv
