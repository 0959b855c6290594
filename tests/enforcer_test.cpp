// The enforcer's tick on fakes: a clock of the test's own, a fake process table and a scripted
// scan.
#include "enforcer/enforcer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "commands/enforcement.h"
#include "fakes/fake_process_table.h"
#include "profile_scan/profile_scan.h"
#include "support/data_env.h"
#include "support/deep_plist.h"
#include "support/headless_app.h"
#include "support/profile_env.h"
#include "support/temp_dir.h"

namespace zorv::enforcer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using profile_scan::BrowserStatus;
using profile_scan::ProfileStatus;
using testing::FakeProcessTable;
using testing::LogCapture;
using testing::TempDir;
using testing::write_file;
using web_automation::PermissionState;
using web_automation::SupportedBrowser;
using Signal = platform::process_table::Signal;

// A block of one domain that never ends, enforcement on, Chrome, Brave and Safari on the extension.
std::string data_file(const std::string& settings_extra = "") {
  return R"({"blocklists":[{"id":"w","websites":["a.example"]}],)"
         R"("activeBlocks":[{"blocklistId":"w","endTime":99999999999999}],)"
         R"("settings":{"enforcementEnabled":true,"blockingMethods":)"
         R"({"chrome":"extension","brave":"extension","edge":"extension","safari":"extension"})" +
         settings_extra + "}}";
}

ProfileStatus profile(bool installed, std::optional<bool> enabled, std::optional<bool> priv = true,
                      std::optional<bool> all = std::nullopt, bool is_default = false,
                      std::string name = "Default") {
  return ProfileStatus{std::move(name), is_default, installed, enabled, priv, all, std::nullopt};
}
BrowserStatus browser(std::vector<ProfileStatus> profiles) {
  BrowserStatus status;
  status.present = status.installed = true;
  status.profiles = std::move(profiles);
  return status;
}
const BrowserStatus kGood = browser({profile(true, true)});
const BrowserStatus kDisabled = browser({profile(true, false)});
const BrowserStatus kPrivateOff = browser({profile(true, true, false)});

struct Event {
  std::string name;
  std::string payload;
};

class EnforcerTick : public ::testing::Test {
 protected:
  EnforcerTick() {
    write_file(path_, data_file());
    state_.seams.now = [this] { return now_; };
    state_.seams.sleep = [this](std::chrono::milliseconds d) {
      slept_.push_back(d);
      now_ += d;
      if (on_sleep_) on_sleep_();
    };
    state_.seams.processes = &table_;
    state_.seams.data_path = [this] { return path_; };
    state_.seams.scan = [this](const std::set<BrowserKey>& running) {
      scanned_ = running;
      if (on_scan_) on_scan_();
      return scan_;
    };
    state_.seams.remembered_permission =
        [this](SupportedBrowser b) -> std::optional<PermissionState> {
      if (auto it = remembered_.find(b); it != remembered_.end()) return it->second;
      return std::nullopt;
    };
    state_.seams.automation_denied = [this](SupportedBrowser b, std::optional<PermissionState> s) {
      asked_.emplace_back(b, s);
      if (on_automation_) on_automation_();
      return denied_.contains(b);
    };
    state_.seams.emit = [this](std::string_view name, const nlohmann::ordered_json& payload) {
      events_.push_back({std::string(name), payload.dump()});
    };
    state_.seams.reveal = [this] { ++reveals_; };
    state_.enabled = true;
  }

