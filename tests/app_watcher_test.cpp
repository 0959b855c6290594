// The app watcher: protected names, matching, the pass machine against a fake process table,
// fake running-application objects and a hand-moved clock on the headless shell, its thread, and
// the user's bring-forward round.
#include "app_watcher/app_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ostream>
#include <thread>

#include "commands/app_blocking.h"
#include "commands/browser_ext.h"
#include "fakes/fake_app_control.h"
#include "fakes/fake_process_table.h"
#include "lib/main_window.h"
#include "support/data_env.h"
#include "support/eventually.h"
#include "support/headless_app.h"

namespace zorv::app_watcher {
namespace {

using namespace std::chrono_literals;
using platform::process_table::Signal;
using platform::shell::Json;
using testing::FakeAppControl;
using testing::FakeProcessTable;
using testing::HeadlessApp;
using testing::LogCapture;

// The watcher's clock, moved by hand. Its sleep returns once the test lets another pass go (or
// at once while passes run free), or when the stop is set.
class ManualClock final : public Clock {
 public:
  ManualClock() { set_clock_for_tests(this); }
  ~ManualClock() override { set_clock_for_tests(nullptr); }

  MonoTime now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }
  void sleep(std::chrono::milliseconds, StopFlag& stop) override {
    std::unique_lock lock(mutex_);
    ++sleeps_;
    cv_.notify_all();
    while (!free_ && permits_ == 0 && !stop.is_set()) cv_.wait_for(lock, 5ms);
    if (permits_ > 0) --permits_;
  }
  // Waits until the thread has finished `n` more passes.
  void run_passes(int n) {
    std::unique_lock lock(mutex_);
    const int target = sleeps_ + n;
    permits_ += n;
    cv_.notify_all();
    cv_.wait(lock, [&] { return sleeps_ >= target; });
  }
  void wait_first_sleep() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return sleeps_ >= 1; });
  }
  void run_free() {
    std::lock_guard lock(mutex_);
    free_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  MonoTime now_{std::chrono::hours(1)};
  int sleeps_ = 0;
  int permits_ = 0;
  bool free_ = false;
};

const std::string kAddClass = "classList.add(\"app-blocking-warning-window-mode\")";
const std::string kRemoveClass = "classList.remove(\"app-blocking-warning-window-mode\")";

// --- names ---------------------------------------------------------------------------------------

TEST(AppWatcherNames, OnlyTheElevenProtectedNamesInAnyAsciiCase) {
  for (const char* name :
       {"Finder", "DWM.EXE", "Rarazivid", "Zorv Block", "ZORV-BLOCK", "LoginWindow", "svcHost.exe",
        "Explorer.EXE", "WindowServer", "WinLogon.exe", "System Events"})
    EXPECT_TRUE(is_protected(name)) << name;
  for (const char* name :
       {"", "Dock", "Finde", "Finder ", "finder.exe", "launchd1", "Mail.", "zorvblock",
        "system events!", "System  Events", "F\xC4\xB0nder", "Zorv_Block"})
    EXPECT_FALSE(is_protected(name)) << name;
}

TEST(AppWatcherNames, MatchingComparesLengthThenAsciiCaseOfTheNameOrItsExeStem) {
  struct Case {
    const char* entry;
    const char* process;
    bool matches;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Slack", "slack", true},
           {"Slack", "SLACK", true},
           {"Slack", "Slack.exe", true},
           {"Slack", "Slack.EXE", false},
           {"Slack", "Slack Beta", false},
           {"Slack", "MySlack", false},
           {"Slack.exe", "SLACK.EXE", true},
           {"Slack.exe", "Slack", false},
           {"\xC3\x89mail", "\xC3\xA9mail", false},
           {".exe", ".exe", true},
       })
    EXPECT_EQ(names_process(c.entry, c.process), c.matches) << c.entry << " / " << c.process;
}

// --- the pass machine ----------------------------------------------------------------------------

class WatcherPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    BLOCKING_WARNING_LAYERS = 0;
    USER_ACK_PENDING = false;
    ASSERT_TRUE(lib::build_main_window(h_.app(), "main window"));
  }
  void TearDown() override {
    BLOCKING_WARNING_LAYERS = 0;
    USER_ACK_PENDING = false;
  }

  void set(std::vector<std::string> apps, std::vector<std::string> newly_added) {
    handle_.set_apps(std::move(apps), std::move(newly_added));
  }
  void pass() {
    watcher_.pass();
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) h_.backend().run_on_main([] {});
  }
  // The app-blocking events the page got, as "show pid name" / "hide pid name reason".
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : h_.backend().events("main")) {
      if (e.name == kWarningShowEvent)
        out.push_back("show " + e.payload["pid"].dump() + " " +
                      e.payload["name"].get<std::string>());
      else if (e.name == kWarningHideEvent)
        out.push_back("hide " + e.payload["pid"].dump() + " " +
                      e.payload["name"].get<std::string>() + " " +
                      e.payload["reason"].get<std::string>());
    }
    return out;
  }
  static std::string show(pid_t pid, const std::string& name) {
    return "show " + std::to_string(pid) + " " + name;
  }
  static std::string hide(pid_t pid, const std::string& name, const std::string& reason) {
    return "hide " + std::to_string(pid) + " " + name + " " + reason;
  }
  int scripts_with(const std::string& part) {
    const auto scripts = h_.backend().window("main")->scripts;
    return static_cast<int>(
        std::count_if(scripts.begin(), scripts.end(),
                      [&](const std::string& s) { return s.find(part) != std::string::npos; }));
  }
  bool in_warning_mode() { return h_.backend().window("main")->always_on_top; }
  std::vector<std::pair<pid_t, Signal>> signals() { return table_.signals(); }
  std::optional<QuitPhase> phase(pid_t pid) {
    auto it = watcher_.tracked().find(pid);
    if (it == watcher_.tracked().end()) return std::nullopt;
    return it->second.phase;
  }

  LogCapture log_;
  FakeProcessTable table_;
  FakeAppControl control_;
  ManualClock clock_;
  HeadlessApp h_;
  std::shared_ptr<BlockedSet> blocked_ = std::make_shared<BlockedSet>();
  std::shared_ptr<BlockStartSet> start_ = std::make_shared<BlockStartSet>();
  // A handle without a thread: its set_apps feeds the sets that the test's own passes read.
  Handle handle_{blocked_, start_, std::make_shared<StopFlag>(), std::thread()};
  // The window commands' real steps, as the app-blocking command hands them over.
  Watcher watcher_{h_.app(), commands::app_blocking::warning_window(h_.app()), blocked_, start_};
  const ActivateProcess activate_ = commands::browser_ext::activate_external_process_by_pid;
};

TEST_F(WatcherPasses, ABlockStartSightingWarnsAndWaitsForTheAcknowledgementWithoutLimit) {
  const pid_t slack = table_.add("slack");
  set({"Slack", "Finder"}, {"Slack", "WindowServer"});
  EXPECT_EQ(handle_.current_apps(), std::vector<std::string>{"Slack"});
  pass();

  EXPECT_EQ(events(), std::vector<std::string>{show(slack, "Slack")});
  EXPECT_EQ(BLOCKING_WARNING_LAYERS.load(), 1u);
  EXPECT_TRUE(in_warning_mode());
  EXPECT_EQ(scripts_with(kAddClass), 1);
  EXPECT_EQ(h_.backend().window("main")->inactive_shows, 1);
  EXPECT_EQ(h_.backend().activation_policy(), platform::shell::ActivationPolicy::Regular);
  EXPECT_EQ(control_.pids("activate"), std::vector<pid_t>{slack});
  EXPECT_EQ(phase(slack), QuitPhase::AwaitingAck);
  EXPECT_TRUE(log_.has("INFO", "app_watcher: block-start sighting pid=" + std::to_string(slack) +
                                   " name='slack'; raising user-ack warning"));
  EXPECT_EQ(warned_processes(), (std::map<pid_t, std::string>{{slack, "Slack"}}));

  for (int i = 0; i < 5; ++i) {
    clock_.advance(1h);
    pass();
  }
  EXPECT_TRUE(signals().empty());
  EXPECT_EQ(events().size(), 1u);
  EXPECT_EQ(phase(slack), QuitPhase::AwaitingAck);
}

