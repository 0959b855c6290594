// The blocked-apps commands through the dispatcher on the headless shell, with a fake process
// table and fake running-application objects.
#include "commands/app_blocking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "fakes/fake_app_control.h"
#include "fakes/fake_process_table.h"
#include "lib/dispatcher.h"
#include "lib/main_window.h"
#include "support/eventually.h"
#include "support/headless_app.h"

namespace zorv::commands::app_blocking {
namespace {

using namespace std::chrono_literals;
using platform::shell::CallResult;
using platform::shell::Json;

class BlockedAppsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app_watcher::BLOCKING_WARNING_LAYERS = 0;
    app_watcher::USER_ACK_PENDING = false;
    ASSERT_TRUE(lib::build_main_window(h_.app(), "main window"));
    h_.app().set_command_handler(
        [this](platform::shell::Call& call) { return lib::all_commands(h_.app(), call); });
    h_.app().manage_new<AppWatcherState>();
  }
  void TearDown() override {
    EXPECT_EQ(call("clear_blocked_apps"), nullptr);
    app_watcher::BLOCKING_WARNING_LAYERS = 0;
  }

  CallResult await(std::future<CallResult> future) {
    if (future.wait_for(10s) != std::future_status::ready)
      return make_error("no reply within 10 s");
    return future.get();
  }
  // The reply's value; an error reply fails the test and reads as the error text.
  Json call(const std::string& command, Json args = Json::object()) {
    auto result = await(h_.backend().invoke("main", command, std::move(args)));
    if (!result) return Json{{"error", result.error()}};
    return result.value();
  }
  bool running() {
    auto state = h_.app().state<AppWatcherState>();
    std::lock_guard lock(state->mutex);
    return state->handle.has_value();
  }
  std::vector<std::string> current_apps() {
    auto state = h_.app().state<AppWatcherState>();
    std::lock_guard lock(state->mutex);
    return state->handle ? state->handle->current_apps() : std::vector<std::string>{};
  }
  std::vector<std::string> event_names() {
    for (int i = 0; i < 3; ++i) h_.backend().run_on_main([] {});
    std::vector<std::string> out;
    for (const auto& e : h_.backend().events("main"))
      if (e.name.starts_with("app-blocking://"))
        out.push_back(e.name + " " + e.payload.value("reason", ""));
    return out;
  }
  bool wait_for_show() {
    return testing::eventually([] { return !app_watcher::warned_processes().empty(); }, 10s, 5ms);
  }

  testing::FakeProcessTable table_;
  testing::FakeAppControl control_;
  testing::HeadlessApp h_;
};

TEST_F(BlockedAppsCommands, SetCommandsStartOneWatcherAndReplaceItsListsAndClearStopsIt) {
  EXPECT_TRUE(call("set_blocked_apps", {{"apps", {"Slack"}}}).contains("error"));
  EXPECT_FALSE(running());

  EXPECT_EQ(call("set_blocked_apps", {{"apps", Json::array()}, {"newlyAdded", Json::array()}}),
            nullptr);
  EXPECT_TRUE(running());  // idle, but there
  EXPECT_EQ(call("set_blocked_apps_via_helper",
                 {{"apps", {"Slack", "Finder", "Mail", "Slack"}}, {"newlyAdded", Json::array()}}),
            (Json{{"success", true}}));
  EXPECT_EQ(current_apps(), (std::vector<std::string>{"Mail", "Slack"}));

  EXPECT_EQ(call("set_blocked_apps_via_helper", {{"apps", {"Zoom"}}}),
            (Json{{"error",
                   "invalid args `newlyAdded` for command `set_blocked_apps_via_helper`: command "
                   "set_blocked_apps_via_helper missing required key newlyAdded"}}));
  EXPECT_EQ(current_apps(), (std::vector<std::string>{"Mail", "Slack"}));
  EXPECT_EQ(call("set_blocked_apps", {{"apps", {"Zoom"}}, {"newlyAdded", Json::array()}}), nullptr);
  EXPECT_EQ(current_apps(), std::vector<std::string>{"Zoom"});

  EXPECT_EQ(call("clear_blocked_apps"), nullptr);
  EXPECT_FALSE(running());
  EXPECT_EQ(call("clear_blocked_apps"), nullptr);
  // The next set starts a fresh watcher.
  EXPECT_EQ(call("set_blocked_apps", {{"apps", {"Mail"}}, {"newlyAdded", Json::array()}}), nullptr);
  EXPECT_EQ(current_apps(), std::vector<std::string>{"Mail"});
}