  void settings(const std::string& extra) { write_file(path_, data_file(extra)); }
  std::vector<Event> take() { return std::exchange(events_, {}); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& e : take()) out.push_back(e.name);
    return out;
  }
  void start_chrome_countdown(const BrowserStatus& status = kDisabled) {
    table_.add("Google Chrome");
    scan_.chrome = status;
    tick(state_);
    ASSERT_EQ(state_.timers.count(BrowserKey::Chrome), 1u);
    take();
    reveals_ = 0;
  }

  TempDir dir_;
  fs::path path_ = dir_ / "zorv-block-data.json";
  Instant now_ = Instant() + 1000s;
  std::vector<std::chrono::milliseconds> slept_;
  FakeProcessTable table_;
  profile_scan::ScanResult scan_;
  std::set<BrowserKey> scanned_;
  std::map<SupportedBrowser, PermissionState> remembered_;
  std::set<SupportedBrowser> denied_;
  std::vector<std::pair<SupportedBrowser, std::optional<PermissionState>>> asked_;
  std::function<void()> on_scan_, on_automation_, on_sleep_;
  std::vector<Event> events_;
  int reveals_ = 0;
  EnforcerState state_;
};

// Readable case names in the test list: the case's words with everything but letters and digits
// turned into underscores.
std::string case_name(std::string words, std::size_t index) {
  for (char& c : words)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return words.empty() ? "case" + std::to_string(index) : words + "_" + std::to_string(index);
}
template <typename Case, std::string Case::*Field>
std::string by_field(const ::testing::TestParamInfo<Case>& info) {
  return case_name(info.param.*Field, info.index);
}

struct GraceCase {
  std::string value;  // JSON text, empty: the key is missing
  std::uint64_t seconds;
};
void PrintTo(const GraceCase& c, std::ostream* os) {
  *os << c.value;
}
class GraceValue : public ::testing::TestWithParam<GraceCase> {};

TEST_P(GraceValue, IsClampedOrDefaulted) {
  TempDir dir;
  const fs::path path = dir / "data.json";
  const auto& c = GetParam();
  write_file(path,
             c.value.empty() ? data_file() : data_file(",\"extensionGraceSeconds\":" + c.value));
  EXPECT_EQ(grace_seconds(path), c.seconds);
}
INSTANTIATE_TEST_SUITE_P(Values, GraceValue,
                         ::testing::Values(GraceCase{"0", 5}, GraceCase{"3", 5}, GraceCase{"5", 5},
                                           GraceCase{"300", 300}, GraceCase{"301", 300},
                                           GraceCase{"100000", 300}, GraceCase{"-1", 60},
                                           GraceCase{"30.5", 60}, GraceCase{"\"45\"", 60},
                                           GraceCase{"", 60}, GraceCase{"null", 60}),
                         (by_field<GraceCase, &GraceCase::value>));

TEST(GraceValueFile, UnreadableOrBrokenFileGivesTheDefault) {
  TempDir dir;
  EXPECT_EQ(grace_seconds(dir / "missing.json"), 60u);
  write_file(dir / "broken.json", "{\"settings\":{\"extensionGraceSeconds\":10");
  EXPECT_EQ(grace_seconds(dir / "broken.json"), 60u);
}

TEST(EnforcerEvents, PayloadsKeepTheirKeyOrder) {
  EXPECT_EQ(
      to_json(GraceEvent{BrowserKey::Chrome, 42, 60, ExtensionIssue::Disabled}).dump(),
      R"({"browser":"Chrome","label":"Chrome","remaining_secs":42,"total_secs":60,"issue":"disabled"})");
  EXPECT_EQ(to_json(ResolvedEvent{BrowserKey::Safari}).dump(),
            R"({"browser":"Safari","label":"Safari"})");
  EXPECT_EQ(to_json(BrowserClosedEvent{BrowserKey::Edge, ExtensionIssue::WebsiteAccess}).dump(),
            R"({"browser":"Edge","label":"Edge","issue":"websiteaccess"})");
}