TEST_F(WatcherPasses,
       OneAcknowledgementQuitsEveryWarnedAppPolitelyAfter30SecondsAndKills10SecondsLater) {
  const pid_t quits = table_.add("Slack");
  const pid_t stubborn = table_.add("Mail.exe");
  table_.ignore_term(stubborn);
  set({"Slack", "Mail"}, {"Slack", "Mail"});
  pass();
  EXPECT_EQ(BLOCKING_WARNING_LAYERS.load(), 2u);
  EXPECT_EQ(scripts_with(kAddClass), 1);  // two layers, one entry into the warning mode

  // What "lets_go_acknowledge" does to the two values.
  USER_ACK_PENDING = true;
  BLOCKING_WARNING_LAYERS = 0;
  clock_.advance(500ms);
  pass();
  EXPECT_FALSE(USER_ACK_PENDING.load());
  EXPECT_EQ(phase(quits), QuitPhase::PreQuit);
  EXPECT_EQ(phase(stubborn), QuitPhase::PreQuit);
  EXPECT_EQ(log_.count("INFO", "app_watcher: user ack received for 'Slack'; entering PreQuit"), 1);

  clock_.advance(29999ms);
  pass();
  EXPECT_TRUE(control_.pids("terminate").empty());

  clock_.advance(1ms);  // 30 s after the pass that took the acknowledgement
  pass();
  auto terminated = control_.pids("terminate");
  std::sort(terminated.begin(), terminated.end());
  EXPECT_EQ(terminated, (std::vector<pid_t>{quits, stubborn}));
  EXPECT_EQ(phase(stubborn), QuitPhase::PostQuit);
  EXPECT_TRUE(log_.has("INFO", "app_watcher: PreQuit elapsed for pid=" + std::to_string(stubborn) +
                                   " name='Mail.exe'; sending polite quit"));

  pass();  // the first one has gone
  EXPECT_EQ(events().back(), hide(quits, "Slack", "resolved"));
  EXPECT_TRUE(
      log_.has("INFO", "app_watcher: pid=" + std::to_string(quits) + " name='Slack' is gone"));

  clock_.advance(9999ms);
  pass();
  const auto so_far = signals();
  EXPECT_EQ(std::count(so_far.begin(), so_far.end(), std::pair{stubborn, Signal::Kill}), 0);
  clock_.advance(1ms);
  pass();
  EXPECT_EQ(events().back(), hide(stubborn, "Mail", "force_killed"));
  EXPECT_TRUE(log_.has("INFO", "app_watcher: PostQuit grace elapsed for pid=" +
                                   std::to_string(stubborn) + " name='Mail'; SIGKILL"));
  EXPECT_TRUE(watcher_.tracked().empty());
  // The acknowledgement reset the count: the releases leave it at 0 and leave no mode again.
  EXPECT_EQ(BLOCKING_WARNING_LAYERS.load(), 0u);
  EXPECT_EQ(scripts_with(kRemoveClass), 0);
}

