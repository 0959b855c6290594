// The command dispatcher on the headless shell: name matching, argument errors, the bodies it
// owns (warning layers, acknowledgement, launch snapshot, the 1.x helper's replies) and its
// threads.
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app_watcher/app_watcher.h"
#include "commands/app_blocking.h"
#include "commands/enforcement.h"
#include "commands/migration.h"
#include "commands/web_automation.h"
#include "fakes/fake_process_table.h"
#include "models/records.h"
#include "support/data_env.h"
#include "support/headless_app.h"
#include "support/identity.h"
#include "support/json.h"
#include "support/temp_dir.h"

namespace zorv::lib {
namespace {

using namespace std::chrono_literals;
using platform::shell::ActivationPolicy;
using platform::shell::Call;
using platform::shell::CallResult;
using platform::shell::Json;
using platform::shell::Reply;
using testing::DataEnv;
using testing::HeadlessApp;
using testing::read_file;
using testing::write_file;

CallResult await(std::future<CallResult> future) {
  if (future.wait_for(10s) != std::future_status::ready) return make_error("no reply within 10 s");
  return future.get();
}

std::string describe(const CallResult& r) {
  return r ? "ok: " + r.value().dump() : "error: " + r.error();
}

// An application as the start-up leaves it: the dispatcher attached, a main window, the three
// managed states. Process-wide values start as in a fresh process.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    app_watcher::BLOCKING_WARNING_LAYERS = 0;
    app_watcher::USER_ACK_PENDING = false;
    commands::migration::MIGRATION_WAS_PENDING_AT_LAUNCH = 255;
    commands::migration::SNAPSHOT_INIT = false;
    h_.open_window("main");
    h_.app().set_command_handler([this](Call& call) { return all_commands(h_.app(), call); });
    h_.app().manage_new<commands::app_blocking::AppWatcherState>();
    h_.app().manage_new<commands::enforcement::EnforcerState>();
    h_.app().manage_new<commands::web_automation::WebAutomationState>();
  }
  CallResult call(const std::string& command, Json args = Json::object(),
                  std::string window = "main") {
    return await(h_.backend().invoke(std::move(window), command, std::move(args)));
  }
  std::filesystem::path root() const {
    return env_.shared_dir().parent_path().parent_path().parent_path();
  }

  DataEnv env_;
  // The blocked-apps commands start a watcher: it must see no real process.
  testing::FakeProcessTable processes_;
  HeadlessApp h_;
};

// --- names -----------------------------------------------------------------------------------

TEST_F(Dispatcher, TheTableHoldsSixtyFourDistinctNames) {
  auto names = command_names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(names.size(), 64u);
}

TEST_F(Dispatcher, OnlyTheWholeNameMatchesAndOtherCallsAreLeftUntouched) {
  auto loaded = call("load_data");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded.value().contains("blocklists"));
  for (std::string name :
       {"Load_data", "load_dat", "load_data ", " load_data", "load_data_x", ""}) {
    bool answered = false;
    Call c{name, Json::object(), "main", Reply([&](CallResult) { answered = true; })};
    EXPECT_FALSE(all_commands(h_.app(), c)) << name;
    EXPECT_FALSE(c.reply.answered()) << name;
  }
  EXPECT_EQ(call("Load_data").error(), "Command Load_data not found");
}

// --- argument errors ------------------------------------------------------------------------

struct ArgCase {
  const char* label;
  std::string command;
  Json args;
  std::string error;
};
void PrintTo(const ArgCase& c, std::ostream* os) {
  *os << c.label;
}

class ArgumentErrors : public Dispatcher, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentErrors, AnswerTheReaderTextAndRunNothing) {
  const auto& c = GetParam();
  write_file(env_.per_user_file(),
             R"({"blocklists":[],"activeBlocks":[],"settings":{"extensionGraceSeconds":60}})");
  const std::string before = read_file(env_.per_user_file());
  auto result = call(c.command, c.args);
  ASSERT_FALSE(result) << describe(result);
  EXPECT_EQ(result.error(), c.error);
  EXPECT_EQ(read_file(env_.per_user_file()), before);
}

