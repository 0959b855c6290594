// The enforcer's starts and switches, on the headless shell with a data file of the test's own.
#include "commands/enforcement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/migration.h"
#include "support/data_env.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace zorv::commands::enforcement {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

constexpr const char* kGate =
    "tcc-probe: deferring web automation \u2014 EULA not accepted in data file";
constexpr const char* kPausedEula = "enforcer: starting paused (EULA not accepted)";
constexpr const char* kPausedMigration = "enforcer: starting paused (migration onboarding pending)";
constexpr const char* kIgnored = "enforcer: enforcer_start ignored \u2014 EULA not accepted";

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class EnforcementCommands : public ::testing::Test {
 protected:
  EnforcementCommands() { app().manage_new<EnforcerState>(); }
  // The loop uses the application, so it ends first.
  ~EnforcementCommands() override { stop_loop(app()); }

  platform::shell::App& app() { return host_.app(); }
  EnforcerState& state() { return *app().state<EnforcerState>(); }
  void eula(bool accepted) {
    write_file(env_.per_user_file(), std::string(R"({"settings":{"eulaAcceptedRevision":)") +
                                         (accepted ? "1" : "null") + "}}");
  }
  void pending_migration() {
    fs::create_directories(env_.shared_dir().parent_path().parent_path().parent_path() / "etc");
    write_file(env_.shared_dir().parent_path().parent_path().parent_path() / "etc" / "hosts",
               "127.0.0.1 localhost\n# Zorv Block Start\n");
  }
  // The lines of the gate and of this module, in order.
  std::vector<std::string> lines(const testing::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines())
      for (const char* text : {kGate, kPausedEula, kPausedMigration, kIgnored})
        if (line.find(text) != std::string::npos) out.push_back(text);
    return out;
  }

  testing::DataEnv env_;
  testing::HeadlessApp host_;
};

TEST_F(EnforcementCommands, FirstLaunchWithoutTheAgreementStartsPaused) {
  testing::LogCapture log;
  eula(false);
  auto_start(app());
  ASSERT_TRUE(state().handle);
  EXPECT_FALSE(state().handle->enabled());
  EXPECT_THAT(lines(log), ::testing::ElementsAre(kGate, kPausedEula));
  EXPECT_TRUE(migration::SNAPSHOT_INIT.load());
}

TEST_F(EnforcementCommands, APendingMigrationPausesWhateverTheAgreementSays) {
  pending_migration();
  for (bool accepted : {true, false}) {
    testing::LogCapture log;
    eula(accepted);
    auto_start(app());
    EXPECT_FALSE(state().handle->enabled());
    const std::vector<std::string> want = accepted
                                              ? std::vector<std::string>{kPausedMigration}
                                              : std::vector<std::string>{kGate, kPausedMigration};
    EXPECT_EQ(lines(log), want);
    state().handle->stop();
  }
  // The command checks the agreement only.
  testing::LogCapture log;
  eula(true);
  enforcer_start(app(), state());
  EXPECT_TRUE(state().handle->enabled());
  EXPECT_TRUE(lines(log).empty());
}

TEST_F(EnforcementCommands, AcceptedAgreementStartsEnabled) {
  eula(true);
  auto_start(app());
  EXPECT_TRUE(state().handle->enabled());
}

TEST_F(EnforcementCommands, StartWithTheAgreementGoneDisablesAndDropsCountdowns) {
  eula(true);
  auto_start(app());
  {
    std::lock_guard lock(state().handle->state()->mutex);
    state().handle->state()->timers[enforcer::BrowserKey::Chrome] = {};
  }
  testing::LogCapture log;
  eula(false);
  enforcer_start(app(), state());
  EXPECT_FALSE(state().handle->enabled());
  EXPECT_TRUE(state().handle->state()->timers.empty());
  EXPECT_THAT(lines(log), ::testing::ElementsAre(kGate, kIgnored));
}

TEST_F(EnforcementCommands, TwoStartsMakeOneLoopThread) {
  eula(true);
  const std::size_t before = thread_count();
  enforcer_start(app(), state());
  auto first = state().handle->state();
  enforcer_start(app(), state());
  EXPECT_EQ(state().handle->state(), first);
  EXPECT_EQ(thread_count(), before + 1);
  EXPECT_TRUE(state().handle->enabled());
}

TEST_F(EnforcementCommands, PauseBeforeAnyHandleDoesNothingThenStartResumes) {
  enforcer_pause(state());
  EXPECT_FALSE(state().handle);
  eula(true);
  enforcer_start(app(), state());
  enforcer_pause(state());
  EXPECT_FALSE(state().handle->enabled());
  enforcer_start(app(), state());
  EXPECT_TRUE(state().handle->enabled());
  EXPECT_TRUE(state().handle->state()->timers.empty());
}

}  // namespace
}  // namespace zorv::commands::enforcement
