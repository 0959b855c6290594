// The blocking-warning window modes of the main window on the headless shell, with scripted
// display layouts.
#include <gtest/gtest.h>

#include "commands/browser_ext.h"
#include "lib/main_window.h"
#include "platform/panel/panel.h"
#include "support/headless_app.h"
#include "support/log.h"
#include "support/temp_dir.h"

namespace zorv::commands::browser_ext {
namespace {

using namespace platform::shell;
using testing::HeadlessApp;
using testing::read_file;
using testing::TempDir;

void settle(HeadlessApp& h) {
  for (int i = 0; i < 3; ++i) h.backend().run_on_main([] {});
}

const std::string kAddClass =
    "try { document.documentElement.classList.add(\"app-blocking-warning-window-mode\"); "
    "document.body.classList.add(\"app-blocking-warning-window-mode\"); } catch (e) {}";
const std::string kRemoveClass =
    "try { document.documentElement.classList.remove(\"app-blocking-warning-window-mode\"); "
    "document.body.classList.remove(\"app-blocking-warning-window-mode\"); } catch (e) {}";

class WindowModes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::unique_ptr<log::Sink>> sinks;
    sinks.push_back(std::make_unique<log::FileSink>(dir_ / "test.log"));
    log::attach(std::move(sinks));
  }
  // The saved geometry is process-wide, and a suite's cases share one process.
  void TearDown() override {
    leave_blocking_warning_compact_window(h_.app());
    log::detach();
  }

  // The main window as start-up builds it, placed at `at` (physical pixels).
  void build_main(PhysicalPosition at) {
    ASSERT_TRUE(lib::build_main_window(h_.app(), "main window"));
    ASSERT_TRUE(h_.app().set_position("main", at));
  }
  HeadlessBackend::WindowRecord main() { return *h_.backend().window("main"); }
  std::string log_text() { return read_file(dir_ / "test.log"); }
  std::vector<std::string> aux_labels() {
    std::vector<std::string> labels;
    for (const auto& l : h_.backend().window_labels())
      if (l != "main") labels.push_back(l);
    return labels;
  }

  TempDir dir_;
  HeadlessApp h_;
};

// --- display layouts ----------------------------------------------------------------------------

struct AuxExpectation {
  std::string label;
  PhysicalPosition position;
  Size size;
};
struct LayoutCase {
  const char* name;
  std::vector<Monitor> monitors;
  size_t primary;
  PhysicalPosition main_at;
  PhysicalPosition shell_at;
  Size shell_size;
  std::vector<AuxExpectation> aux;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class DisplayLayouts : public WindowModes, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DisplayLayouts, TheShellCoversTheWindowsDisplayAndEveryOtherGetsACard) {
  const auto& c = GetParam();
  h_.backend().set_monitors(c.monitors, c.primary);
  build_main(c.main_at);
  enter_blocking_warning_compact_window(h_.app());

  auto m = main();
  EXPECT_EQ(m.position, c.shell_at);
  EXPECT_EQ(m.inner_size.width, c.shell_size.width);
  EXPECT_EQ(m.inner_size.height, c.shell_size.height);
  ASSERT_TRUE(m.min_inner_size && m.max_inner_size);
  EXPECT_EQ(m.min_inner_size->width, c.shell_size.width);
  EXPECT_EQ(m.max_inner_size->height, c.shell_size.height);
  EXPECT_EQ(m.scripts, std::vector<std::string>{kAddClass});

  std::vector<std::string> expected_labels;
  for (const auto& a : c.aux) expected_labels.push_back(a.label);
  EXPECT_EQ(aux_labels(), expected_labels);
  EXPECT_EQ(blocking_warning_aux_windows(), expected_labels);
  for (const auto& a : c.aux) {
    auto w = h_.backend().window(a.label);
    ASSERT_TRUE(w) << a.label;
    EXPECT_EQ(w->position, a.position) << a.label;
    EXPECT_EQ(w->inner_size.width, a.size.width) << a.label;
    EXPECT_EQ(w->inner_size.height, a.size.height) << a.label;
    EXPECT_EQ(w->params.url, std::optional<std::string>("about:blank"));
    EXPECT_EQ(w->title, "");
    EXPECT_FALSE(w->params.resizable);
    EXPECT_TRUE(w->always_on_top);
    EXPECT_TRUE(w->all_workspaces);
    EXPECT_EQ(w->params.initialization_scripts, std::vector<std::string>{aux_card_script()});
  }

  leave_blocking_warning_compact_window(h_.app());
  EXPECT_TRUE(aux_labels().empty());
  EXPECT_EQ(main().position, c.main_at);
}