// The application's own road to the page must keep that order too.
TEST(EnforcerEvents, ReachThePageInRecordOrder) {
  testing::HeadlessApp h;
  h.open_window("main");
  const Seams seams = commands::enforcement::app_seams(h.app());
  seams.emit("enforcer://grace-update",
             to_json(GraceEvent{BrowserKey::Chrome, 42, 60, ExtensionIssue::Disabled}));
  seams.emit("enforcer://browser-closed",
             to_json(BrowserClosedEvent{BrowserKey::Brave, ExtensionIssue::Missing}));
  ASSERT_TRUE(h.backend().wait_for_events("main", 2, 10s));
  const auto events = h.backend().events("main");
  EXPECT_EQ(
      events[0].script,
      R"(window.__zorvEmit && window.__zorvEmit("enforcer://grace-update", )"
      R"({"browser":"Chrome","label":"Chrome","remaining_secs":42,"total_secs":60,"issue":"disabled"});)");
  EXPECT_EQ(events[1].script,
            R"(window.__zorvEmit && window.__zorvEmit("enforcer://browser-closed", )"
            R"({"browser":"Brave","label":"Brave","issue":"missing"});)");
}

struct NameCase {
  std::string name;
  std::optional<BrowserKey> key;
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}
class ProcessNames : public ::testing::TestWithParam<NameCase> {};
TEST_P(ProcessNames, MatchBySuffixIgnoringAsciiCase) {
  const auto& c = GetParam();
  for (BrowserKey key : kAllKeys) EXPECT_EQ(name_matches(c.name, key), c.key == key) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Names, ProcessNames,
                         ::testing::Values(NameCase{"SAFARI", BrowserKey::Safari},
                                           NameCase{"Firefox", BrowserKey::Firefox},
                                           NameCase{"Google Chrome", BrowserKey::Chrome},
                                           NameCase{"x Google Chrome", BrowserKey::Chrome},
                                           NameCase{"Google Chrome Helper", std::nullopt},
                                           NameCase{"Google Chrome Canary", std::nullopt},
                                           NameCase{"Fake Microsoft Edge", BrowserKey::Edge},
                                           NameCase{"\xff\xfeSafari", BrowserKey::Safari},
                                           NameCase{"brave browser", BrowserKey::Brave},
                                           NameCase{"sleep", std::nullopt}),
                         (by_field<NameCase, &NameCase::name>));

struct ComplianceCase {
  std::string what;
  BrowserStatus status;
  bool compliant;
  ExtensionIssue issue;  // when not compliant
};
void PrintTo(const ComplianceCase& c, std::ostream* os) {
  *os << c.what;
}
class Compliance : public ::testing::TestWithParam<ComplianceCase> {};
TEST_P(Compliance, VerdictAndIssue) {
  const auto& c = GetParam();
  EXPECT_EQ(is_compliant(c.status), c.compliant) << c.what;
  if (!c.compliant) {
    EXPECT_EQ(choose_issue(c.status), c.issue) << c.what;
  }
}
BrowserStatus with_error() {
  BrowserStatus status;
  status.error = "unreadable";
  return status;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Compliance,
    ::testing::Values(
        ComplianceCase{"good default", kGood, true, {}},
        ComplianceCase{
            "private unknown passes", browser({profile(true, true, std::nullopt)}), true, {}},
        ComplianceCase{"disabled", kDisabled, false, ExtensionIssue::Disabled},
        ComplianceCase{"enabled unknown", browser({profile(true, std::nullopt)}), false,
                       ExtensionIssue::Disabled},
        ComplianceCase{"private off", kPrivateOff, false, ExtensionIssue::Private},
        ComplianceCase{"not installed", browser({profile(false, std::nullopt)}), false,
                       ExtensionIssue::Missing},
        ComplianceCase{"no profiles", browser({}), false, ExtensionIssue::Missing},
        ComplianceCase{"read error, no profiles", with_error(), false, ExtensionIssue::Access},
        // The default profile decides while no profile knows its website access.
        ComplianceCase{"default decides",
                       browser({profile(false, false, true, std::nullopt, false, "Other"),
                                profile(true, true, true, std::nullopt, true)}),
                       true,
                       {}},
        ComplianceCase{"first profile without a default",
                       browser({profile(true, false), profile(true, true)}), false,
                       ExtensionIssue::Disabled},
        // One known "websiteAccessAll" anywhere makes every profile count.
        ComplianceCase{"known access on another profile",
                       browser({profile(true, true, true, std::nullopt, true),
                                profile(true, true, true, true, false, "Other")}),
                       false, ExtensionIssue::WebsiteAccess},
        ComplianceCase{"all profiles with access",
                       browser({profile(true, true, true, true), profile(true, true, true, true)}),
                       true,
                       {}},
        ComplianceCase{"access false", browser({profile(true, true, true, false, true)}), false,
                       ExtensionIssue::WebsiteAccess},
        ComplianceCase{
            "missing beats disabled",
            browser({profile(true, false, true, true), profile(false, false, true, true)}), false,
            ExtensionIssue::Missing}),
    (by_field<ComplianceCase, &ComplianceCase::what>));

