// The desktop application's setup step and window life on the headless shell.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/app_blocking.h"
#include "commands/browser_ext.h"
#include "commands/data.h"
#include "commands/enforcement.h"
#include "commands/web_automation.h"
#include "lib/main_window.h"
#include "lib/setup.h"
#include "lib/window_life.h"
#include "platform/panel/panel.h"
#include "platform/shell/login_item.h"
#include "support/eventually.h"
#include "support/headless_app.h"
#include "support/held_write.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/temp_dir.h"

namespace zorv::lib {
namespace {

using namespace platform::shell;
using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string launch_line() {
  return "tcc-probe: ===== Zorv Block launch (v" + std::string(identity::kPackageVersion) +
         ", profile=release) =====";
}

// Everything the loop was asked to do before this returns has been done.
void settle(HeadlessApp& h) {
  for (int i = 0; i < 3; ++i) h.backend().run_on_main([] {});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The message of a log line: what follows "[target][LEVEL] ", with the level kept in front.
std::vector<std::string> messages(const std::string& log) {
  std::vector<std::string> out;
  for (const auto& line : lines_of(log)) {
    // [date][time][target][LEVEL] message
    size_t level_end = line.find("] ", 0);
    size_t level_start = line.rfind('[', level_end);
    if (level_end == std::string::npos || level_start == std::string::npos) continue;
    size_t target_start = line.rfind('[', level_start - 2);
    out.push_back(line.substr(target_start, level_end - target_start + 1) + " " +
                  line.substr(level_end + 2));
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    // The guard's meeting place: the test's own, not the machine's shared temporary folder.
    setenv("XDG_RUNTIME_DIR", home_.path().c_str(), 1);
    for (const char* name : {"TMPDIR", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    log::detach();
    for (const auto& [name, value] : saved_env_)
      value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }

  std::filesystem::path log_file() const {
    return home_.path() / "Library/Logs/com.rarazivid/Zorv Block.log";
  }
  std::filesystem::path plist_file() const {
    return home_.path() / "Library/LaunchAgents/Zorv Block.plist";
  }
  std::string log_text() const {
    return std::filesystem::exists(log_file()) ? read_file(log_file()) : "";
  }

  void record(std::string step) {
    std::lock_guard lock(mutex_);
    trace_.push_back(std::move(step));
  }
  std::vector<std::string> trace() {
    std::lock_guard lock(mutex_);
    return trace_;
  }

  // Recorders in place of the services the setup step starts; the real ones belong to other
  // modules and are tested there.
  StartupServices recorders() {
    StartupServices s;
    s.enforcer_auto_start = [this](App& app) {
      record("enforcer auto_start");
      EXPECT_NE(app.state<commands::app_blocking::AppWatcherState>(), nullptr);
      EXPECT_NE(app.state<commands::enforcement::EnforcerState>(), nullptr);
      EXPECT_EQ(app.state<commands::web_automation::WebAutomationState>(), nullptr);
    };
    s.web_automation_auto_start = [this](App& app) {
      record("web_automation auto_start");
      EXPECT_NE(app.state<commands::web_automation::WebAutomationState>(), nullptr);
    };
    s.canonical_data_path = [this](App&) {
      record("canonical_data_path");
      return home_.path() / "data.json";
    };
    s.ensure_sync_loop = [this](const std::filesystem::path& path) {
      record("ensure_sync_loop " + path.filename().string());
    };
    s.sync_extension_mode_native_hosts = [this](const std::filesystem::path& path,
                                                bool force) -> Status {
      record("sync_extension_mode_native_hosts " + path.filename().string() +
             (force ? " forced" : ""));
      if (!extension_sync_error_.empty()) return make_error(extension_sync_error_);
      return ok_status();
    };
    s.has_accepted_eula = [this] {
      record("has_accepted_eula");
      return eula_;
    };
    s.sync_firefox_native_host = [this](bool force) -> Status {
      record(std::string("sync_firefox_native_host") + (force ? " forced" : ""));
      if (!firefox_sync_error_.empty()) return make_error(firefox_sync_error_);
      return ok_status();
    };
    return s;
  }

  std::unique_ptr<HeadlessApp> start(std::vector<std::string> args,
                                     std::function<void(HeadlessBackend&)> before = {}) {
    services_ = recorders();
    auto before_setup = std::move(before);
    // The setup step runs before the first run event, so the handle is known by then.
    auto app = std::make_shared<App*>(nullptr);
    return std::make_unique<HeadlessApp>(
        desktop_shell_config(),
        [this, args, before_setup, app](App& a) {
          *app = &a;
          if (before_setup) before_setup(static_cast<HeadlessBackend&>(a.backend()));
          return setup_app(a, args, services_);
        },
        [app](RunEvent& e) {
          if (*app) handle_run_event(**app, e);
        });
  }

  TempDir home_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_env_;
  StartupServices services_;
  bool eula_ = true;
  std::string extension_sync_error_;
  std::string firefox_sync_error_;
  std::mutex mutex_;
  std::vector<std::string> trace_;
};

// --- the setup step
// -------------------------------------------------------------------------------

TEST_F(Startup, RunsItsStepsInOrder) {
  services_ = recorders();
  // Each service sees the steps before it done and the ones after it not yet.
  auto enforcer = services_.enforcer_auto_start;
  StartupServices services = services_;
  services.enforcer_auto_start = [&, enforcer](App& app) {
    enforcer(app);
    EXPECT_TRUE(app.window_exists("main"));
    auto props = app.native_window("main");
    ASSERT_TRUE(props);
    EXPECT_EQ(props->class_name, "MainPanel");
    ASSERT_NE(app.app_menu(), nullptr);
    EXPECT_NE(app.app_menu()->find_submenu("Window")->find_by_id("window_zoom_in"), nullptr);
    EXPECT_TRUE(static_cast<HeadlessBackend&>(app.backend()).tray().has_value());
    EXPECT_FALSE(std::filesystem::exists(plist_file()));
  };
  auto firefox = services_.sync_firefox_native_host;
  services.sync_firefox_native_host = [&, firefox](bool force) {
    EXPECT_EQ(log_text().find("notification"), std::string::npos);
    return firefox(force);
  };
  HeadlessApp h(desktop_shell_config(),
                [&](App& app) { return setup_app(app, {{"zorv-block"}}, services); });
  settle(h);

  EXPECT_EQ(trace(), (std::vector<std::string>{
                         "enforcer auto_start",
                         "web_automation auto_start",
                         "canonical_data_path",
                         "ensure_sync_loop data.json",
                         "sync_extension_mode_native_hosts data.json",
                         "has_accepted_eula",
                         "sync_firefox_native_host",
                     }));
  auto exe = LoginItem::executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(
      messages(log_text()),
      (std::vector<std::string>{
          "[zorv_block_lib][INFO] " + launch_line(),
          "[zorv_block_lib][INFO] install_terminate_guard: added applicationShouldTerminate: (1)",
          "[zorv_block_lib][INFO] tcc-probe: about to check notification permission_state",
          "[zorv_block_lib][INFO] tcc-probe: notification permission_state: Ok(Granted)",
          "[zorv_block_lib][INFO] tcc-probe: about to call notification request_permission",
          "[zorv_block_lib][INFO] tcc-probe: notification request_permission -> Granted",
          "[zorv_block_lib][INFO] tcc-probe: about to call autolaunch().enable() (LaunchAgent "
          "plist write)",
          "[zorv_block_lib][INFO] tcc-probe: autolaunch().enable() returned ok; exe=Some(\"" +
              *exe + "\")",
      }));

  // The main window as built: its parameters, the panel, the white background.
  auto record = h.backend().window("main");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->params.entry_path, "/index.html");
  EXPECT_EQ(record->title, "");
  EXPECT_EQ(record->inner_size.width, 1000);
  EXPECT_EQ(record->inner_size.height, 900);
  EXPECT_EQ(record->min_inner_size->width, 600);
  EXPECT_EQ(record->min_inner_size->height, 500);
  EXPECT_TRUE(record->params.centred);
  EXPECT_TRUE(record->params.overlay_title_bar);
  EXPECT_TRUE(record->visible);
  EXPECT_EQ(record->native.class_name, "MainPanel");
  EXPECT_EQ(record->native.style_mask, 0x800Fu);
  ASSERT_TRUE(record->native.background);
  EXPECT_EQ(record->native.background->red + record->native.background->green +
                record->native.background->blue + record->native.background->alpha,
            4.0);
  ASSERT_TRUE(record->background);

  // The status-bar icon.
  auto tray = h.backend().tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->width, 22);
  EXPECT_EQ(tray->height, 22);
  EXPECT_EQ(tray->rgba.size(), 1936u);
  EXPECT_TRUE(tray->template_image);
  EXPECT_EQ(tray->tooltip, "Zorv Block");

  // The launch agent, rewritten on every launch.
  plist_t root = nullptr;
  std::string xml = read_file(plist_file());
  plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  ASSERT_NE(root, nullptr);
  char* label = nullptr;
  plist_get_string_val(plist_dict_get_item(root, "Label"), &label);
  EXPECT_STREQ(label, "Zorv Block");
  std::free(label);
  plist_t program = plist_dict_get_item(root, "ProgramArguments");
  ASSERT_EQ(plist_array_get_size(program), 2u);
  char* arg = nullptr;
  plist_get_string_val(plist_array_get_item(program, 1), &arg);
  EXPECT_STREQ(arg, "--autostart");
  std::free(arg);
  uint8_t run_at_load = 0;
  plist_get_bool_val(plist_dict_get_item(root, "RunAtLoad"), &run_at_load);
  EXPECT_TRUE(run_at_load);
  plist_free(root);
}

TEST_F(Startup, FirefoxManifestWaitsForTheAgreementAndSyncFailuresAreOnlyLogged) {
  eula_ = false;
  extension_sync_error_ = "cannot resolve current exe";
  auto h = start({"zorv-block"});
  settle(*h);
  EXPECT_FALSE(contains(trace(), "sync_firefox_native_host"));
  EXPECT_TRUE(contains(trace(), "sync_extension_mode_native_hosts data.json"));
  EXPECT_TRUE(contains(
      messages(log_text()),
      "[zorv_block_lib][WARN] native-host sync for extension-mode browsers failed: cannot resolve "
      "current exe"));
  EXPECT_TRUE(h->app().window_exists("main"));

  log::detach();
  h.reset();
  eula_ = true;
  firefox_sync_error_ = "disk full";
  trace_.clear();
  auto again = start({"zorv-block"});
  settle(*again);
  EXPECT_TRUE(contains(trace(), "sync_firefox_native_host"));
  EXPECT_TRUE(contains(messages(log_text()),
                       "[zorv_block_lib][WARN] native-host sync for firefox failed: disk full"));
}

TEST_F(Startup, LeftoversOfCrashedSavesBesideTheDataFileGoAtStart) {
  write_file(home_.path() / "data.json", "{}");
  for (const char* name :
       {".data.json.1700000000000000000.tmp", ".data.json.1700000000000000001.tmp"}) {
    write_file(home_.path() / name, "half a save");
    std::filesystem::last_write_time(home_.path() / name,
                                     std::filesystem::file_time_type::clock::now() - 1h);
  }
  auto h = start({"zorv-block"});
  settle(*h);
  EXPECT_FALSE(std::filesystem::exists(home_.path() / ".data.json.1700000000000000000.tmp"));
  EXPECT_FALSE(std::filesystem::exists(home_.path() / ".data.json.1700000000000000001.tmp"));
  EXPECT_EQ(read_file(home_.path() / "data.json"), "{}");
  EXPECT_TRUE(
      contains(messages(log_text()),
               "[zorv_block_lib][INFO] removed 2 leftover temporary file(s) of the data file"));
}

TEST_F(Startup, ASaveOfAnotherProcessOutlivesTheStart) {
  write_file(home_.path() / "data.json", "{}");
  const std::string saved = R"({"settings":{"onboardingComplete":true}})";
  testing::HeldWrite held(home_.path() / "data.json", saved);
  auto h = start({"zorv-block"});
  settle(*h);
  EXPECT_TRUE(std::filesystem::exists(held.temp()));
  EXPECT_TRUE(held.finish());
  EXPECT_EQ(read_file(home_.path() / "data.json"), saved);
}

struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  ActivationPolicy policy;
  bool hidden;
};
void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << c.name;
}

class LaunchArguments : public Startup, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchArguments, DecideThePolicyAndTheHiddenStart) {
  const auto& c = GetParam();
  auto h = start(c.args);
  settle(*h);
  EXPECT_EQ(h->backend().activation_policy(), c.policy);
  auto main = h->backend().window("main");
  ASSERT_TRUE(main) << "the window is built also when it starts hidden";
  EXPECT_EQ(main->visible, !c.hidden);
  EXPECT_TRUE(h->backend().tray().has_value());
  auto log = messages(log_text());
  EXPECT_EQ(contains(log, "[zorv_block_lib][INFO] startup: launched by autostart, window hidden"),
            c.hidden);
  if (c.hidden) {
    EXPECT_EQ(log.back(), "[zorv_block_lib][INFO] startup: launched by autostart, window hidden");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Args, LaunchArguments,
    ::testing::Values(
        LaunchCase{"None", {"zorv-block"}, ActivationPolicy::Regular, false},
        LaunchCase{"Autostart", {"zorv-block", "--autostart"}, ActivationPolicy::Accessory, true},
        LaunchCase{"AutostartAfterOthers",
                   {"zorv-block", "-psn_0", "--autostart"},
                   ActivationPolicy::Accessory,
                   true},
        LaunchCase{"AutostartAsProgramPath", {"--autostart"}, ActivationPolicy::Accessory, true},
        LaunchCase{"OtherCase", {"zorv-block", "--Autostart"}, ActivationPolicy::Regular, false},
        LaunchCase{
            "WithSuffix", {"zorv-block", "--autostart=1"}, ActivationPolicy::Regular, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct LogFileCase {
  const char* name;
  size_t existing;
  bool kept;
};
void PrintTo(const LogFileCase& c, std::ostream* os) {
  *os << c.name;
}

class LaunchLogFile : public Startup, public ::testing::WithParamInterface<LogFileCase> {};

TEST_P(LaunchLogFile, StartsAfreshAtTheCapBeforeTheLaunchLine) {
  const auto& c = GetParam();
  std::filesystem::create_directories(log_file().parent_path());
  write_file(log_file(), std::string(c.existing, 'x'));
  auto h = start({"zorv-block"});
  settle(*h);
  std::string text = log_text();
  auto lines = lines_of(text);
  ASSERT_FALSE(lines.empty());
  if (c.kept) {
    EXPECT_EQ(text.substr(0, c.existing), std::string(c.existing, 'x'));
    EXPECT_NE(lines[0].find("tcc-probe: ===== Zorv Block launch"),
              std::string::npos);  // appended to the x's
  } else {
    EXPECT_EQ(text.find('x' + std::string(9, 'x')), std::string::npos);
    EXPECT_NE(lines[0].find("][zorv_block_lib][INFO] " + launch_line()), std::string::npos);
    EXPECT_EQ(lines[0][0], '[');
  }
  EXPECT_LE(std::filesystem::file_size(log_file()), 40'000u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LaunchLogFile,
                         ::testing::Values(LogFileCase{"FullAtLaunch", 40'000, false},
                                           LogFileCase{"LaunchLineWouldPassTheCap", 39'990, false},
                                           LogFileCase{"RoomLeft", 1'000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, AFatalStepEndsTheSetupAndNothingAfterItRuns) {
  // A file where the log folder's parent should be: logging cannot be attached.
  write_file(home_.path() / "Library", "not a folder");
  auto h = start({"zorv-block"});
  auto result = h->join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("Failed to setup app: ", 0), 0u) << result.error();
  EXPECT_TRUE(trace().empty());
  EXPECT_TRUE(h->backend().window_labels().empty());
  EXPECT_FALSE(h->backend().tray().has_value());
}

TEST_F(Startup, AFailedPanelConversionLeavesAPlainWindow) {
  auto h =
      start({"zorv-block"}, [](HeadlessBackend& backend) { backend.fail_native_windows(true); });
  settle(*h);
  EXPECT_TRUE(h->app().window_exists("main"));
  EXPECT_FALSE(platform::panel::get_webview_panel(h->app(), "main"));
  auto log = messages(log_text());
  bool warned = std::any_of(log.begin(), log.end(), [](const std::string& m) {
    return m.rfind("[zorv_block_lib][WARN] main window: to_panel failed: ", 0) == 0;
  });
  EXPECT_TRUE(warned);
  EXPECT_EQ(trace().size(), 7u) << "start-up goes on";
}

// The view opens at the zoom the page will set from the data file, so the first layout is the last.
struct ZoomCase {
  const char* name;
  std::optional<std::string> file;  // the data file, none when there is none
  double zoom;
};
void PrintTo(const ZoomCase& c, std::ostream* os) {
  *os << c.name;
}

class OpeningZoom : public Startup, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(OpeningZoom, FollowsTheSavedZoomAsThePageAppliesIt) {
  const auto& c = GetParam();
  if (c.file) write_file(commands::data::canonical_data_path_static(), *c.file);
  auto h = start({"zorv-block"});
  settle(*h);
  auto main = h->backend().window("main");
  ASSERT_TRUE(main);
  EXPECT_DOUBLE_EQ(main->zoom, c.zoom);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpeningZoom,
    ::testing::Values(ZoomCase{"NoFile", std::nullopt, 1.2},
                      ZoomCase{"Saved", R"({"settings":{"uiZoom":1.4}})", 1.4},
                      ZoomCase{"AboveTheLargest", R"({"settings":{"uiZoom":2}})", 1.5},
                      ZoomCase{"BelowTheSmallest", R"({"settings":{"uiZoom":0.1}})", 0.8},
                      ZoomCase{"NotANumber", R"({"settings":{"uiZoom":"1.4"}})", 1.2},
                      ZoomCase{"NoSettings", R"({"blocklists":[]})", 1.2},
                      ZoomCase{"Unreadable", "{not json", 1.2}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu bar has the page's look from the start, before the page has loaded its data.
TEST_F(Startup, TheMenuBarOpensInTheSavedTheme) {
  write_file(commands::data::canonical_data_path_static(), R"({"settings":{"themeMode":"dark"}})");
  auto h = start({"zorv-block"});
  settle(*h);
  EXPECT_EQ(h->backend().theme(), Theme::Dark);
}

// --- menus
// ------------------------------------------------------------------------------------------

std::vector<std::string> item_texts(HeadlessApp& h, const std::shared_ptr<Menu>& menu) {
  std::vector<std::string> texts;
  h.backend().run_on_main([&] {
    for (const auto& item : menu->items())
      texts.push_back(item->kind == MenuItem::Kind::Separator ? "---" : item->text);
  });
  return texts;
}

TEST_F(Startup, MenusGainTheirItemsAndTheZoomItemIsRetitled) {
  auto h = start({"zorv-block"});
  settle(*h);
  auto menu = h->backend().menu();
  ASSERT_NE(menu, nullptr);
  auto help = menu->find_submenu("Help");
  auto window = menu->find_submenu("Window");
  ASSERT_TRUE(help && window);
  auto help_items = item_texts(*h, help);
  ASSERT_GE(help_items.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(help_items.end() - 4, help_items.end()),
            (std::vector<std::string>{"---", "Report an issue", "Contact us", "Who we are"}));
  EXPECT_EQ(item_texts(*h, window),
            (std::vector<std::string>{"Minimize", "Fill screen", "---", "Close Window", "Zoom In",
                                      "Zoom Out"}));
  EXPECT_EQ(window->find_by_id("window_zoom_in")->accelerator, "CmdOrCtrl+=");
  EXPECT_EQ(window->find_by_id("window_zoom_out")->accelerator, "CmdOrCtrl+-");
  EXPECT_EQ(help->find_by_id("help_report_issue")->accelerator, "");
}

TEST_F(Startup, TheReopenItemIsThereExactlyWhileTheWindowIsAway) {
  auto h = start({"zorv-block", "--autostart"});
  settle(*h);
  auto window = h->backend().menu()->find_submenu("Window");
  auto reopen_shown = [&] { return window->find_by_id("window_reopen_main") != nullptr; };
  // Hidden by the autostart: the next event of the window brings the item.
  h->backend().user_focus("main");
  settle(*h);
  EXPECT_TRUE(reopen_shown());
  EXPECT_EQ(item_texts(*h, window).back(), "Reopen Main Window");
  EXPECT_EQ(item_texts(*h, window).end()[-2], "---");

  h->backend().choose_menu_item("window_reopen_main");
  settle(*h);
  EXPECT_TRUE(h->backend().window("main")->visible);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Regular);
  EXPECT_FALSE(reopen_shown());
  EXPECT_EQ(item_texts(*h, window).back(), "Zoom Out");

  h->backend().user_minimise("main");
  settle(*h);
  EXPECT_TRUE(reopen_shown());
  h->backend().user_restore("main");
  settle(*h);
  EXPECT_FALSE(reopen_shown());
}

TEST_F(Startup, ReopenRebuildsAGoneWindowAsAPanel) {
  auto h = start({"zorv-block"});
  settle(*h);
  h->app().set_activation_policy(ActivationPolicy::Accessory);
  ASSERT_TRUE(h->app().destroy("main"));
  settle(*h);
  EXPECT_FALSE(h->app().window_exists("main"));

  h->backend().choose_menu_item("window_reopen_main");
  settle(*h);
  auto rebuilt = h->backend().window("main");
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->native.class_name, "MainPanel");
  EXPECT_EQ(rebuilt->min_inner_size->width, 600);
  EXPECT_TRUE(rebuilt->params.overlay_title_bar);
  EXPECT_TRUE(rebuilt->native.background.has_value());
  EXPECT_TRUE(rebuilt->visible);
  EXPECT_TRUE(rebuilt->focused);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Regular);
  EXPECT_EQ(platform::panel::panel_class_registrations(), 1);
  EXPECT_EQ(h->backend().menu()->find_submenu("Window")->find_by_id("window_reopen_main"), nullptr);

  // The rebuilt window has no close handler: closing it destroys it, and the shell's exit
  // request that follows is refused all the same.
  h->backend().user_close("main");
  settle(*h);
  EXPECT_FALSE(h->app().window_exists("main"));
}

TEST_F(Startup, MenuItemsSendTheirEventsOnlyWhileTheWindowExists) {
  auto h = start({"zorv-block"});
  settle(*h);
  const std::pair<const char*, const char*> items[] = {
      {"window_zoom_in", "menu-zoom-in"},
      {"window_zoom_out", "menu-zoom-out"},
      {"help_report_issue", "menu-help-report-issue"},
      {"help_contact_us", "menu-help-contact-us"},
      {"help_who_we_are", "menu-help-who-we-are"},
  };
  for (const auto& [id, event] : items) h->backend().choose_menu_item(id);
  h->backend().choose_menu_item("something_else");
  settle(*h);
  auto events = h->backend().events("main");
  ASSERT_EQ(events.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(events[i].name, items[i].second);
    EXPECT_TRUE(events[i].payload.is_null());
  }

  h->open_window("other");
  ASSERT_TRUE(h->app().destroy("main"));
  h->backend().choose_menu_item("window_zoom_in");
  settle(*h);
  EXPECT_TRUE(h->backend().events("other").empty());
}

// --- window life
// ------------------------------------------------------------------------------------

TEST_F(Startup, CloseHidesAndTheStatusBarIconBringsTheWindowBack) {
  auto h = start({"zorv-block"});
  settle(*h);
  h->backend().user_close("main");
  settle(*h);
  auto main = h->backend().window("main");
  ASSERT_TRUE(main) << "the close is cancelled";
  EXPECT_FALSE(main->visible);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Accessory);

  // Only a left click, on the way up, counts.
  using K = TrayEvent::Kind;
  using B = TrayEvent::Button;
  using S = TrayEvent::ButtonState;
  for (TrayEvent ignored :
       {TrayEvent{K::Click, B::Right, S::Up}, TrayEvent{K::Click, B::Left, S::Down},
        TrayEvent{K::Click, B::Middle, S::Up}, TrayEvent{K::DoubleClick, B::Left, S::Up},
        TrayEvent{K::Enter, B::Left, S::Up}, TrayEvent{K::Move, B::Left, S::Up}})
    h->backend().tray_event(ignored);
  settle(*h);
  EXPECT_FALSE(h->backend().window("main")->visible);
  EXPECT_EQ(h->backend().activations(), 0);

  h->backend().tray_event(TrayEvent{K::Click, B::Left, S::Up});
  settle(*h);
  main = h->backend().window("main");
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->focused);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Regular);
  EXPECT_EQ(h->backend().activations(), 1);
}

TEST_F(Startup, QuitIsAlwaysRefusedAndTheShellsExitRequestsToo) {
  auto h = start({"zorv-block"});
  settle(*h);
  h->backend().request_termination();
  settle(*h);
  EXPECT_EQ(h->backend().application_hides(), 1);
  EXPECT_FALSE(h->backend().window("main")->visible);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Accessory);
  EXPECT_TRUE(
      contains(messages(log_text()),
               "[zorv_block_lib][INFO] applicationShouldTerminate: cancelled (ALLOW_EXIT=false)"));

  h->backend().reopen();  // the Dock icon
  settle(*h);
  EXPECT_TRUE(h->backend().window("main")->visible);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Regular);

  // The shell's own exit request: refused, and nothing is hidden.
  h->app().request_exit();
  settle(*h);
  EXPECT_TRUE(h->backend().window("main")->visible);
  EXPECT_EQ(h->backend().application_hides(), 1);
  EXPECT_TRUE(h->app().window_exists("main"));
}

TEST_F(Startup, CommandsHideAndActivateTheWindow) {
  auto h = start({"zorv-block"});
  settle(*h);
  commands::browser_ext::hide_main_window(h->app(), "main");
  settle(*h);
  EXPECT_FALSE(h->backend().window("main")->visible);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Accessory);

  h->backend().user_minimise("main");
  settle(*h);
  // From a background thread, as the enforcer calls it: posted, not waited for.
  std::thread([&] { commands::browser_ext::activate_app(h->app(), "main"); }).join();
  settle(*h);
  auto main = h->backend().window("main");
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(main->minimised);
  EXPECT_TRUE(main->focused);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Regular);
  EXPECT_EQ(h->backend().activations(), 1);