std::string invalid(const std::string& key, const std::string& command, const std::string& detail) {
  return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(
        ArgCase{"missing_list",
                "set_blocked_apps_via_helper",
                {{"apps", Json::array()}},
                "invalid args `newlyAdded` for command `set_blocked_apps_via_helper`: command "
                "set_blocked_apps_via_helper missing required key newlyAdded"},
        ArgCase{"apps_read_before_newly_added", "set_blocked_apps", Json::object(),
                invalid("apps", "set_blocked_apps",
                        "command set_blocked_apps missing required key apps")},
        ArgCase{"number_as_string",
                "set_window_size",
                {{"width", "800"}, {"height", 600}},
                invalid("width", "set_window_size", "invalid type: string \"800\", expected f64")},
        ArgCase{"second_number_missing",
                "resize_blocking_warning_inner_size",
                {{"width", 500}},
                invalid("height", "resize_blocking_warning_inner_size",
                        "command resize_blocking_warning_inner_size missing required key height")},
        ArgCase{"negative_unsigned",
                "set_extension_grace_seconds",
                {{"seconds", -5}},
                invalid("seconds", "set_extension_grace_seconds",
                        "invalid value: integer `-5`, expected u64")},
        ArgCase{"fractional_unsigned",
                "set_extension_grace_seconds",
                {{"seconds", 7.5}},
                invalid("seconds", "set_extension_grace_seconds",
                        "invalid type: floating point `7.5`, expected u64")},
        ArgCase{"whole_float_unsigned",
                "set_extension_grace_seconds",
                {{"seconds", 30.0}},
                invalid("seconds", "set_extension_grace_seconds",
                        "invalid type: floating point `30.0`, expected u64")},
        ArgCase{"null_bool",
                "set_enforcement_enabled",
                {{"enabled", nullptr}},
                invalid("enabled", "set_enforcement_enabled",
                        "invalid type: null, expected a boolean")},
        ArgCase{"string_for_optional_bool",
                "uninstall_self_macos",
                {{"deleteUserData", "yes"}},
                invalid("deleteUserData", "uninstall_self_macos",
                        "invalid type: string \"yes\", expected a boolean")},
        ArgCase{"number_for_optional_bool",
                "web_automation_permission_status",
                {{"launchProbe", 1}},
                invalid("launchProbe", "web_automation_permission_status",
                        "invalid type: integer `1`, expected a boolean")},
        ArgCase{
            "number_for_string",
            "open_url_in_browser",
            {{"browser", "chrome"}, {"url", 5}},
            invalid("url", "open_url_in_browser", "invalid type: integer `5`, expected a string")},
        ArgCase{
            "list_element",
            "set_blocked_apps",
            {{"apps", {"Slack", 3}}, {"newlyAdded", Json::array()}},
            invalid("apps", "set_blocked_apps", "invalid type: integer `3`, expected a string")},
        ArgCase{"list_as_string",
                "set_blocked_apps",
                {{"apps", "Slack"}, {"newlyAdded", Json::array()}},
                invalid("apps", "set_blocked_apps",
                        "invalid type: string \"Slack\", expected a sequence")},
        ArgCase{"negative_pid",
                "app_blocking_bring_forward_then_quit_again",
                {{"pids", {-1}}},
                invalid("pids", "app_blocking_bring_forward_then_quit_again",
                        "invalid value: integer `-1`, expected u32")},
        ArgCase{"pid_too_large",
                "app_blocking_bring_forward_then_quit_again",
                {{"pids", {4294967296ULL}}},
                invalid("pids", "app_blocking_bring_forward_then_quit_again",
                        "invalid value: integer `4294967296`, expected u32")},
        ArgCase{"fractional_pid",
                "app_blocking_bring_forward_then_quit_again",
                {{"pids", {1.5}}},
                invalid("pids", "app_blocking_bring_forward_then_quit_again",
                        "invalid type: floating point `1.5`, expected u32")},
        ArgCase{"any_json_missing",
                "set_blocks_via_helper",
                {{"schedules", Json::array()}},
                invalid("blocks", "set_blocks_via_helper",
                        "command set_blocks_via_helper missing required key blocks")},
        ArgCase{"record_missing", "save_data", Json::object(),
                invalid("data", "save_data", "command save_data missing required key data")},
        ArgCase{"bytes_payload", "set_extension_grace_seconds", "raw bytes",
                invalid("seconds", "set_extension_grace_seconds",
                        "command set_extension_grace_seconds expected a value for key seconds but "
                        "the IPC call used a bytes payload")},
        ArgCase{"async_command",
                "request_automation_permission",
                {{"browser", false}},
                invalid("browser", "request_automation_permission",
                        "invalid type: boolean `false`, expected a string")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dispatcher, TheAppDataReaderGivesTheDetail) {
  const Json bad = {
      {"blocklists", Json::array()}, {"activeBlocks", 3}, {"settings", Json::object()}};
  auto expected = models::read_app_data(bad);
  ASSERT_FALSE(expected);
  EXPECT_EQ(call("save_data", {{"data", bad}}).error(),
            invalid("data", "save_data", expected.error()));
}

TEST_F(Dispatcher, OptionalBoolsTakeMissingAndNullAsNone) {
  write_file(env_.per_user_file(), R"({"blocklists":[],"activeBlocks":[],"settings":{}})");
  // The arguments are accepted; the test binary lies in no bundle, so the uninstall refuses before
  // any step and the data stays (the road through a real bundle is the uninstall suite's).
  for (Json args : {Json::object(), Json{{"deleteUserData", nullptr}},
                    Json{{"deleteUserData", false}}, Json{{"deleteUserData", true}}}) {
    auto result = call("uninstall_self_macos", args);
    ASSERT_FALSE(result) << args.dump();
    EXPECT_EQ(result.error(), "could not resolve app bundle path") << args.dump();
    EXPECT_TRUE(std::filesystem::exists(env_.per_user_file())) << args.dump();
  }
  for (Json args : {Json::object(), Json{{"launchProbe", nullptr}}}) {
    auto result = call("web_automation_permission_status", args);
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(result.value().size(), 4u);
  }
}

TEST_F(Dispatcher, AnyJsonTakesNullButNeedsTheKey) {
  for (std::string command : {"set_blocks_via_helper", "set_schedules_via_helper"}) {
    const std::string key = command == "set_blocks_via_helper" ? "blocks" : "schedules";
    auto result = call(command, {{key, nullptr}});
    ASSERT_TRUE(result) << describe(result);
    EXPECT_EQ(result.value(), (Json{{"success", true}}));
  }
}

TEST_F(Dispatcher, UnreadKeysAreIgnored) {
  const Json ok = {{"success", true}};
  EXPECT_EQ(call("block_websites", {{"domains", {"a.com"}}}).value(), ok);
  EXPECT_EQ(call("start_block_via_helper", {{"domains", 7}, {"endTime", "x"}}).value(), ok);
  EXPECT_EQ(call("clear_block_via_helper", {{"blocklistId", nullptr}}).value(), ok);
  EXPECT_EQ(call("get_app_version", {{"anything", 1}}).value(),
            std::string(identity::kPackageVersion));
}

TEST(DispatcherStates, AnUnregisteredStateIsAnError) {
  DataEnv env;
  HeadlessApp h;
  h.open_window("main");
  h.app().set_command_handler([&](Call& call) { return all_commands(h.app(), call); });
  for (std::string command : {"enforcer_start", "web_automation_pause", "clear_blocked_apps"}) {
    auto result = await(h.backend().invoke("main", command));
    ASSERT_FALSE(result) << command;
    EXPECT_EQ(result.error(), "state not managed for field `state` on command `" + command +
                                  "`. You must call `.manage()` before using this command");
  }
  // Arguments before the state are read first; a good one reaches the state.
  auto result = await(h.backend().invoke("main", "set_blocked_apps", {{"apps", Json::array()}}));
  EXPECT_EQ(result.error(), invalid("newlyAdded", "set_blocked_apps",
                                    "command set_blocked_apps missing required key newlyAdded"));
}

// --- the warning layers -------------------------------------------------------------------------

TEST_F(Dispatcher, EnterTwiceLeaveThenAcknowledge) {
  h_.app().set_activation_policy(ActivationPolicy::Accessory);
  ASSERT_TRUE(call("enter_blocking_warning_panel_mode"));
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, 1u);
  EXPECT_EQ(h_.app().activation_policy(), ActivationPolicy::Regular);

  // A second enter only counts: the policy set away in between stays.
  h_.app().set_activation_policy(ActivationPolicy::Accessory);
  ASSERT_TRUE(call("enter_blocking_warning_panel_mode"));
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, 2u);
  EXPECT_EQ(h_.app().activation_policy(), ActivationPolicy::Accessory);

  ASSERT_TRUE(call("leave_blocking_warning_panel_mode"));
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, 1u);
  EXPECT_FALSE(app_watcher::USER_ACK_PENDING);

  auto ack = call("lets_go_acknowledge");
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack.value(), nullptr);
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, 0u);
  EXPECT_TRUE(app_watcher::USER_ACK_PENDING);
}