TEST_F(WatcherPasses, TheFirstOfTwoReleasesKeepsTheWarningModeAndTheSecondLeavesIt) {
  const pid_t a = table_.add("Slack");
  const pid_t b = table_.add("Discord");
  set({"Slack", "Discord"}, {"Slack", "Discord"});
  pass();
  ASSERT_EQ(BLOCKING_WARNING_LAYERS.load(), 2u);

  table_.remove(a);  // the user quit it before acknowledging
  pass();
  EXPECT_EQ(events().back(), hide(a, "Slack", "resolved"));
  EXPECT_EQ(BLOCKING_WARNING_LAYERS.load(), 1u);
  EXPECT_TRUE(in_warning_mode());
  EXPECT_EQ(scripts_with(kRemoveClass), 0);

  table_.remove(b);
  pass();
  EXPECT_EQ(events().back(), hide(b, "Discord", "resolved"));
  EXPECT_EQ(BLOCKING_WARNING_LAYERS.load(), 0u);
  EXPECT_FALSE(in_warning_mode());
  EXPECT_EQ(scripts_with(kRemoveClass), 1);
  EXPECT_TRUE(signals().empty());
}

TEST_F(WatcherPasses, AMidBlockSightingGetsSigtermAtOnceAndSigkillTenSecondsLaterWithoutEvents) {
  const pid_t ends = table_.add("Slack");
  const pid_t survives = table_.add("SLACK");
  table_.ignore_term(survives);
  const pid_t refuses = table_.add("slack.exe");
  table_.fail_next_signal(refuses, EPERM);
  set({"Slack"}, {});
  pass();
  EXPECT_EQ(signals(), (std::vector<std::pair<pid_t, Signal>>{{ends, Signal::Term},
                                                              {survives, Signal::Term},
                                                              {refuses, Signal::Term},
                                                              {refuses, Signal::Kill}}));
  EXPECT_TRUE(log_.has("INFO", "app_watcher: mid-block sighting pid=" + std::to_string(survives) +
                                   " name='SLACK'; SIGTERM (no warning)"));
  EXPECT_TRUE(log_.has(
      "INFO", "app_watcher: silent quit pid=" + std::to_string(survives) + " name='SLACK'"));
  EXPECT_EQ(phase(survives), QuitPhase::PostQuit);

  pass();
  EXPECT_TRUE(
      log_.has("INFO", "app_watcher: pid=" + std::to_string(ends) + " name='Slack' is gone"));
  clock_.advance(10s);
  pass();
  EXPECT_EQ(signals().back(), (std::pair{survives, Signal::Kill}));
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(BLOCKING_WARNING_LAYERS.load(), 0u);
}

TEST_F(WatcherPasses, AnUndeliveredSigkillIsRetriedEveryPass) {
  const pid_t pid = table_.add("Slack");
  table_.ignore_term(pid);
  set({"Slack"}, {});
  pass();
  clock_.advance(10s);
  table_.fail_next_signal(pid, EPERM);
  pass();
  EXPECT_TRUE(log_.has("WARN", "app_watcher: SIGKILL failed for pid=" + std::to_string(pid) +
                                   " name='Slack' — will retry"));
  EXPECT_EQ(phase(pid), QuitPhase::PostQuit);
  pass();
  EXPECT_EQ(signals().back(), (std::pair{pid, Signal::Kill}));
  EXPECT_TRUE(watcher_.tracked().empty());
}

// Between two passes the warned process ended and a new one of the same name got its pid.
TEST_F(WatcherPasses, APidGivenToANewProcessStartsAFreshRecord) {
  const pid_t pid = table_.add("Slack");
  set({"Slack"}, {"Slack"});
  pass();
  ASSERT_EQ(phase(pid), QuitPhase::AwaitingAck);

  table_.reuse(pid, "Slack");
  pass();
  EXPECT_EQ(events(),
            (std::vector<std::string>{show(pid, "Slack"), hide(pid, "Slack", "resolved")}));
  EXPECT_TRUE(
      log_.has("INFO", "app_watcher: pid=" + std::to_string(pid) + " name='Slack' is gone"));
  EXPECT_EQ(signals(), (std::vector<std::pair<pid_t, Signal>>{{pid, Signal::Term}}));
  EXPECT_EQ(phase(pid), QuitPhase::PostQuit);
  EXPECT_EQ(BLOCKING_WARNING_LAYERS.load(), 0u);
  EXPECT_TRUE(warned_processes().empty());
}