TEST(ProfileDetails, ListFailingProfilesInScanOrder) {
  EXPECT_EQ(profile_details(browser(
                {profile(true, true), profile(true, false, std::nullopt, false, false, "P1"),
                 profile(false, std::nullopt, false, std::nullopt, false, "P2")})),
            "P1 installed=true enabled=Some(false) private=None websiteAll=false; "
            "P2 installed=false enabled=None private=Some(false)");
  EXPECT_EQ(profile_details(browser({})), "no compliant default profile");
  // A profile's name is the user's text: it cannot break the log line.
  EXPECT_EQ(profile_details(
                browser({profile(false, std::nullopt, true, std::nullopt, false, "Me\nWARN x")})),
            R"(Me\nWARN x installed=false enabled=None private=Some(true))");
}

TEST_F(EnforcerTick, FirstCountdownUpdatesAndRevealsThenCountsDown) {
  LogCapture log;
  settings(",\"extensionGraceSeconds\":30");
  table_.add("Google Chrome");
  table_.add("Google Chrome Helper");
  scan_.chrome = kDisabled;
  tick(state_);
  EXPECT_EQ(scanned_, std::set<BrowserKey>{BrowserKey::Chrome});
  auto events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, kGraceUpdate);
  EXPECT_EQ(
      events[0].payload,
      R"({"browser":"Chrome","label":"Chrome","remaining_secs":30,"total_secs":30,"issue":"disabled"})");
  EXPECT_EQ(reveals_, 1);
  EXPECT_TRUE(
      log.contains("enforcer: Chrome non-compliant: Default installed=true enabled=Some(false) "
                   "private=Some(true)"));

  now_ += 100ms;  // 29.9 s left reads 29
  tick(state_);
  events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(events[0].payload, ::testing::HasSubstr("\"remaining_secs\":29,"));
  EXPECT_EQ(reveals_, 1);
}

TEST_F(EnforcerTick, RemainingSecondsDropTheFractionAndNeverGoBelowZero) {
  start_chrome_countdown();
  now_ += 100ms;
  emit_update(state_, BrowserKey::Chrome);
  now_ += 70s;
  emit_update(state_, BrowserKey::Chrome);
  emit_update(state_, BrowserKey::Brave);  // no timer: nothing
  auto events = take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_THAT(events[0].payload, ::testing::HasSubstr("\"remaining_secs\":59,"));
  EXPECT_THAT(events[1].payload, ::testing::HasSubstr("\"remaining_secs\":0,"));
}

struct EndCase {
  std::string what;
  std::string file;
};
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.what;
}
class CountdownEnds : public EnforcerTick, public ::testing::WithParamInterface<EndCase> {};
TEST_P(CountdownEnds, WithOneResolvedEventEach) {
  start_chrome_countdown();
  write_file(path_, GetParam().file);
  tick(state_);
  auto events = take();
  ASSERT_EQ(events.size(), 1u) << GetParam().what;
  EXPECT_EQ(events[0].name, kGraceResolved);
  EXPECT_EQ(events[0].payload, R"({"browser":"Chrome","label":"Chrome"})");
  EXPECT_TRUE(state_.timers.empty());
  tick(state_);  // no countdown left: nothing more
  EXPECT_TRUE(take().empty());
}
const std::string kBlocked =
    R"({"blocklists":[{"id":"w","websites":["a.example"]}],"activeBlocks":[{"blocklistId":"w","endTime":99999999999999}],)";