TEST_F(Dispatcher, LeavingNeverGoesBelowZero) {
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(call("enter_blocking_warning_panel_mode"));
  for (std::uint32_t expected : {1u, 0u, 0u, 0u}) {
    auto result = call("leave_blocking_warning_panel_mode");
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), nullptr);
    EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, expected);
  }
}

TEST_F(Dispatcher, AcknowledgeEndsEveryLayerAndLaterEntersStartAgain) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(call("enter_blocking_warning_panel_mode"));
  ASSERT_TRUE(call("lets_go_acknowledge"));
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, 0u);
  EXPECT_TRUE(app_watcher::USER_ACK_PENDING);
  ASSERT_TRUE(call("lets_go_acknowledge"));  // with nothing open
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, 0u);

  h_.app().set_activation_policy(ActivationPolicy::Accessory);
  ASSERT_TRUE(call("enter_blocking_warning_panel_mode"));
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS, 1u);
  EXPECT_EQ(h_.app().activation_policy(), ActivationPolicy::Regular);
}

// --- the 1.x migration
// -----------------------------------------------------------------------------

TEST_F(Dispatcher, TheLaunchSnapshotOutlivesTheLeftovers) {
  const auto helper = root() / "Library/PrivilegedHelperTools/com.zorv.block.helper";
  write_file(helper, "x");
  EXPECT_EQ(call("migration_pending").value(), true);
  std::filesystem::remove(helper);
  EXPECT_EQ(call("migration_pending").value(), false);
  EXPECT_EQ(call("migration_was_pending_at_launch").value(), true);
  // A snapshot of "nothing pending" stays too, whatever appears later.
  commands::migration::MIGRATION_WAS_PENDING_AT_LAUNCH = 255;
  commands::migration::SNAPSHOT_INIT = false;
  EXPECT_EQ(call("migration_was_pending_at_launch").value(), false);
  write_file(root() / "etc/hosts", "127.0.0.1 localhost\n  # Zorv Block Start \n");
  EXPECT_EQ(call("migration_pending").value(), true);
  EXPECT_EQ(call("migration_was_pending_at_launch").value(), false);
}