  // Gone: the policy and the activation still happen.
  ASSERT_TRUE(h->app().destroy("main"));
  h->app().set_activation_policy(ActivationPolicy::Accessory);
  commands::browser_ext::reveal_app(h->app());
  settle(*h);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Regular);
  EXPECT_EQ(h->backend().activations(), 2);
  commands::browser_ext::hide_main_window(h->app(), "main");
  settle(*h);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Accessory);
}

TEST_F(Startup, ASecondLaunchShowsTheWindowWithoutTheDockIcon) {
  auto h = start({"zorv-block", "--autostart"});
  settle(*h);
  ASSERT_FALSE(h->backend().window("main")->visible);
  h->backend().run_on_main([&] {
    handle_second_instance(h->app(), {"zorv-block", "--whatever"}, "/tmp");
  });
  settle(*h);
  auto main = h->backend().window("main");
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->focused);
  EXPECT_EQ(h->backend().activation_policy(), ActivationPolicy::Accessory);
  EXPECT_EQ(h->backend().activations(), 0);
}

// The single-instance guard as run_with_backend sets it up, then the setup step.
App::SetupFn guarded_setup(std::vector<std::string> args, const StartupServices& services,
                           std::optional<Result<bool>>& guarded) {
  return [args, &services, &guarded](App& app) {
    guarded = app.ensure_single_instance(
        [](App& running, std::vector<std::string> second_args, std::string cwd) {
          handle_second_instance(running, second_args, cwd);
        },
        args);
    return setup_app(app, args, services);
  };
}

