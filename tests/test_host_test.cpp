// The real zorv-block-test-host binary, spoken to over its pipes as the browser tests do.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app_config/assets.h"
#include "lib/dispatcher.h"
#include "support/child_process.h"
#include "support/fake_bundle.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::ChildProcess;
using testing::TempDir;
using testing::write_file;

class TestHost {
 public:
  explicit TestHost(const TempDir& dir)
      : child_({ZORV_TEST_HOST, "--home", (dir / "home").string(), "--root", (dir / "root").string()},
               {}, (dir / "host-stderr.txt").string()) {}

  void send(const Json& request) { ASSERT_TRUE(child_.write_stdin(request.dump() + "\n")); }

  // The next line that is not an event; events met on the way are kept.
  Json next() {
    if (!replies_.empty()) {
      Json value = std::move(replies_.front());
      replies_.erase(replies_.begin());
      return value;
    }
    for (;;) {
      Json value = read_line(10s);
      if (value.is_null()) return value;
      if (!value.contains("event")) return value;
      events_.push_back(std::move(value));
    }
  }
  // The next event of this name not yet taken, waiting up to `timeout`; null when none came.
  Json next_event(const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if ((*it)["event"] != name) continue;
        Json value = std::move(*it);
        events_.erase(it);
        return value;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return Json();
      Json value = read_line(left);
      if (value.is_null()) return value;
      (value.contains("event") ? events_ : replies_).push_back(std::move(value));
    }
  }
  const std::vector<Json>& events() const { return events_; }
  Json ask(const Json& request) {
    send(request);
    return next();
  }

  // Closes the input and answers every line that follows, then the exit status.
  std::vector<Json> finish(std::optional<int>& status) {
    child_.close_stdin();
    std::istringstream rest(child_.read_stdout_to_end(30s));
    std::vector<Json> lines;
    for (std::string line; std::getline(rest, line);) lines.push_back(Json::parse(line));
    status = child_.wait(10s);
    return lines;
  }

 private:
  Json read_line(std::chrono::milliseconds timeout) {
    std::string line;
    for (;;) {
      auto byte = child_.read_stdout(1, timeout);
      if (!byte) return Json();
      if (*byte == "\n") break;
      line += *byte;
    }
    return Json::parse(line);
  }

  ChildProcess child_;
  std::vector<Json> events_;
  std::vector<Json> replies_;
};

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
      {"save_data", {{"data", {{"blocklists", Json::array()}, {"activeBlocks", Json::array()},
                               {"schedules", Json::array()}, {"settings", Json::object()}}}}},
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

TEST(TestHostBinary, EveryCommandIsAnsweredExactlyOnce) {
  TempDir dir;
  TestHost host(dir);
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
      {"complete_safari_fda_onboarding", "Full Disk Access is not granted yet"}};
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
  EXPECT_EQ(value("check_helper_status"),
            (Json{{"installed", true}, {"running", true}, {"version", "3.1.9"}, {"version_ok", true}}));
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
  for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
    if (!runs(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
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
  EXPECT_EQ(host.ask({{"id", 1}, {"cmd", "set_blocked_apps_via_helper"},
                      {"args", {{"apps", blocked}, {"newlyAdded", {"Zorv Long Test App", "Stubborn Test"}}}}}),
            (Json{{"id", 1}, {"ok", true}, {"value", {{"success", true}}}}));
  std::map<pid_t, std::string> shown;
  for (int i = 0; i < 2; ++i) {
    Json show = host.next_event("app-blocking://warning-show", 10s);
    ASSERT_FALSE(show.is_null()) << "warning " << i;
    shown[show["payload"]["pid"].get<pid_t>()] = show["payload"]["name"].get<std::string>();
  }
  EXPECT_EQ(shown, (std::map<pid_t, std::string>{{polite, "Zorv Long Test App"}, {stubborn, "Stubborn Test"}}));

  // Nothing ends before the acknowledgement, however much time passes.
  EXPECT_EQ(host.ask({{"id", 2}, {"control", "advance_clock"}, {"ms", 3600000}}).value("ok", false), true);
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(runs(polite) && runs(stubborn));

  EXPECT_EQ(host.ask({{"id", 3}, {"cmd", "lets_go_acknowledge"}}).value("ok", false), true);
  std::this_thread::sleep_for(2500ms);  // a pass has taken it
  EXPECT_TRUE(runs(polite) && runs(stubborn));
  EXPECT_EQ(host.ask({{"id", 4}, {"control", "advance_clock"}, {"ms", 30000}}).value("ok", false), true);
  Json resolved = host.next_event("app-blocking://warning-hide", 10s);
  ASSERT_FALSE(resolved.is_null());
  EXPECT_EQ(resolved["payload"], (Json{{"pid", polite}, {"name", "Zorv Long Test App"}, {"reason", "resolved"}}));
  EXPECT_EQ(WTERMSIG(children.reap(polite)), SIGTERM);
  EXPECT_TRUE(runs(stubborn));

  EXPECT_EQ(host.ask({{"id", 5}, {"control", "advance_clock"}, {"ms", 10000}}).value("ok", false), true);
  Json killed = host.next_event("app-blocking://warning-hide", 10s);
  ASSERT_FALSE(killed.is_null());
  EXPECT_EQ(killed["payload"], (Json{{"pid", stubborn}, {"name", "Stubborn Test"}, {"reason", "force_killed"}}));
  EXPECT_EQ(WTERMSIG(children.reap(stubborn)), SIGKILL);

  // Started during the block: ended at once, without a word to the page.
  const pid_t late = children.start(std::filesystem::path("Late Test.app/Contents/MacOS/Late Test"));
  EXPECT_TRUE(ends_within(late, 10s));
  EXPECT_EQ(WTERMSIG(children.reap(late)), SIGTERM);

  // A warning still open when the blocked applications are cleared is hidden; the app runs on.
  const pid_t open = children.start(open_exe);
  EXPECT_EQ(host.ask({{"id", 6}, {"cmd", "set_blocked_apps"},
                      {"args", {{"apps", {"Open Test"}}, {"newlyAdded", {"Open Test"}}}}})
                .value("ok", false),
            true);
  Json open_show = host.next_event("app-blocking://warning-show", 10s);
  ASSERT_FALSE(open_show.is_null());
  EXPECT_EQ(open_show["payload"]["pid"], open);
  EXPECT_EQ(host.ask({{"id", 7}, {"cmd", "clear_blocked_apps"}}), (Json{{"id", 7}, {"ok", true}, {"value", nullptr}}));
  Json open_hide = host.next_event("app-blocking://warning-hide", 10s);
  ASSERT_FALSE(open_hide.is_null());
  EXPECT_EQ(open_hide["payload"], (Json{{"pid", open}, {"name", "Open Test"}, {"reason", "resolved"}}));
  EXPECT_TRUE(runs(open));
  for (const auto& event : host.events())
    EXPECT_NE(event["payload"].value("pid", 0), late) << event.dump();

  Json listed = host.ask({{"id", 8}, {"cmd", "list_installed_apps"}});
  std::vector<std::string> names;
  for (const auto& app : listed["value"]) names.push_back(app["display_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Late Test", "Open Test", "Stubborn Test", "Zorv Long Test App"}));
  std::optional<int> status;
  host.finish(status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace zorv