TEST_F(WatcherPasses, AnEmptiedSetReleasesWithResolvedAndSignalsNothing) {
  const pid_t warned = table_.add("Slack");
  const pid_t quitting = table_.add("Mail");
  table_.ignore_term(quitting);
  set({"Slack", "Mail"}, {"Slack"});
  pass();
  const auto signalled = signals().size();

  set({}, {});
  clock_.advance(20s);
  pass();
  EXPECT_EQ(events().back(), hide(warned, "Slack", "resolved"));
  EXPECT_EQ(signals().size(), signalled);
  EXPECT_TRUE(watcher_.tracked().empty());
  EXPECT_TRUE(table_.find(warned) && table_.find(quitting));
  EXPECT_FALSE(in_warning_mode());
  EXPECT_FALSE(
      log_.has("INFO", "app_watcher: pid=" + std::to_string(warned) + " name='Slack' is gone"));
}

TEST_F(WatcherPasses, ANameNoLongerBlockedIsDroppedAsGoneWithoutASignal) {
  const pid_t pid = table_.add("Slack");
  const pid_t mail = table_.add("Mail");
  set({"Slack"}, {"Slack"});
  pass();
  set({"Mail"}, {"Mail"});
  pass();
  EXPECT_EQ(events(), (std::vector<std::string>{show(pid, "Slack"), show(mail, "Mail"),
                                                hide(pid, "Slack", "resolved")}));
  EXPECT_TRUE(
      log_.has("INFO", "app_watcher: pid=" + std::to_string(pid) + " name='Slack' is gone"));
  EXPECT_TRUE(signals().empty());
}

TEST_F(WatcherPasses, NewlyAddedNamesCountForOnePassAndAddUpBetweenPasses) {
  set({"Slack"}, {"Slack"});
  pass();  // not running: the mark is used up
  set({"Slack", "Mail", "Zoom"}, {"Mail"});
  set({"Slack", "Mail", "Zoom"}, {"Zoom"});
  const pid_t slack = table_.add("Slack");
  const pid_t mail = table_.add("Mail");
  const pid_t zoom = table_.add("Zoom");
  pass();
  EXPECT_EQ(signals(), (std::vector<std::pair<pid_t, Signal>>{{slack, Signal::Term}}));
  EXPECT_EQ(phase(mail), QuitPhase::AwaitingAck);
  EXPECT_EQ(phase(zoom), QuitPhase::AwaitingAck);
}

TEST_F(WatcherPasses,
       AnAcknowledgementWithNothingWaitingIsTakenByTheNextRealPassAndChangesNothing) {
  USER_ACK_PENDING = true;
  pass();  // empty set: the flag stays
  EXPECT_TRUE(USER_ACK_PENDING.load());
  const pid_t pid = table_.add("Slack");
  set({"Slack"}, {"Slack"});
  pass();
  EXPECT_FALSE(USER_ACK_PENDING.load());
  clock_.advance(1h);
  pass();
  EXPECT_EQ(phase(pid), QuitPhase::AwaitingAck);
  EXPECT_TRUE(signals().empty());
}

TEST_F(WatcherPasses, ReleasingAllHidesEveryWarningAndSendsNoSigkill) {
  const pid_t warned = table_.add("Slack");
  const pid_t quitting = table_.add("Mail");
  table_.ignore_term(quitting);
  set({"Slack", "Mail"}, {"Slack"});
  pass();
  clock_.advance(30s);
  const auto signalled = signals().size();
  watcher_.release_all();
  settle();
  EXPECT_EQ(events().back(), hide(warned, "Slack", "resolved"));
  EXPECT_EQ(signals().size(), signalled);
  EXPECT_TRUE(warned_processes().empty());
}

// --- polite quit and bringing forward
// -------------------------------------------------------------

struct ControlCase {
  const char* name;
  bool class_missing;
  bool lookup_nil;
  bool answer;       // of terminate, or of activate
  const char* line;  // level and message; the pid stands for {}
};
void PrintTo(const ControlCase& c, std::ostream* os) {
  *os << c.name;
}