TEST_F(Startup, ASecondLaunchFindsTheFirstWhateverTheHomeFolderIsLong) {
  std::filesystem::path home = home_.path() / "h";
  home += std::string(120 - home.native().size(), 'x');
  ASSERT_EQ(home.native().size(), 120u);
  setenv("HOME", home.c_str(), 1);
  services_ = recorders();
  std::optional<Result<bool>> guarded;
  HeadlessApp first(desktop_shell_config(),
                    guarded_setup({"zorv-block", "--autostart"}, services_, guarded));
  settle(first);
  ASSERT_TRUE(guarded && *guarded) << (guarded ? guarded->error() : "not run");
  EXPECT_TRUE(**guarded);
  ASSERT_FALSE(first.backend().window("main")->visible);

  App second(std::make_unique<HeadlessBackend>(), desktop_shell_config());
  auto handed = second.ensure_single_instance([](App&, auto, auto) {}, {"zorv-block"});
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_FALSE(*handed);
  EXPECT_TRUE(testing::eventually([&] { return first.backend().window("main")->visible; }));
  const std::string log = read_file(home / "Library/Logs/com.rarazivid/Zorv Block.log");
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

TEST_F(Startup, AGuardThatCannotBeSetUpIsLoggedAsAnError) {
  // No private folder to meet in, and a file where the per-user folder belongs: the guard has no
  // place for its lock.
  const auto in_the_way = home_.path() / "Library/Application Support/com.rarazivid";
  write_file(in_the_way, "in the way");
  for (const char* place : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"})
    setenv(place, in_the_way.c_str(), 1);
  services_ = recorders();
  std::optional<Result<bool>> guarded;
  HeadlessApp h(desktop_shell_config(), guarded_setup({"zorv-block"}, services_, guarded));
  settle(h);
  ASSERT_TRUE(guarded);
  ASSERT_FALSE(*guarded);
  EXPECT_TRUE(
      contains(messages(log_text()), "[zorv_block_lib][ERROR] " + guarded->error() +
                                         "; this launch runs without the single-instance guard"))
      << log_text();
  EXPECT_TRUE(h.app().window_exists("main"));
}

TEST_F(Startup, TheGuardReportsWhetherItReplacedAnEarlierHandler) {
  HeadlessApp h;
  TempDir dir;
  std::vector<std::unique_ptr<log::Sink>> sinks;
  sinks.push_back(std::make_unique<log::FileSink>(dir / "x.log"));
  log::attach(std::move(sinks));
  h.app().set_termination_handler([] { return true; });
  install_terminate_guard(h.app());
  EXPECT_NE(read_file(dir / "x.log")
                .find("install_terminate_guard: replaced applicationShouldTerminate:"),
            std::string::npos);
  h.open_window("main");
  h.backend().request_termination();
  settle(h);
  EXPECT_TRUE(h.app().window_exists("main"));
}

}  // namespace
}  // namespace zorv::lib
