// The commands that run the 1.x clean-up, through the dispatcher and the fake osascript: what
// each answers, how many prompts it shows and where the version stamp lands.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "commands/app_blocking.h"
#include "commands/enforcement.h"
#include "commands/migration.h"
#include "commands/web_automation.h"
#include "lib/dispatcher.h"
#include "lib/entry_mode.h"
#include "support/data_env.h"
#include "support/fake_tool.h"
#include "support/headless_app.h"
#include "support/json.h"
#include "support/temp_dir.h"

namespace zorv::lib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::shell::Call;
using platform::shell::CallResult;
using platform::shell::Json;
using testing::AdminPlan;
using testing::DataEnv;
using testing::FakeAdmin;
using testing::HeadlessApp;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

CallResult await(std::future<CallResult> future) {
  if (future.wait_for(30s) != std::future_status::ready) return make_error("no reply within 30 s");
  return future.get();
}

class CleanUpCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::migration::MIGRATION_WAS_PENDING_AT_LAUNCH = 255;
    commands::migration::SNAPSHOT_INIT = false;
    if (const char* t = std::getenv("TMPDIR")) old_tmpdir_ = t;
    ::setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_)
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  fs::path root() const { return env_.shared_dir().parent_path().parent_path().parent_path(); }
  void leave_leftovers() const {
    write_file(root() / "etc/hosts",
               "127.0.0.1 localhost\n# Zorv Block Start\n0.0.0.0 a.example\n# Zorv Block End\n");
    write_file(root() / "Library/PrivilegedHelperTools/com.zorv.block.helper", "1.x");
  }
  void start_app() {
    h_.emplace();
    h_->open_window("main");
    h_->app().set_command_handler([this](Call& call) { return all_commands(h_->app(), call); });
    h_->app().manage_new<commands::app_blocking::AppWatcherState>();
    h_->app().manage_new<commands::enforcement::EnforcerState>();
    h_->app().manage_new<commands::web_automation::WebAutomationState>();
  }
  CallResult call(const std::string& command) {
    return await(h_->backend().invoke("main", command, Json::object()));
  }
  bool stamped() const {
    if (!fs::exists(env_.per_user_file())) return false;
    auto doc = json::parse(read_file(env_.per_user_file()));
    return doc && (*doc)["settings"].contains("migrationRanAtVersion");
  }

  DataEnv env_;
  TempDir tmp_;
  FakeAdmin admin_{root()};
  std::optional<HeadlessApp> h_;
  std::optional<std::string> old_tmpdir_;
};

struct CommandCase {
  const char* label;
  const char* state;  // "nothing" or a plan of the fake
  const char* command;
  Json answer;
  std::size_t prompts;
  bool stamp;
};
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.label;
}

class CleanUpCommandTable : public CleanUpCommands,
                            public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CleanUpCommandTable, AnswersTruly) {
  const auto& c = GetParam();
  const std::string state = c.state;
  if (state != "nothing") leave_leftovers();
  admin_.plan(AdminPlan::named(state == "nothing" ? "run" : state));
  start_app();
  auto answer = call(c.command);
  ASSERT_TRUE(answer) << answer.error();
  if (std::string(c.command) == "onboarding_state")
    EXPECT_EQ(answer.value()["migration_pending"], c.answer);
  else
    EXPECT_EQ(answer.value(), c.answer);
  EXPECT_EQ(admin_.requests().size(), c.prompts);
  EXPECT_EQ(stamped(), c.stamp);
}

const Json kOk = {{"success", true}};
const Json kCancelled = {{"success", false}, {"error", "the 1.x clean-up was cancelled"}};
const Json kIncomplete = {{"success", false}, {"error", "the 1.x clean-up did not complete"}};