TEST_F(Dispatcher, TheHelperRepliesAreFixed) {
  const Json success = {{"success", true}};
  EXPECT_EQ(call("install_helper").value(), success);
  EXPECT_EQ(call("clean_hosts_file").value(), success);
  EXPECT_EQ(call("uninstall_helper").value(), success);
  EXPECT_EQ(
      call("set_blocked_apps_via_helper", {{"apps", {"Slack"}}, {"newlyAdded", Json::array()}})
          .value(),
      success);
  EXPECT_EQ(call("set_blocked_apps", {{"apps", {"Slack"}}, {"newlyAdded", Json::array()}}).value(),
            nullptr);
  EXPECT_EQ(
      call("get_helper_diagnostics").value(),
      (Json{{"app_version", std::string(identity::kPackageVersion)}, {"backend", "automation"}}));
  EXPECT_EQ(call("is_microsoft_store_package").value(), false);
}

// --- nesting
// -----------------------------------------------------------------------------------------

// Arrays nested `levels` deep, built without recursion.
Json nested_arrays(int levels) {
  Json value = Json::array();
  for (int i = 1; i < levels; ++i) value = Json::array({std::move(value)});
  return value;
}

// A record whose deepest point, one settings value, lies `depth` levels down.
Json record_of_depth(int depth) {
  Json record = {{"blocklists", Json::array()}, {"activeBlocks", Json::array()}};
  record["settings"]["deep"] = nested_arrays(depth - 2);
  return record;
}

class SaveNesting : public Dispatcher, public ::testing::WithParamInterface<int> {};