TEST_F(BlockedAppsCommands, ClearHidesAnOpenWarningBeforeItAnswersAndLeavesTheAppRunning) {
  const pid_t slack = table_.add("Slack");
  ASSERT_EQ(call("set_blocked_apps_via_helper", {{"apps", {"Slack"}}, {"newlyAdded", {"Slack"}}}),
            (Json{{"success", true}}));
  ASSERT_TRUE(wait_for_show());
  EXPECT_EQ(call("clear_blocked_apps"), nullptr);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"app-blocking://warning-show ",
                                                     "app-blocking://warning-hide resolved"}));
  EXPECT_TRUE(table_.find(slack));
  EXPECT_TRUE(table_.signals().empty());
}

TEST_F(BlockedAppsCommands, ClearWhileAPassWaitsForTheMainThreadAnswersWithoutADeadlock) {
  ASSERT_EQ(call("set_blocked_apps", {{"apps", Json::array()}, {"newlyAdded", Json::array()}}),
            nullptr);
  table_.add("Slack");

  // Hold the main thread; the next pass then raises its warning and waits for it.
  std::mutex mutex;
  std::condition_variable cv;
  bool holding = false, release = false;
  h_.app().post([&] {
    std::unique_lock lock(mutex);
    holding = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return holding; });
  }
  set_blocked_apps(h_.app(), {"Slack"}, {"Slack"}, *h_.app().state<AppWatcherState>());
  testing::eventually([] { return app_watcher::BLOCKING_WARNING_LAYERS.load() != 0; }, 10s, 5ms);
  ASSERT_EQ(app_watcher::BLOCKING_WARNING_LAYERS.load(), 1u);

  auto cleared = h_.backend().invoke("main", "clear_blocked_apps");  // queued behind the hold
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  auto answer = await(std::move(cleared));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value(), nullptr);
  EXPECT_FALSE(running());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"app-blocking://warning-show ",
                                                     "app-blocking://warning-hide resolved"}));
  EXPECT_EQ(app_watcher::BLOCKING_WARNING_LAYERS.load(), 0u);
}

TEST_F(BlockedAppsCommands, TheRoundQuitsAWarnedAppAndNothingElse) {
  EXPECT_EQ(call("app_blocking_bring_forward_then_quit_again", {{"pids", Json::array()}}), nullptr);
  const pid_t other = table_.add("Terminal");
  EXPECT_EQ(call("app_blocking_bring_forward_then_quit_again",
                 {{"pids", {0u, static_cast<unsigned>(other)}}}),
            nullptr);
  EXPECT_TRUE(control_.calls().empty());  // no watcher: nothing

  const pid_t slack = table_.add("Slack");
  table_.ignore_term(slack);
  ASSERT_EQ(call("set_blocked_apps", {{"apps", {"Slack"}}, {"newlyAdded", {"Slack"}}}), nullptr);
  ASSERT_TRUE(wait_for_show());
  EXPECT_EQ(call("app_blocking_bring_forward_then_quit_again",
                 {{"pids", {static_cast<unsigned>(other), static_cast<unsigned>(slack), 0u}}}),
            nullptr);
  EXPECT_EQ(control_.pids("terminate"), std::vector<pid_t>{slack});
  EXPECT_EQ(table_.signals(), (std::vector<std::pair<pid_t, platform::process_table::Signal>>{
                                  {slack, platform::process_table::Signal::Term}}));
}

}  // namespace
}  // namespace zorv::commands::app_blocking
