#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "commands/web_automation.h"
#include "fakes/fake_apple_events.h"
#include "platform/process_table.h"
#include "support/data_env.h"
#include "support/fake_tool.h"
#include "support/headless_app.h"
#include "support/sleep_copies.h"
#include "web_automation/url_text.h"

namespace zorv::commands::web_automation {
namespace {

namespace fs = std::filesystem;
namespace wa = zorv::web_automation;
using Json = nlohmann::json;
using testing::DataEnv;
using testing::LogCapture;
using testing::write_file;

constexpr const char* kDeferLine =
    "tcc-probe: deferring web automation — EULA not accepted in data file";
constexpr const char* kPendingLine =
    "web_automation: starting paused (migration onboarding pending)";
constexpr const char* kEulaPausedLine = "web_automation: starting paused (EULA not accepted)";

size_t thread_count() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class Commands : public ::testing::Test {
 protected:
  // Only the test's own copies count as running browsers, whatever else runs on the machine.
  Commands() {
    platform::process_table::set_scope_for_tests(env.root());
    fs::create_directories(resources / "blocked");
    write_file(resources / "blocked/blocked.html", "<!doctype html>");
  }
  ~Commands() override { platform::process_table::set_scope_for_tests(std::nullopt); }
  platform::shell::AppConfig config() {
    auto c = testing::test_app_config();
    c.resource_dir = resources;
    return c;
  }
  void save_settings(Json settings) {
    write_file(env.per_user_file(), Json{{"blocklists", Json::array()},
                                         {"activeBlocks", Json::array()},
                                         {"schedules", Json::array()},
                                         {"settings", std::move(settings)}}
                                        .dump());
  }
  void accept_eula(Json more = Json::object()) {
    more["eulaAcceptedRevision"] = 1;
    save_settings(std::move(more));
  }
  void one_x_leftovers() { write_file(env.root() / "etc/hosts", "# Zorv Block Start\n"); }
  std::shared_ptr<WebAutomationState> state(testing::HeadlessApp& h) {
    h.app().manage_new<WebAutomationState>();
    return h.app().state<WebAutomationState>();
  }
  // The lines of this module and of the consent module, in order, without their prefixes.
  static std::vector<std::string> messages(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      const auto at = line.find("] ");
      if (line.find("web_automation") != std::string::npos ||
          line.find("cross_app_consent") != std::string::npos)
        out.push_back(line.substr(at + 2, line.find_last_not_of('\n') - at - 1));
    }
    return out;
  }