const Monitor kLeft{"left", {0, 0}, {1920, 1080}, 1};
const Monitor kRetinaRight{"right", {1920, 0}, {2880, 1800}, 2};
const Monitor kBelow{"below", {0, 1080}, {1280, 1024}, 1};

INSTANTIATE_TEST_SUITE_P(
    Layouts, DisplayLayouts,
    ::testing::Values(LayoutCase{"MainOnTheSecondOfTwo",
                                 {kLeft, kRetinaRight},
                                 0,
                                 {2000, 100},
                                 {1920, 0},
                                 {1440, 900},
                                 {{"blocking-warning-aux-0", {0, 0}, {1920, 1080}}}},
                      LayoutCase{"MainOnTheFirstOfThree",
                                 {kLeft, kRetinaRight, kBelow},
                                 0,
                                 {100, 100},
                                 {0, 0},
                                 {1920, 1080},
                                 {{"blocking-warning-aux-1", {1920, 0}, {1440, 900}},
                                  {"blocking-warning-aux-2", {0, 1080}, {1280, 1024}}}},
                      LayoutCase{"MirroredDisplaysShareTheOrigin",
                                 {kLeft, Monitor{"mirror", {0, 0}, {1280, 720}, 1}},
                                 0,
                                 {100, 100},
                                 {0, 0},
                                 {1920, 1080},
                                 {}},
                      LayoutCase{"MainOffEveryDisplayUsesThePrimary",
                                 {kLeft, kRetinaRight},
                                 1,
                                 {-5000, -5000},
                                 {1920, 0},
                                 {1440, 900},
                                 {{"blocking-warning-aux-0", {0, 0}, {1920, 1080}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowModes, WithoutDisplayInformationTheShellFallsBackCentred) {
  build_main({100, 100});
  h_.backend().fail_monitor_queries(true);
  enter_blocking_warning_compact_window(h_.app());
  auto m = main();
  EXPECT_EQ(m.inner_size.width, 1440);
  EXPECT_EQ(m.inner_size.height, 900);
  EXPECT_EQ(m.min_inner_size->width, 1440);
  EXPECT_EQ(m.max_inner_size->height, 900);
  EXPECT_EQ(m.position, (PhysicalPosition{240, 90}));  // centred on the one display
  EXPECT_TRUE(aux_labels().empty());
}

TEST_F(WindowModes, UnreadableGeometrySkipsTheShell) {
  build_main({100, 100});
  h_.backend().fail_geometry_queries(true);
  enter_blocking_warning_compact_window(h_.app());
  auto m = main();
  EXPECT_EQ(m.inner_size.width, 1000);
  EXPECT_TRUE(m.scripts.empty());
  EXPECT_FALSE(m.max_inner_size);
  EXPECT_FALSE(blocking_warning_saved_geometry());
  EXPECT_NE(
      log_text().find(
          "[WARN] blocking warning: could not read window geometry — full-screen shell skipped"),
      std::string::npos);
}

// --- entry and leave ----------------------------------------------------------------------------

TEST_F(WindowModes, TwoEntriesAndOneLeaveReturnToTheFirstGeometry) {
  h_.backend().set_monitors({kLeft, kRetinaRight});
  build_main({2000, 100});
  ASSERT_TRUE(h_.app().set_inner_size("main", {800, 600}));
  enter_blocking_warning_compact_window(h_.app());
  auto saved = blocking_warning_saved_geometry();
  ASSERT_TRUE(saved);
  // Physical 1600 by 1200 on a display of scale 2.
  EXPECT_EQ(saved->width, 800);
  EXPECT_EQ(saved->height, 600);
  EXPECT_EQ(saved->x, 2000);
  EXPECT_EQ(saved->y, 100);

  // The shell is up: a second entry refreshes it and keeps the first geometry.
  h_.backend().user_move("main", {0, 0});
  settle(h_);
  enter_blocking_warning_compact_window(h_.app());
  EXPECT_EQ(blocking_warning_saved_geometry()->x, 2000);
  EXPECT_EQ(aux_labels(), std::vector<std::string>{"blocking-warning-aux-1"});
  EXPECT_EQ(main().inner_size.width, 1920);

  leave_blocking_warning_compact_window(h_.app());
  auto m = main();
  EXPECT_TRUE(aux_labels().empty());
  EXPECT_TRUE(blocking_warning_aux_windows().empty());
  EXPECT_FALSE(blocking_warning_saved_geometry());
  EXPECT_EQ(m.inner_size.width, 800);
  EXPECT_EQ(m.inner_size.height, 600);
  EXPECT_EQ(m.position, (PhysicalPosition{2000, 100}));
  EXPECT_EQ(m.min_inner_size->width, 600);
  EXPECT_EQ(m.min_inner_size->height, 500);
  EXPECT_FALSE(m.max_inner_size);
  EXPECT_EQ(m.scripts.back(), kRemoveClass);
}

TEST_F(WindowModes, LeaveWithoutEntryResetsTheLimitsAndLeavesTheWindowWhereItIs) {
  build_main({300, 200});
  ASSERT_TRUE(h_.app().set_max_inner_size("main", Size{700, 700}));
  leave_blocking_warning_compact_window(h_.app());
  auto m = main();
  EXPECT_FALSE(m.max_inner_size);
  EXPECT_EQ(m.min_inner_size->width, 600);
  EXPECT_EQ(m.min_inner_size->height, 500);
  EXPECT_EQ(m.scripts, std::vector<std::string>{kRemoveClass});
  EXPECT_EQ(m.position, (PhysicalPosition{300, 200}));
  EXPECT_EQ(m.inner_size.width, 1000);
}

TEST_F(WindowModes, WithoutTheMainWindowNothingHappens) {
  h_.open_window("other");
  set_blocking_warning_attention(h_.app(), true);
  enter_blocking_warning_compact_window(h_.app());
  show_blocking_warning_shell_without_stealing_focus(h_.app());
  leave_blocking_warning_compact_window(h_.app());
  settle(h_);
  EXPECT_EQ(h_.backend().window_labels(), std::vector<std::string>{"other"});
  EXPECT_FALSE(blocking_warning_saved_geometry());
  EXPECT_EQ(log_text(), "");
}

// --- attention, showing and resizing -------------------------------------------------------------

TEST_F(WindowModes, AttentionOnAndOffSetsAndRestoresThePanel) {
  build_main({0, 0});
  set_blocking_warning_attention(h_.app(), true);
  settle(h_);
  auto on = main();
  EXPECT_TRUE(on.always_on_top);
  EXPECT_TRUE(on.all_workspaces);
  EXPECT_EQ(on.native.style_mask, 0x808Fu);
  EXPECT_EQ(on.native.level, 4);
  EXPECT_EQ(on.native.collection_behavior, 0x151u);
  EXPECT_EQ(on.native.buttons_hidden, (std::array<bool, 3>{true, true, true}));

  set_blocking_warning_attention(h_.app(), false);
  settle(h_);
  auto off = main();
  EXPECT_FALSE(off.always_on_top);
  EXPECT_FALSE(off.all_workspaces);
  EXPECT_EQ(off.native.style_mask, 0x800Fu);
  EXPECT_EQ(off.native.level, 0);
  EXPECT_EQ(off.native.collection_behavior, 0u);
  EXPECT_EQ(off.native.buttons_hidden, (std::array<bool, 3>{false, false, false}));
}

TEST_F(WindowModes, AttentionWithoutAPanelOnlyWarns) {
  h_.backend().fail_native_windows(true);
  build_main({0, 0});
  set_blocking_warning_attention(h_.app(), true);
  settle(h_);
  EXPECT_TRUE(main().always_on_top);
  EXPECT_NE(log_text().find("[WARN] set_blocking_warning_attention: main panel missing: "),
            std::string::npos);
}

TEST_F(WindowModes, ShowingTheShellTakesNeitherFocusNorActivation) {
  build_main({0, 0});
  ASSERT_TRUE(h_.app().minimise("main"));
  ASSERT_TRUE(h_.app().hide("main"));
  std::thread([&] { show_blocking_warning_shell_without_stealing_focus(h_.app()); }).join();
  settle(h_);
  auto m = main();
  EXPECT_TRUE(m.visible);
  EXPECT_FALSE(m.minimised);
  EXPECT_FALSE(m.focused);
  EXPECT_EQ(m.inactive_shows, 1);
  EXPECT_EQ(h_.backend().activations(), 0);
}

struct ResizeCase {
  const char* name;
  std::string caller;
  double width, height;
  Size expected;
};
void PrintTo(const ResizeCase& c, std::ostream* os) {
  *os << c.name;
}

class Resize : public WindowModes, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(Resize, ClampsTheMainWindowAndIgnoresOthers) {
  const auto& c = GetParam();
  build_main({0, 0});
  h_.open_window("blocking-warning-aux-0");
  auto status = resize_blocking_warning_inner_size(h_.app(), c.caller, c.width, c.height);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(main().inner_size.width, c.expected.width);
  EXPECT_EQ(main().inner_size.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resize,
    ::testing::Values(ResizeCase{"TooWideTooLow", "main", 2000, 100, {960, 200}},
                      ResizeCase{"Within", "main", 500, 700, {500, 700}},
                      ResizeCase{"TooNarrowTooTall", "main", 100, 5000, {480, 1280}},
                      ResizeCase{"OtherWindow", "blocking-warning-aux-0", 2000, 100, {1000, 900}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowModes, ResizeAnswersTheShellsErrorWhenTheMainWindowIsGone) {
  auto status = resize_blocking_warning_inner_size(h_.app(), "main", 500, 500);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "no window labelled main");
}

// --- the card page
// ---------------------------------------------------------------------------------

// Undoes the script's string literal: the page must arrive exactly as written.
std::string unquote(std::string_view literal) {
  std::string out;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    char c = literal[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    char n = literal[++i];
    out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

TEST(AuxCard, TheScriptWritesTheWholeCardPageOnceTheBlankDocumentHasLoaded) {
  std::string script = aux_card_script();
  const std::string head =
      "document.addEventListener(\"DOMContentLoaded\", function () { document.open(); "
      "document.write(";
  const std::string tail = "); document.close(); });";
  ASSERT_EQ(script.rfind(head, 0), 0u);
  ASSERT_EQ(script.substr(script.size() - tail.size()), tail);
  std::string literal = script.substr(head.size(), script.size() - head.size() - tail.size());
  EXPECT_EQ(literal.find('\n'), std::string::npos);
  EXPECT_EQ(unquote(literal), aux_card_page());

  std::string_view page = aux_card_page();
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_NE(page.find("\xF0\x9F\x92\xAA"), std::string::npos);
  EXPECT_NE(page.find("<h1>Downtime is starting</h1>"), std::string::npos);
  EXPECT_NE(
      page.find(
          "<p>Use the main Zorv Block warning and click <strong>Let's go!</strong> to start your "
          "wrap-up time.</p>"),
      std::string::npos);
  EXPECT_NE(page.find("width: min(560px, calc(100vw - 96px))"), std::string::npos);
}

}  // namespace
}  // namespace zorv::commands::browser_ext
