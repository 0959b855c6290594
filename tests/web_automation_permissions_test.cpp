#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/enforcement.h"
#include "enforcer/enforcer.h"
#include "fakes/fake_apple_events.h"
#include "fakes/fake_process_table.h"
#include "fakes/manual_monotonic_clock.h"
#include "support/data_env.h"
#include "support/eventually.h"
#include "support/fake_tool.h"
#include "support/headless_app.h"
#include "web_automation/web_automation.h"

namespace zorv::web_automation {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using State = PermissionState;
using testing::DataEnv;
using testing::FakeAppleEvents;
using testing::FakeBrowsers;
using testing::LogCapture;

constexpr std::string_view kSettingsUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";

using ManualClock = testing::ManualMonotonicClock;

struct Recorded {
  std::string event;
  Json payload;
};

class Permissions : public ::testing::Test {
 protected:
  EventSink sink() {
    return [this](std::string_view event, const nlohmann::ordered_json& payload) {
      events.push_back({std::string(event), Json::parse(payload.dump())});
    };
  }
  Json chrome(const std::string& mode, bool running = true) {
    return {{"Google Chrome", {{"running", running}, {"mode", mode}, {"windows", {{"a"}}}}}};
  }

  DataEnv env;
  FakeBrowsers browsers{env.root()};
  FakeAppleEvents apple_events;
  ManualClock clock;
  WebAutomationHandle handle;
  std::vector<Recorded> events;
};

TEST_F(Permissions, FreshStateIsUnknownForAllFourInOrder) {
  const std::vector<PermissionInfo> want = {{SupportedBrowser::Safari, State::Unknown},
                                            {SupportedBrowser::Chrome, State::Unknown},
                                            {SupportedBrowser::Brave, State::Unknown},
                                            {SupportedBrowser::Edge, State::Unknown}};
  EXPECT_EQ(handle.permission_status(), want);
  EXPECT_EQ(to_json({SupportedBrowser::Edge, State::Denied}).dump(),
            R"({"browser":"Edge","label":"Edge","state":"denied"})");
}

// One step of a cache scenario: set_perm_inner (with its back-off) or record_permission.
struct Step {
  bool record;
  State state;
  std::uint64_t backoff = 0;
};
struct CacheCase {
  std::string name;
  std::vector<Step> steps;
  std::vector<std::string> events;  // "needed" / "resolved", in order
  State final_state;
  std::optional<std::chrono::seconds> retry_in;  // after the last step, from its moment
};
void PrintTo(const CacheCase& c, std::ostream* os) {
  *os << c.name;
}

class PermissionCache : public Permissions, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(PermissionCache, StoresAndTellsOnlyChanges) {
  LogCapture log;
  for (const auto& step : GetParam().steps) {
    clock.advance(1s);
    if (step.record)
      handle.record_permission(SupportedBrowser::Chrome, step.state);
    else
      set_perm_inner(sink(), handle, SupportedBrowser::Chrome, step.state, step.backoff);
  }
  std::vector<std::string> names;
  for (const auto& e : events) {
    names.push_back(e.event == "web-automation://permission-needed"     ? "needed"
                    : e.event == "web-automation://permission-resolved" ? "resolved"
                                                                        : e.event);
    EXPECT_EQ(e.payload["browser"], "Chrome");
    EXPECT_EQ(e.payload["label"], "Chrome");
    EXPECT_EQ(e.payload["state"], e.event.ends_with("needed") ? "denied" : "granted");
  }
  EXPECT_EQ(names, GetParam().events);
  auto entry = handle.entry(SupportedBrowser::Chrome);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->state, GetParam().final_state);
  if (GetParam().retry_in) {
    EXPECT_EQ(entry->retry_at, clock.now() + *GetParam().retry_in);
  }
  // One log line per event, with the label.
  size_t lines = 0;
  for (const auto& l : log.lines())
    if (l.find("web_automation: Chrome Automation permission ") != std::string::npos) ++lines;
  EXPECT_EQ(lines, events.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionCache,
    ::testing::Values(
        CacheCase{"granted_once_then_same",
                  {{false, State::Granted}, {false, State::Granted}},
                  {"resolved"},
                  State::Granted,
                  std::nullopt},
        CacheCase{"denied_twice_pushes_retry_each_time",
                  {{false, State::Denied, 5}, {false, State::Denied, 5}},
                  {"needed"},
                  State::Denied,
                  5s},
        CacheCase{"denied_then_granted",
                  {{false, State::Denied, 5}, {false, State::Granted}},
                  {"needed", "resolved"},
                  State::Granted,
                  std::nullopt},
        CacheCase{"recorded_granted_then_inner_granted",
                  {{true, State::Granted}, {false, State::Granted}},
                  {},
                  State::Granted,
                  std::nullopt},
        CacheCase{"recorded_denied_waits_30s", {{true, State::Denied}}, {}, State::Denied, 30s},
        CacheCase{"unknown_tells_nothing",
                  {{false, State::Granted}, {false, State::Unknown}},
                  {"resolved"},
                  State::Unknown,
                  std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(Permissions, EventsReachThePageThroughTheShell) {
  testing::HeadlessApp app;
  app.open_window("main");
  set_perm_inner(app_events(app.app()), handle, SupportedBrowser::Safari, State::Denied, 5);
  ASSERT_TRUE(app.backend().wait_for_events("main", 1, 5s));
  const auto got = app.backend().events("main");
  EXPECT_EQ(got[0].name, "web-automation://permission-needed");
  EXPECT_EQ(got[0].payload.dump(), R"({"browser":"Safari","label":"Safari","state":"denied"})");
}

struct ProbeCase {
  std::string name;
  Json browsers;
  State plain;      // probe_automation_access
  State launching;  // probe_automation_access_launching
};
void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

class Probes : public Permissions, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probes, MapOutcomes) {
  browsers.set(GetParam().browsers);
  EXPECT_EQ(probe_automation_access(SupportedBrowser::Chrome), GetParam().plain);
  browsers.set(GetParam().browsers);
  EXPECT_EQ(probe_automation_access_launching(SupportedBrowser::Chrome), GetParam().launching);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Probes,
    ::testing::Values(ProbeCase{"running_ok",
                                {{"Google Chrome", {{"running", true}, {"mode", "ok"}}}},
                                State::Granted,
                                State::Granted},
                      ProbeCase{"not_running_idle_launch_granted", Json::object(), State::Unknown,
                                State::Granted},
                      ProbeCase{"deny",
                                {{"Google Chrome", {{"running", true}, {"mode", "deny"}}}},
                                State::Denied,
                                State::Denied},
                      ProbeCase{"fail",
                                {{"Google Chrome", {{"running", true}, {"mode", "fail"}}}},
                                State::Unknown,
                                State::Unknown}),
    [](const auto& info) { return info.param.name; });

TEST_F(Permissions, NonLaunchingProbeNeverStartsTheBrowser) {
  EXPECT_EQ(probe_automation_access(SupportedBrowser::Safari), State::Unknown);
  EXPECT_FALSE(browsers.browsers().contains("Safari"));
  ASSERT_EQ(browsers.scripts().size(), 1u);
  EXPECT_EQ(browsers.scripts()[0],
            "if application \"Safari\" is running then\n"
            "  tell application \"Safari\" to count windows\n"
            "  return \"ok\"\n"
            "else\n"
            "  return \"idle\"\n"
            "end if");
}

struct ResolveCase {
  std::string name;
  Json browsers;
  std::optional<State> cached;
  bool use_probe;
  bool allow_launch;
  std::int32_t code;
  State want;
};
void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << c.name;
}

class Resolve : public Permissions, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(Resolve, JoinsProbeCacheAndSystemCheck) {
  browsers.set(GetParam().browsers);
  apple_events.set_code("com.google.Chrome", GetParam().code);
  EXPECT_EQ(resolve_permission_state_for_status(SupportedBrowser::Chrome, GetParam().cached,
                                                GetParam().use_probe, GetParam().allow_launch),
            GetParam().want);
}

const Json kRunningFail = {{"Google Chrome", {{"running", true}, {"mode", "fail"}}}};
const Json kRunningDeny = {{"Google Chrome", {{"running", true}, {"mode", "deny"}}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Resolve,
    ::testing::Values(ResolveCase{"probe_unknown_no_cache", kRunningFail, std::nullopt, true, false,
                                  0, State::Unknown},
                      ResolveCase{"probe_unknown_keeps_cache", kRunningFail, State::Denied, true,
                                  false, 0, State::Denied},
                      ResolveCase{"probe_denied", kRunningDeny, State::Granted, true, false, 0,
                                  State::Denied},
                      ResolveCase{"cached_granted_other_code", Json::object(), State::Granted,
                                  false, false, -1744, State::Granted},
                      ResolveCase{"cached_unknown_other_code", Json::object(), State::Unknown,
                                  false, false, -1744, State::Unknown},
                      ResolveCase{"system_check_granted", Json::object(), std::nullopt, false,
                                  false, 0, State::Granted},
                      ResolveCase{"system_check_denied", Json::object(), State::Granted, false,
                                  true, -1743, State::Denied},
                      ResolveCase{"launch_probe_answers", Json::object(), State::Denied, false,
                                  true, -1743, State::Granted}),
    [](const auto& info) { return info.param.name; });

TEST_F(Permissions, LaunchingProbeAtMostOncePerBrowserIn20Seconds) {
  // Chrome does not run and its launch fails, so each call ends at the system check.
  browsers.set({{"Google Chrome", {{"running", false}, {"mode", "fail"}}}});
  auto launches = [&] {
    size_t n = 0;
    for (const auto& s : browsers.scripts())
      if (s == "tell application \"Google Chrome\" to count windows") ++n;
    return n;
  };
  EXPECT_EQ(
      resolve_permission_state_for_status(SupportedBrowser::Chrome, State::Denied, false, true),
      State::Unknown);
  EXPECT_EQ(launches(), 1u);
  clock.advance(10s);
  (void)resolve_permission_state_for_status(SupportedBrowser::Chrome, State::Denied, false, true);
  EXPECT_EQ(launches(), 1u);
  clock.advance(9999ms);
  (void)resolve_permission_state_for_status(SupportedBrowser::Chrome, State::Denied, false, true);
  EXPECT_EQ(launches(), 1u);
  clock.advance(1ms);
  (void)resolve_permission_state_for_status(SupportedBrowser::Chrome, State::Denied, false, true);
  EXPECT_EQ(launches(), 2u);
  EXPECT_EQ(apple_events.asked().size(), 4u);
  // Another browser has its own throttle; its launch answers, so no system check follows.
  EXPECT_EQ(resolve_permission_state_for_status(SupportedBrowser::Edge, State::Denied, false, true),
            State::Granted);
  EXPECT_EQ(browsers.scripts().back(), "tell application \"Microsoft Edge\" to count windows");
  EXPECT_EQ(apple_events.asked().size(), 4u);
}

struct EnforcementCase {
  std::string name;
  Json browsers;
  std::optional<State> cached;
  bool use_probe;
  std::int32_t code;
  bool denied;
};
void PrintTo(const EnforcementCase& c, std::ostream* os) {
  *os << c.name;
}

class Enforcement : public Permissions, public ::testing::WithParamInterface<EnforcementCase> {};

TEST_P(Enforcement, AnswersPerProbeAndCode) {
  browsers.set(GetParam().browsers);
  apple_events.set_code("com.google.Chrome", GetParam().code);
  EXPECT_EQ(automation_denied_for_enforcement(SupportedBrowser::Chrome, GetParam().cached,
                                              GetParam().use_probe),
            GetParam().denied);
}

const Json kRunningOk = {{"Google Chrome", {{"running", true}, {"mode", "ok"}}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Enforcement,
    ::testing::Values(
        EnforcementCase{"probe_granted_beats_code", kRunningOk, State::Denied, true, -1743, false},
        EnforcementCase{"probe_denied", kRunningDeny, std::nullopt, true, 0, true},
        EnforcementCase{"probe_unknown_code_0", kRunningFail, State::Denied, true, 0, false},
        EnforcementCase{"probe_unknown_code_1743", kRunningFail, std::nullopt, true, -1743, true},
        EnforcementCase{"probe_unknown_other_cached_denied", kRunningFail, State::Denied, true,
                        -1744, true},
        EnforcementCase{"probe_unknown_other_cached_granted", kRunningFail, State::Granted, true,
                        -1744, false},
        EnforcementCase{"probe_unknown_other_no_cache", kRunningFail, std::nullopt, true, -1744,
                        false},
        EnforcementCase{"no_probe_code_1743", kRunningOk, State::Granted, false, -1743, true},
        EnforcementCase{"no_probe_other_cached_denied", kRunningOk, State::Denied, false, -1744,
                        false}),
    [](const auto& info) { return info.param.name; });

// The enforcer asks this check with the probe, and without web automation's state nothing is
// remembered.
TEST_F(Permissions, TheEnforcerAsksTheProbeThenTheSystem) {
  testing::HeadlessApp host;
  const auto seams = commands::enforcement::app_seams(host.app());
  EXPECT_EQ(seams.remembered_permission(SupportedBrowser::Chrome), std::nullopt);

  browsers.set(kRunningFail);
  apple_events.set_code("com.google.Chrome", -1743);
  EXPECT_TRUE(seams.automation_denied(SupportedBrowser::Chrome, std::nullopt));
  browsers.set(kRunningOk);
  EXPECT_FALSE(seams.automation_denied(SupportedBrowser::Chrome, State::Denied));
  browsers.set(kRunningDeny);
  apple_events.set_code("com.google.Chrome", 0);
  EXPECT_TRUE(seams.automation_denied(SupportedBrowser::Chrome, std::nullopt));
}

TEST_F(Permissions, LinuxSystemCheckCannotTell) {
  platform::apple_events::LinuxAppleEvents linux_backend;
  EXPECT_EQ(linux_backend.permission_code("com.apple.Safari"), -1744);
}

std::vector<std::vector<std::string>> wait_for_calls(const testing::FakeTool& tool, size_t n) {
  testing::eventually([&] { return tool.calls().size() >= n; }, 10s);
  return tool.calls();
}

TEST_F(Permissions, PromptAnswersAndAlwaysOpensTheSettings) {
  browsers.set({{"Safari", {{"running", true}, {"mode", "deny"}}}});
  auto refused = trigger_permission_prompt(SupportedBrowser::Safari);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Automation permission for Safari not granted");
  auto calls = wait_for_calls(browsers.open, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{std::string(kSettingsUrl)});

  browsers.set({{"Safari", {{"running", true}, {"mode", "ok"}}}});
  EXPECT_TRUE(trigger_permission_prompt(SupportedBrowser::Safari).ok());
  EXPECT_EQ(wait_for_calls(browsers.open, 2).size(), 2u);

  browsers.set({{"Safari", {{"running", true}, {"mode", "fail"}, {"stderr", " boom \n"}}}});
  auto failed = trigger_permission_prompt(SupportedBrowser::Safari);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "boom");
}

TEST_F(Permissions, SettingsOpenerReportsAMissingTool) {
  std::filesystem::remove(browsers.open.path());
  auto opened = open_automation_settings();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "open Automation settings: No such file or directory (os error 2)");
}

TEST(RunningBrowsers, MatchTheEndOfProcessNamesWithoutCase) {
  testing::FakeProcessTable table;
  table.add("Google Chrome Helper");
  table.add("Google Chrome");
  table.add("Google Chrome");
  table.add("SAFARI");
  table.add("Safari Web Content");
  table.add("x\xff Microsoft Edge");
  EXPECT_EQ(running_supported_browsers(),
            (std::vector<SupportedBrowser>{SupportedBrowser::Safari, SupportedBrowser::Chrome,
                                           SupportedBrowser::Edge}));
  table.clear();
  table.add("Safari Web Content");
  EXPECT_TRUE(running_supported_browsers().empty());
}

}  // namespace
}  // namespace zorv::web_automation