TEST_P(SaveNesting, TheSaveKeepsTheReadersLimitAndWritesNothingPastIt) {
  const int depth = GetParam();
  const std::string old = R"({"blocklists":[],"activeBlocks":[],"settings":{"old":true}})";
  write_file(env_.per_user_file(), old);
  auto saved = call("save_data", {{"data", record_of_depth(depth)}});
  if (depth > 127) {
    EXPECT_EQ(saved.error(), invalid("data", "save_data", "recursion limit exceeded"));
    EXPECT_EQ(read_file(env_.per_user_file()), old);
    return;
  }
  ASSERT_TRUE(saved) << saved.error();
  auto loaded = call("load_data");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value()["settings"]["deep"], nested_arrays(depth - 2));
  auto grace = call("set_extension_grace_seconds", {{"seconds", 30}});
  EXPECT_TRUE(grace) << "setters still read the file: " << grace.error();
}

INSTANTIATE_TEST_SUITE_P(Levels, SaveNesting, ::testing::Values(126, 127, 128));

// Readers of `any` and `AppData` arguments check the depth themselves, even for a call that did
// not come through the shell.
TEST_F(Dispatcher, DeepArgumentsReachingTheReadersDirectlyAreRefused) {
  for (int levels : {128, 5'000, 100'000}) {
    for (const std::string key : {"blocks", "data"}) {
      const std::string command = key == "blocks" ? "set_blocks_via_helper" : "save_data";
      std::optional<CallResult> answer;
      Json args = Json::object();
      args[key] = key == "data" ? record_of_depth(levels) : nested_arrays(levels);
      Call c{command, std::move(args), "main", Reply([&](CallResult r) { answer = std::move(r); })};
      ASSERT_TRUE(all_commands(h_.app(), c));
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->error(), invalid(key, command, "recursion limit exceeded")) << levels;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(env_.per_user_file()));
}

TEST_F(Dispatcher, RepliesKeepRecordOrder) {
  write_file(env_.per_user_file(),
             R"({"settings":{"zeta":1,"alpha":{"b":1,"a":2}},"activeBlocks":[],"blocklists":[]})");
  auto loaded = call("load_data");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(
      loaded.value().dump(),
      R"({"blocklists":[],"activeBlocks":[],"schedules":[],"settings":{"onboardingComplete":false,)"
      R"("eulaAcceptedRevision":null,"eulaAcceptedAt":null,"alpha":{"a":2,"b":1},"zeta":1}})");
  auto state = call("onboarding_state");
  ASSERT_TRUE(state) << state.error();
  std::vector<std::string> keys;
  for (auto it = state.value().begin(); it != state.value().end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"migrated_this_launch", "migration_pending",
                                      "show_upgrade_welcome", "extension_compliant", "browsers"}));
}

// The menu bar takes the page's theme from the settings the page loads and saves.
TEST_F(Dispatcher, TheMenuBarFollowsTheThemeOfTheLoadedAndSavedSettings) {
  using platform::shell::Theme;
  write_file(env_.per_user_file(),
             R"({"blocklists":[],"activeBlocks":[],"settings":{"themeMode":"dark"}})");
  ASSERT_TRUE(call("load_data"));
  EXPECT_EQ(h_.backend().theme(), Theme::Dark);

  const std::vector<std::pair<Json, Theme>> saves{
      {"light", Theme::Light},  {"system", Theme::System}, {"dark", Theme::Dark},
      {nullptr, Theme::System}, {"dark", Theme::Dark},     {true, Theme::System},
  };
  for (const auto& [mode, theme] : saves) {
    Json record = {{"blocklists", Json::array()},
                   {"activeBlocks", Json::array()},
                   {"settings", Json::object()}};
    if (!mode.is_null()) record["settings"]["themeMode"] = mode;
    ASSERT_TRUE(call("save_data", {{"data", record}}));
    EXPECT_EQ(h_.backend().theme(), theme) << mode.dump();
  }
}

// --- windows
// -----------------------------------------------------------------------------------------

TEST_F(Dispatcher, SetWindowSizeResizesTheCallingWindow) {
  h_.open_window("other");
  auto pending = h_.backend().invoke("other", "set_window_size", {{"width", 700}, {"height", 600}});
  auto result = await(std::move(pending));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(h_.backend().window("other")->inner_size.width, 700);
}

}  // namespace
}  // namespace zorv::lib