class PoliteQuit : public WatcherPasses, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(PoliteQuit, FallsBackToSigtermAfterItsWarnLine) {
  const auto& c = GetParam();
  const pid_t pid = table_.add("Slack");
  table_.ignore_term(pid);
  control_.set_class_missing(c.class_missing);
  control_.set_lookup_nil(c.lookup_nil);
  control_.set_terminate_answer(c.answer);
  request_graceful_quit(static_cast<std::uint32_t>(pid), "Slack", *table_.find(pid), activate_);
  const bool fell_back = c.line[0] != '\0';
  EXPECT_EQ(control_.pids("terminate").size(), c.class_missing || c.lookup_nil ? 0u : 1u);
  EXPECT_EQ(signals(), (std::vector<std::pair<pid_t, Signal>>{{pid, Signal::Term}}));
  if (fell_back) {
    std::string line = c.line;
    line.replace(line.find("{}"), 2, std::to_string(pid));
    EXPECT_TRUE(log_.has("WARN", line)) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PoliteQuit,
    ::testing::Values(ControlCase{"terminated", false, false, true, ""},
                      ControlCase{"class_missing", true, false, true,
                                  "app_watcher: NSRunningApplication class missing; falling back "
                                  "to SIGTERM for pid={} 'Slack'"},
                      ControlCase{"nil", false, true, true,
                                  "app_watcher: NSRunningApplication lookup returned nil for "
                                  "pid={} 'Slack'; falling back to SIGTERM"},
                      ControlCase{"refused", false, false, false,
                                  "app_watcher: -[NSRunningApplication terminate] returned NO for "
                                  "pid={} 'Slack'; falling back to SIGTERM"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WatcherPasses, BringingForwardIsBestEffortWithItsLogLines) {
  const pid_t pid = table_.add("Slack");
  const std::string p = std::to_string(pid);
  commands::browser_ext::activate_external_process_by_pid(0);
  EXPECT_TRUE(control_.calls().empty());

  commands::browser_ext::activate_external_process_by_pid(static_cast<std::uint32_t>(pid));
  EXPECT_EQ(control_.calls().back(), (FakeAppControl::CallRecord{"activate", pid, 3}));
  control_.set_activate_answer(false);
  commands::browser_ext::activate_external_process_by_pid(static_cast<std::uint32_t>(pid));
  EXPECT_TRUE(
      log_.has("DEBUG", "activate_external_process_by_pid: activateWithOptions(NO) pid=" + p));
  control_.set_lookup_nil(true);
  commands::browser_ext::activate_external_process_by_pid(static_cast<std::uint32_t>(pid));
  EXPECT_TRUE(log_.has("DEBUG", "activate_external_process_by_pid: no app for pid " + p));
  control_.set_class_missing(true);
  commands::browser_ext::activate_external_process_by_pid(static_cast<std::uint32_t>(pid));
  EXPECT_TRUE(
      log_.has("WARN", "activate_external_process_by_pid: NSRunningApplication class missing"));
  EXPECT_TRUE(signals().empty());
}

// --- the user's bring-forward round
// ----------------------------------------------------------------

TEST_F(WatcherPasses, TheRoundQuitsOnlyWarnedAppsThatStillRunUnderTheirName) {
  const pid_t a = table_.add("Slack");
  const pid_t b = table_.add("Mail");
  const pid_t renamed = table_.add("Zoom");
  const pid_t unwarned = table_.add("Notes");
  const pid_t foreign = table_.add("Slack", ::getuid() + 1);
  table_.ignore_term(a);
  table_.ignore_term(b);
  set({"Slack", "Mail", "Zoom"}, {"Slack", "Mail", "Zoom"});
  pass();
  table_.rename(renamed, "Terminal");
  control_.clear_calls();

  const auto started = std::chrono::steady_clock::now();
  user_request_activate_then_polite_quit_round(
      {0, static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b),
       static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(renamed),
       static_cast<std::uint32_t>(unwarned), static_cast<std::uint32_t>(foreign), 0},
      activate_);
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            400ms);  // three brought forward, 200 ms apart

  EXPECT_EQ(control_.pids("activate").size() >= 3, true);
  const auto activated = control_.pids("activate");
  EXPECT_EQ(std::vector<pid_t>(activated.begin(), activated.begin() + 3),
            (std::vector<pid_t>{b, a, renamed}));
  EXPECT_EQ(control_.pids("terminate"), (std::vector<pid_t>{b, a}));
  EXPECT_TRUE(log_.has("INFO", "app_watcher: batch focus then polite quit for 3 processes [" +
                                   std::to_string(b) + ", " + std::to_string(a) + ", " +
                                   std::to_string(renamed) + "]"));
  EXPECT_TRUE(log_.has(
      "INFO", "app_watcher: polite quit pid=" + std::to_string(a) + " name='Slack' (batch)"));
  for (pid_t skipped : {renamed, unwarned, foreign})
    EXPECT_TRUE(log_.has("DEBUG", "app_watcher: polite quit skipped — pid=" +
                                      std::to_string(skipped) + " is not a warned blocked app"))
        << skipped;
  for (const auto& [pid, signal] : signals()) EXPECT_TRUE(pid == a || pid == b) << pid;
  // Nothing of the watcher's own changed.
  EXPECT_EQ(phase(a), QuitPhase::AwaitingAck);
}

TEST_F(WatcherPasses, TheRoundDoesNothingWithoutWarnedAppsOrPids) {
  const pid_t pid = table_.add("Slack");
  user_request_activate_then_polite_quit_round({}, activate_);
  user_request_activate_then_polite_quit_round({0, 0}, activate_);
  EXPECT_TRUE(log_.lines().empty());
  user_request_activate_then_polite_quit_round({static_cast<std::uint32_t>(pid)},
                                               activate_);  // no watcher warned it
  EXPECT_TRUE(control_.calls().empty());
  EXPECT_TRUE(signals().empty());
}

// --- the thread
// ------------------------------------------------------------------------------------

TEST_F(WatcherPasses, StoppingTheThreadHidesOpenWarningsAndSendsNoSigkill) {
  const pid_t warned = table_.add("Slack");
  const pid_t quitting = table_.add("Mail");
  table_.ignore_term(quitting);
  Handle running = start(h_.app(), commands::app_blocking::warning_window(h_.app()));
  clock_.wait_first_sleep();  // the first pass ran with an empty set
  running.set_apps({"Slack", "Mail"}, {"Slack"});
  clock_.run_passes(1);
  clock_.advance(30s);
  running.stop();
  running.stop();  // a second stop finds no thread
  settle();
  EXPECT_EQ(events(),
            (std::vector<std::string>{show(warned, "Slack"), hide(warned, "Slack", "resolved")}));
  EXPECT_EQ(signals(), (std::vector<std::pair<pid_t, Signal>>{{quitting, Signal::Term}}));
}

TEST_F(WatcherPasses, NoNewlyAddedNameIsEverQuitWithoutItsWarning) {
  constexpr int kNames = 150;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) {
    names.push_back("App" + std::to_string(i));
    table_.add(names.back());
  }
  Handle running = start(h_.app(), commands::app_blocking::warning_window(h_.app()));
  clock_.run_free();
  std::vector<std::string> apps;
  for (const auto& name : names) {
    apps.push_back(name);
    running.set_apps(apps, {name});
    std::this_thread::sleep_for(100us);  // the changes land between and inside free-running passes
  }
  testing::eventually([&] { return warned_processes().size() >= names.size(); }, 10s, 1ms);
  running.stop();
  EXPECT_TRUE(signals().empty());
  settle();
  const auto seen = events();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const std::string& e) { return e.starts_with("show"); }),
            kNames);
}

}  // namespace
}  // namespace zorv::app_watcher