  DataEnv env;
  fs::path resources = env.root() / "resources";
  testing::FakeBrowsers fake{env.root()};
  testing::FakeAppleEvents apple_events;
};

struct GateCase {
  std::string name;
  bool pending;
  bool eula;
  std::vector<std::string> lines;
  bool enabled;
};
void PrintTo(const GateCase& c, std::ostream* os) {
  *os << c.name;
}

class AutoStartGates : public Commands, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AutoStartGates, LogAndEnableAsTheGatesSay) {
  if (GetParam().pending) one_x_leftovers();
  if (GetParam().eula) accept_eula();
  testing::HeadlessApp h(config());
  auto s = state(h);
  LogCapture log;
  auto_start(h.app());
  EXPECT_EQ(messages(log), GetParam().lines);
  ASSERT_TRUE(s->handle);
  EXPECT_EQ(s->handle->enabled(), GetParam().enabled);
  if (GetParam().pending && GetParam().eula) {
    web_automation_start(h.app(), *s);
    EXPECT_TRUE(s->handle->enabled());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoStartGates,
    ::testing::Values(GateCase{"pending_no_eula", true, false, {kDeferLine, kPendingLine}, false},
                      GateCase{"pending_eula", true, true, {kPendingLine}, false},
                      GateCase{"clear_eula", false, true, {}, true},
                      GateCase{
                          "clear_no_eula", false, false, {kDeferLine, kEulaPausedLine}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(Commands, NoResourceFolderStartsNothingUntilOneExists) {
  accept_eula();
  fs::remove_all(resources);
  testing::HeadlessApp h(config());
  auto s = state(h);
  const std::string unresolved =
      "web_automation: cannot resolve resource dir: no resource folder at " + resources.string();
  LogCapture log;
  auto_start(h.app());
  EXPECT_EQ(messages(log),
            (std::vector<std::string>{unresolved,
                                      "web_automation: skipping auto_start — no block page URL"}));
  EXPECT_FALSE(s->handle);
  LogCapture again;
  web_automation_start(h.app(), *s);
  EXPECT_EQ(messages(again), (std::vector<std::string>{
                                 unresolved, "web_automation: not starting — no block page URL"}));
  EXPECT_FALSE(s->handle);
  fs::create_directories(resources / "blocked");
  write_file(resources / "blocked/blocked.html", "<!doctype html>");
  web_automation_start(h.app(), *s);
  ASSERT_TRUE(s->handle);
  EXPECT_TRUE(s->handle->enabled());
}

TEST_F(Commands, MissingBlockPageIsLoggedAndItsAddressUsedAnyway) {
  fs::remove(resources / "blocked/blocked.html");
  testing::HeadlessApp h(config());
  LogCapture log;
  const auto url = resolve_block_page_url(h.app());
  const fs::path page = resources / "blocked" / "blocked.html";
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, wa::path_to_file_url(page));
  EXPECT_TRUE(log.contains("web_automation: bundled block page not found at " + page.string() +
                           " — redirects will 404"));
}

TEST_F(Commands, StartAfterTheAgreementVanishedDisablesTheSameLoop) {
  accept_eula();
  testing::HeadlessApp h(config());
  auto s = state(h);
  auto_start(h.app());
  const auto first = s->handle;
  ASSERT_TRUE(first->enabled());
  save_settings(Json::object());
  LogCapture log;
  web_automation_start(h.app(), *s);
  EXPECT_EQ(s->handle, first);
  EXPECT_FALSE(first->enabled());
  EXPECT_EQ(messages(log),
            (std::vector<std::string>{
                kDeferLine, "web_automation: web_automation_start ignored — EULA not accepted"}));
  web_automation_pause(*s);
  EXPECT_FALSE(first->enabled());
}

TEST_F(Commands, ConcurrentStartsStartOneLoop) {
  accept_eula();
  testing::HeadlessApp h(config());
  auto s = state(h);
  const size_t before = thread_count();
  std::thread a([&] { web_automation_start(h.app(), *s); });
  std::thread b([&] { web_automation_start(h.app(), *s); });
  a.join();
  b.join();
  EXPECT_EQ(thread_count(), before + 1);
  ASSERT_TRUE(s->handle);
  EXPECT_TRUE(s->handle->enabled());
}

TEST_F(Commands, PauseWithAnEmptySlotChangesNothing) {
  testing::HeadlessApp h(config());
  auto s = state(h);
  web_automation_pause(*s);
  EXPECT_FALSE(s->handle);
}

TEST_F(Commands, StatusSkipsExtensionBrowsersAndRecordsOnlyGranted) {
  testing::HeadlessApp h(config());
  auto s = state(h);
  save_settings({{"blockingMethods",
                  {{"safari", "extension"},
                   {"chrome", "extension"},
                   {"brave", "extension"},
                   {"edge", "extension"}}}});
  auto none = web_automation_permission_status(h.app(), *s, std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // Empty slot: every browser resolved without a cache, nothing stored.
  save_settings({{"blockingMethods", {{"safari", "extension"}}}});
  apple_events.set_code("com.google.Chrome", 0);
  apple_events.set_code("com.brave.Browser", -1743);
  auto list = web_automation_permission_status(h.app(), *s, false);
  ASSERT_TRUE(list.ok());
  const std::vector<wa::PermissionInfo> want = {
      {wa::SupportedBrowser::Chrome, wa::PermissionState::Granted},
      {wa::SupportedBrowser::Brave, wa::PermissionState::Denied},
      {wa::SupportedBrowser::Edge, wa::PermissionState::Unknown}};
  EXPECT_EQ(*list, want);
  EXPECT_FALSE(s->handle);

  accept_eula({{"blockingMethods", {{"safari", "extension"}}}});
  web_automation_start(h.app(), *s);
  ASSERT_TRUE(web_automation_permission_status(h.app(), *s, false).ok());
  EXPECT_EQ(s->handle->entry(wa::SupportedBrowser::Chrome)->state, wa::PermissionState::Granted);
  EXPECT_FALSE(s->handle->entry(wa::SupportedBrowser::Brave));
  EXPECT_FALSE(s->handle->entry(wa::SupportedBrowser::Edge));
}

TEST_F(Commands, StatusProbesRunningBrowsers) {
  testing::HeadlessApp h(config());
  auto s = state(h);
  testing::SleepCopies copies(env.root());
  copies.start("Applications/Safari.app/Contents/MacOS/Safari");
  fake.set({{"Safari", {{"running", true}, {"mode", "deny"}}}});
  auto list = web_automation_permission_status(h.app(), *s, false);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ((*list)[0],
            (wa::PermissionInfo{wa::SupportedBrowser::Safari, wa::PermissionState::Denied}));
  EXPECT_EQ(fake.scripts().size(), 1u);  // only the running browser is probed
}

TEST_F(Commands, RequestTakesTheFourNamesInAnyCase) {
  fake.set({{"Google Chrome", {{"running", true}, {"mode", "ok"}}}});
  EXPECT_TRUE(request_automation_permission("CHROME").ok());
  EXPECT_EQ(fake.scripts().back(), "tell application \"Google Chrome\" to count windows");
  for (const char* name : {"Google Chrome", "firefox", ""}) {
    auto r = request_automation_permission(name);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("unknown browser: ") + name);
  }
  EXPECT_EQ(fake.scripts().size(), 1u);
}

}  // namespace
}  // namespace zorv::commands::web_automation