INSTANTIATE_TEST_SUITE_P(
    Files, CountdownEnds,
    ::testing::Values(
        EndCase{"switch missing", kBlocked + R"("settings":{}})"},
        EndCase{"switch false", kBlocked + R"("settings":{"enforcementEnabled":false}})"},
        EndCase{"switch a string", kBlocked + R"("settings":{"enforcementEnabled":"true"}})"},
        EndCase{"unparsable file", "{"},
        EndCase{"apps only", R"({"blocklists":[{"id":"w","websites":[],"apps":["com.x.y"]}],)"
                             R"("activeBlocks":[{"blocklistId":"w","endTime":99999999999999}],)"
                             R"("settings":{"enforcementEnabled":true}})"}),
    (by_field<EndCase, &EndCase::what>));

TEST_F(EnforcerTick, CompliantBrowserResolvesItsCountdown) {
  start_chrome_countdown();
  scan_.chrome = kGood;
  tick(state_);
  EXPECT_THAT(names(), ::testing::ElementsAre(std::string(kGraceResolved)));
}

TEST_F(EnforcerTick, ReAlignMovesEarlierDeadlinesToTheNewOne) {
  start_chrome_countdown();
  now_ += 30s;
  table_.add("Brave Browser");
  scan_.brave = kPrivateOff;
  tick(state_);
  auto events = take();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(
      events[0].payload,
      R"({"browser":"Chrome","label":"Chrome","remaining_secs":30,"total_secs":60,"issue":"disabled"})");
  EXPECT_EQ(
      events[1].payload,
      R"({"browser":"Chrome","label":"Chrome","remaining_secs":60,"total_secs":60,"issue":"disabled"})");
  EXPECT_EQ(
      events[2].payload,
      R"({"browser":"Brave","label":"Brave","remaining_secs":60,"total_secs":60,"issue":"private"})");
  EXPECT_EQ(reveals_, 1);
}

TEST_F(EnforcerTick, IssueStaysAsItStartedUntilTheBrowserIsClosed) {
  LogCapture log;
  const pid_t chrome = table_.add("Google Chrome");
  const pid_t helper = table_.add("Google Chrome Helper");
  start_chrome_countdown();
  scan_.chrome = kPrivateOff;
  now_ += 10s;
  tick(state_);
  EXPECT_THAT(take().at(0).payload, ::testing::HasSubstr("\"issue\":\"disabled\""));
  table_.ignore_term(chrome);
  now_ += 60s;
  tick(state_);
  EXPECT_THAT(take().back().payload,
              ::testing::StrEq(R"({"browser":"Chrome","label":"Chrome","issue":"disabled"})"));
  EXPECT_EQ(reveals_, 1);
  EXPECT_TRUE(state_.timers.empty());
  // SIGTERM to both Chrome processes (the helper's name does not match), 10 s, then SIGKILL.
  auto signals = table_.signals();
  ASSERT_EQ(signals.size(), 3u);
  EXPECT_EQ(signals[2], std::make_pair(chrome, Signal::Kill));
  EXPECT_NE(table_.find(helper), std::nullopt);
  EXPECT_EQ(slept_.front(), 10s);
  EXPECT_TRUE(log.contains(fmt::format("enforcer: SIGKILL pid={} name='Google Chrome'", chrome)));
}

TEST_F(EnforcerTick, AProcessThatOutlivesSigkillIsNotReportedClosed) {
  LogCapture log;
  const pid_t chrome = table_.add("Google Chrome");
  start_chrome_countdown();
  table_.ignore_term(chrome);
  table_.ignore_kill(chrome);
  now_ += 61s;
  tick(state_);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(reveals_, 0);
  EXPECT_TRUE(log.contains("enforcer: Chrome still running after SIGKILL"));
  EXPECT_TRUE(state_.timers.empty());
  // Up to about a second for the killed process to leave the table.
  std::chrono::milliseconds waited{};
  for (std::size_t i = 1; i < slept_.size(); ++i) waited += slept_[i];
  EXPECT_GE(waited, 900ms);
  EXPECT_LE(waited, 1100ms);
  tick(state_);
  EXPECT_THAT(take().at(0).payload, ::testing::HasSubstr("\"remaining_secs\":60,"));
}