INSTANTIATE_TEST_SUITE_P(
    Table, CleanUpCommandTable,
    ::testing::Values(
        CommandCase{"nothing_upgrade", "nothing", "run_upgrade_migration", true, 0, true},
        CommandCase{"nothing_uninstall_legacy", "nothing", "uninstall_legacy_helper", true, 0,
                    false},
        CommandCase{"nothing_strip", "nothing", "strip_hosts_markers", false, 0, false},
        CommandCase{"nothing_clean", "nothing", "clean_hosts_file", kOk, 0, false},
        CommandCase{"nothing_uninstall_helper", "nothing", "uninstall_helper", kOk, 0, false},
        CommandCase{"nothing_onboarding", "nothing", "onboarding_state", false, 0, false},
        CommandCase{"migrated_upgrade", "run", "run_upgrade_migration", true, 1, true},
        CommandCase{"migrated_uninstall_legacy", "run", "uninstall_legacy_helper", true, 1, false},
        CommandCase{"migrated_strip", "run", "strip_hosts_markers", true, 1, false},
        CommandCase{"migrated_clean", "run", "clean_hosts_file", kOk, 1, false},
        CommandCase{"migrated_uninstall_helper", "run", "uninstall_helper", kOk, 1, false},
        CommandCase{"pending_onboarding", "run", "onboarding_state", true, 0, false},
        CommandCase{"cancelled_upgrade", "cancel", "run_upgrade_migration", false, 1, false},
        CommandCase{"cancelled_uninstall_legacy", "cancel", "uninstall_legacy_helper", false, 1,
                    false},
        CommandCase{"cancelled_strip", "cancel", "strip_hosts_markers", false, 1, false},
        CommandCase{"cancelled_clean", "cancel", "clean_hosts_file", kCancelled, 1, false},
        CommandCase{"cancelled_uninstall_helper", "cancel", "uninstall_helper", kCancelled, 1,
                    false},
        CommandCase{"failed_upgrade", "fail", "run_upgrade_migration", false, 1, false},
        CommandCase{"failed_strip", "fail", "strip_hosts_markers", false, 1, false},
        CommandCase{"failed_clean", "fail", "clean_hosts_file", kIncomplete, 1, false},
        CommandCase{"failed_uninstall_helper", "fail", "uninstall_helper", kIncomplete, 1, false},
        CommandCase{"residue_upgrade", "residue", "run_upgrade_migration", false, 1, false},
        CommandCase{"residue_uninstall_legacy", "residue", "uninstall_legacy_helper", true, 1,
                    false},
        CommandCase{"residue_strip", "residue", "strip_hosts_markers", true, 1, false},
        CommandCase{"residue_clean", "residue", "clean_hosts_file", kIncomplete, 1, false},
        CommandCase{"residue_uninstall_helper", "residue", "uninstall_helper", kIncomplete, 1,
                    false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CleanUpCommands, OtherCommandsAreAnsweredWhileThePromptIsOpen) {
  leave_leftovers();
  admin_.plan(AdminPlan::with([](AdminPlan& p) { p.delay_ms = 1500; }));
  start_app();
  auto upgrade = h_->backend().invoke("main", "run_upgrade_migration", Json::object());
  EXPECT_EQ(call("migration_pending").value(), true);
  EXPECT_EQ(call("check_helper_status").value()["running"], true);
  EXPECT_EQ(upgrade.wait_for(100ms), std::future_status::timeout);
  auto result = await(std::move(upgrade));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value(), true);
  EXPECT_EQ(call("migration_pending").value(), false);
  EXPECT_EQ(call("migration_was_pending_at_launch").value(), true);
  // The folder of the data file keeps the copy.
  EXPECT_FALSE(fs::is_empty(env_.per_user_dir() / "backups"));
}

// A user's line that only begins like a start marker is no marker to the strip, nor to the root
// script's check after the hosts file was replaced.
TEST_F(CleanUpCommands, AUserLineThatBeginsLikeAMarkerIsKeptAndTheCleanUpFinishes) {
  const std::string user_line = "# Zorv Block Startup notes: kept by the user";
  write_file(root() / "etc/hosts", "127.0.0.1 localhost\n" + user_line +
                                       "\n# Zorv Block Start\n0.0.0.0 a.example\n"
                                       "# Zorv Block End\n10.0.0.2 nas.home\n");
  write_file(root() / "Library/PrivilegedHelperTools/com.zorv.block.helper", "1.x");
  admin_.plan({});
  start_app();
  auto answer = call("run_upgrade_migration");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), true);
  EXPECT_EQ(admin_.requests().size(), 1u);
  EXPECT_EQ(read_file(root() / "etc/hosts"),
            "127.0.0.1 localhost\n" + user_line + "\n10.0.0.2 nas.home\n");
  EXPECT_FALSE(fs::exists(root() / "Library/PrivilegedHelperTools/com.zorv.block.helper"));
  EXPECT_TRUE(stamped());
  EXPECT_EQ(call("migration_pending").value(), false);
}

// The "--uninstall" body asks a second time only when the first clean-up left things pending.
TEST_F(CleanUpCommands, UninstallModePromptsAgainOnlyAfterACancel) {
  leave_leftovers();
  write_file(root() / "etc/hosts.zorv-backup", "127.0.0.1 localhost\n");
  admin_.plan(AdminPlan::named("cancel"));
  run_cleanup();
  EXPECT_EQ(admin_.requests().size(), 2u);
  EXPECT_TRUE(commands::migration::migration_pending_uncached());
  EXPECT_FALSE(fs::exists(root() / "etc/hosts.zorv-backup"));

  admin_.plan({});
  run_cleanup();
  EXPECT_EQ(admin_.requests().size(), 3u);
  EXPECT_FALSE(commands::migration::migration_pending_uncached());
}

}  // namespace
}  // namespace zorv::lib