TEST_F(EnforcerTick, FailedSignalsAreLoggedAndABrowserWithNoProcessLeftIsClosed) {
  LogCapture log;
  const pid_t chrome = table_.add("Google Chrome");
  start_chrome_countdown();
  table_.fail_next_signal(chrome, EPERM);
  // The user quits during the 10-second wait.
  on_sleep_ = [&] { table_.remove(chrome); };
  now_ += 61s;
  tick(state_);
  EXPECT_TRUE(log.contains(
      fmt::format("enforcer: SIGTERM failed for pid={} name='Google Chrome'", chrome)));
  EXPECT_THAT(names(), ::testing::ElementsAre(std::string(kBrowserClosed)));
  EXPECT_EQ(reveals_, 1);
}

TEST_F(EnforcerTick, ABrowserTheUserQuitsLosesItsCountdownSilently) {
  const pid_t chrome = table_.add("Google Chrome");
  table_.add("Brave Browser");
  scan_.chrome = kDisabled;
  scan_.brave = kGood;
  tick(state_);
  take();
  table_.remove(chrome);
  now_ += 20s;
  tick(state_);  // Brave still runs: Chrome is just not running
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(state_.timers.empty());
  table_.add("Google Chrome");
  now_ += 5s;
  tick(state_);
  EXPECT_THAT(take().at(0).payload, ::testing::HasSubstr("\"remaining_secs\":60,"));
}

TEST_F(EnforcerTick, NoBrowserRunningDropsCountdownsWithoutEvents) {
  start_chrome_countdown();
  table_.clear();
  tick(state_);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(state_.timers.empty());
}

TEST_F(EnforcerTick, SafariNeedingFullDiskAccessIsNeverCounted) {
  table_.add("Safari");
  scan_.safari = browser({});
  scan_.safari.needsFdaAccess = true;
  tick(state_);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(state_.timers.empty());
  // A countdown already running ends as resolved once the access is missing.
  scan_.safari.needsFdaAccess = false;
  tick(state_);
  ASSERT_EQ(state_.timers.count(BrowserKey::Safari), 1u);
  take();
  scan_.safari.needsFdaAccess = true;
  tick(state_);
  EXPECT_THAT(names(), ::testing::ElementsAre(std::string(kGraceResolved)));
}

TEST_F(EnforcerTick, WebAutomationBrowsersAreJudgedByTheCheckAndFirefoxNever) {
  LogCapture log;
  write_file(
      path_,
      kBlocked +
          R"("settings":{"enforcementEnabled":true,"blockingMethods":{"firefox":"automation"}}})");
  table_.add("firefox");
  table_.add("Google Chrome");
  table_.add("Safari");
  scan_.firefox = kGood;
  remembered_[SupportedBrowser::Chrome] = PermissionState::Denied;
  denied_ = {SupportedBrowser::Safari};
  tick(state_);
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].first, SupportedBrowser::Chrome);
  EXPECT_EQ(asked_[0].second, PermissionState::Denied);
  EXPECT_EQ(asked_[1].first, SupportedBrowser::Safari);
  EXPECT_EQ(asked_[1].second, std::nullopt);
  auto events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(
      events[0].payload,
      R"({"browser":"Safari","label":"Safari","remaining_secs":60,"total_secs":60,"issue":"automation"})");
  EXPECT_TRUE(log.contains("enforcer: Safari non-compliant: Automation permission denied"));
  denied_.clear();
  tick(state_);
  EXPECT_THAT(names(), ::testing::ElementsAre(std::string(kGraceResolved)));
}

TEST_F(EnforcerTick, DisablingDropsCountdownsWithoutEvents) {
  start_chrome_countdown();
  EnforcerHandle handle(std::shared_ptr<EnforcerState>(&state_, [](EnforcerState*) {}));
  handle.set_enabled(false);
  EXPECT_TRUE(state_.timers.empty());
  handle.set_enabled(true);
  EXPECT_TRUE(state_.timers.empty());
  EXPECT_TRUE(take().empty());
}

TEST_F(EnforcerTick, APauseDuringATickStartsNoCountdownAndQuitsNothing) {
  EnforcerHandle handle(std::shared_ptr<EnforcerState>(&state_, [](EnforcerState*) {}));
  table_.add("Google Chrome");
  scan_.chrome = kDisabled;
  on_scan_ = [&] { handle.set_enabled(false); };
  tick(state_);
  EXPECT_TRUE(state_.timers.empty());
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(reveals_, 0);

  // An expired countdown and a pause between the check and the quit.
  on_scan_ = nullptr;
  handle.set_enabled(true);
  start_chrome_countdown();
  write_file(path_,
             kBlocked + R"("settings":{"enforcementEnabled":true}})");  // Chrome on automation
  denied_ = {SupportedBrowser::Chrome};
  on_automation_ = [&] { handle.set_enabled(false); };
  now_ += 61s;
  tick(state_);
  EXPECT_TRUE(table_.signals().empty());
  EXPECT_TRUE(take().empty());
}

TEST_F(EnforcerTick, OnlyTheUsersOwnProcessesAreCandidates) {
  // A table that hands out another user's process must still not get it signalled.
  class LeakyTable final : public platform::process_table::ProcessTable {
   public:
    std::vector<platform::process_table::Process> snapshot() const override {
      return {{4242, "Google Chrome", ::getuid() + 1}};
    }
    std::optional<platform::process_table::Process> find(pid_t) const override {
      return std::nullopt;
    }
    Status send(pid_t, Signal) override {
      ++sent;
      return ok_status();
    }
    int sent = 0;
  } leaky;
  state_.seams.processes = &leaky;
  scan_.chrome = kDisabled;
  tick(state_);
  EXPECT_TRUE(take().empty());
  state_.timers[BrowserKey::Chrome] = GraceTimer{now_, 60, ExtensionIssue::Disabled};
  EXPECT_TRUE(quit_browser(state_, BrowserKey::Chrome));
  EXPECT_EQ(leaky.sent, 0);
}

// The real scan behind the tick, with Safari running on the extension and its list nested past
// any real one: the profile cannot be read, so Safari is counted down, tick after tick.
class EnforcerTickOnDeepSafariList : public EnforcerTick,
                                     public ::testing::WithParamInterface<bool> {
 protected:
  testing::ProfileEnv home_;
};

TEST_P(EnforcerTickOnDeepSafariList, CountsSafariDownAndKeepsTicking) {
  home_.write_settings(true, R"({"safari":"extension"})");
  write_file(home_.safari_data() / "WebExtensions/Extensions.plist",
             GetParam() ? testing::deep_binary_plist(testing::kDeepBinaryLevels)
                        : testing::deep_xml_plist(testing::kDeepXmlLevels));
  state_.seams.scan = [this](const std::set<BrowserKey>& running) {
    return profile_scan::scan_filter(running, home_.data.app);
  };
  table_.add("Safari");
  for (int i = 0; i < 2; ++i) {
    tick(state_);
    now_ += 5s;
    auto events = take();
    ASSERT_EQ(events.size(), 1u) << i;
    EXPECT_EQ(events[0].name, kGraceUpdate);
    EXPECT_THAT(events[0].payload, ::testing::HasSubstr(R"("browser":"Safari")"));
  }
  EXPECT_EQ(state_.timers.count(BrowserKey::Safari), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lists, EnforcerTickOnDeepSafariList, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "binary" : "xml"; });

}  // namespace
}  // namespace zorv::enforcer
