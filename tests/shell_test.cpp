#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "platform/shell/login_item.h"
#include "platform/shell/single_instance.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace zorv::platform::shell {
namespace {

using namespace std::chrono_literals;
using zorv::testing::HeadlessApp;
using zorv::testing::TempDir;

CallResult await(std::future<CallResult> future) {
  if (future.wait_for(5s) != std::future_status::ready) return make_error("no reply within 5 s");
  return future.get();
}

// --- the application's own commands ------------------------------------------------------------

struct CommandCase {
  const char* name;
  CommandHandler handler;
  std::string command;
  bool ok;
  Json value;         // when ok
  std::string error;  // when not
};
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandReplies : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandReplies, EveryCallGetsExactlyOneReply) {
  const auto& c = GetParam();
  HeadlessApp h;
  h.open_window("main");
  h.app().set_command_handler(c.handler);
  auto result = await(h.backend().invoke("main", c.command, Json{{"x", 1}}));
  ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? result.value().dump() : result.error());
  if (c.ok)
    EXPECT_EQ(result.value(), c.value);
  else
    EXPECT_EQ(result.error(), c.error);
  std::this_thread::sleep_for(100ms);  // a late second answer would land by now
  EXPECT_EQ(h.backend().replies().size(), 1u);
}

CommandHandler answers_with_args = [](Call& call) {
  call.reply.resolve(call.args);
  return true;
};

INSTANTIATE_TEST_SUITE_P(
    Shell, CommandReplies,
    ::testing::Values(CommandCase{"Synchronous", answers_with_args, "load_data", true,
                                  Json{{"x", 1}}, ""},
                      CommandCase{"FromAWorker",
                                  [](Call& call) {
                                    std::thread([reply = call.reply] {
                                      // The answer comes after the call returned.
                                      std::this_thread::sleep_for(20ms);
                                      reply.resolve("late");
                                    }).detach();
                                    return true;
                                  },
                                  "scan_browser_profiles", true, "late", ""},
                      CommandCase{"AnsweredTwice",
                                  [](Call& call) {
                                    call.reply.resolve(1);
                                    call.reply.reject("second");
                                    std::thread([reply = call.reply] { reply.resolve(3); }).join();
                                    return true;
                                  },
                                  "x", true, 1, ""},
                      CommandCase{"NeverAnswered", [](Call&) { return true; }, "x", false, nullptr,
                                  "the command ended without a reply"},
                      CommandCase{"Declined", [](Call&) { return false; }, "Load_data", false,
                                  nullptr, "Command Load_data not found"},
                      CommandCase{"NoHandler", nullptr, "load_data", false, nullptr,
                                  "Command load_data not found"},
                      CommandCase{"Throws", [](Call&) -> bool { throw std::runtime_error("boom"); },
                                  "x", false, nullptr, "boom"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellCommands, CarryTheCallingWindowAndNeverSeePluginCommands) {
  HeadlessApp h;
  h.open_window("main");
  h.open_window("warning-1");
  std::vector<std::string> seen;
  h.app().set_command_handler([&](Call& call) {
    seen.push_back(call.command + "@" + call.window_label);
    call.reply.resolve(nullptr);
    return true;
  });
  // The application's commands work from any window; plugin commands are the shell's.
  EXPECT_TRUE(await(h.backend().invoke("warning-1", "lets_go_acknowledge")).ok());
  EXPECT_FALSE(await(h.backend().invoke("main", "plugin:nothing|here")).ok());
  EXPECT_EQ(seen, std::vector<std::string>{"lets_go_acknowledge@warning-1"});
}

// Arrays nested `levels` deep, built without recursion.
Json nested_arrays(int levels) {
  Json value = Json::array();
  for (int i = 1; i < levels; ++i) value = Json::array({std::move(value)});
  return value;
}

TEST(ShellCommands, ArgumentsPastTheNestingLimitAreRefusedBeforeAnyHandler) {
  HeadlessApp h;
  h.open_window("main");
  int handled = 0;
  h.app().set_command_handler([&](Call& call) {
    ++handled;
    call.reply.resolve(nullptr);
    return true;
  });
  for (int levels : {128, 5'000, 100'000}) {
    Json args = {{"ok", 1}};
    args["blocks"] = nested_arrays(levels);
    EXPECT_EQ(await(h.backend().invoke("main", "set_blocks_via_helper", std::move(args))).error(),
              "invalid args `blocks` for command `set_blocks_via_helper`: recursion limit exceeded")
        << levels;
    // Arguments that are no object: their members keep to the limit.
    EXPECT_EQ(await(h.backend().invoke("main", "plugin:x|y", nested_arrays(levels + 1))).error(),
              "recursion limit exceeded")
        << levels;
  }
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(h.backend().replies().size(), 6u);
  // The limit itself passes, and the shell still answers.
  Json args;
  args["blocks"] = nested_arrays(127);
  EXPECT_TRUE(await(h.backend().invoke("main", "set_blocks_via_helper", std::move(args))).ok());
  EXPECT_EQ(handled, 1);
}

TEST(ShellCommands, RepliesKeepTheirMembersInOrder) {
  HeadlessApp h;
  h.open_window("main");
  h.app().set_command_handler([](Call& call) {
    Json value = Json::object();
    value["zeta"] = 1;
    value["alpha"] = {{"y", 2}, {"b", 3}};
    call.reply.resolve(std::move(value));
    return true;
  });
  EXPECT_EQ(await(h.backend().invoke("main", "x")).value().dump(),
            R"({"zeta":1,"alpha":{"y":2,"b":3}})");
}

// --- plugin commands: the permission list first, then the plugin's own scope --------------------

struct PluginCase {
  const char* name;
  std::string window;
  std::string command;
  Json args;
  bool ok;
  std::string error_part;  // the failure's text contains it
};
void PrintTo(const PluginCase& c, std::ostream* os) {
  *os << c.name;
}

class PluginCommands : public ::testing::TestWithParam<PluginCase> {};

TEST_P(PluginCommands, AreCheckedBeforeTheyRun) {
  const auto& c = GetParam();
  HeadlessApp h;
  h.open_window("main");
  h.open_window("warning-1");
  auto result = await(h.backend().invoke(c.window, c.command, c.args));
  ASSERT_EQ(result.ok(), c.ok) << (result.ok() ? result.value().dump() : result.error());
  if (!c.ok) {
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
    EXPECT_TRUE(h.backend().opened_urls().empty());
    EXPECT_TRUE(h.backend().message_dialogs().empty());
    EXPECT_TRUE(h.backend().file_dialogs().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, PluginCommands,
    ::testing::Values(
        PluginCase{"OutsideTheList", "main", "plugin:window|set_effects", {}, false, "not allowed"},
        PluginCase{"LoginItemPlugin", "main", "plugin:autostart|enable", {}, false, "not allowed"},
        PluginCase{"OtherWindow",
                   "warning-1",
                   "plugin:opener|open_url",
                   {{"url", "https://example.org/"}},
                   false,
                   "not allowed"},
        PluginCase{"OtherWindowDialog",
                   "warning-1",
                   "plugin:dialog|message",
                   {{"message", "hi"}},
                   false,
                   "not allowed"},
        PluginCase{"Https",
                   "main",
                   "plugin:opener|open_url",
                   {{"url", "https://example.org/a?b=c"}},
                   true,
                   ""},
        PluginCase{
            "Http", "main", "plugin:opener|open_url", {{"url", "http://example.org/"}}, true, ""},
        PluginCase{"Mailto",
                   "main",
                   "plugin:opener|open_url",
                   {{"url", "mailto:team@example.org"}},
                   true,
                   ""},
        PluginCase{"Tel", "main", "plugin:opener|open_url", {{"url", "tel:+4512345678"}}, true, ""},
        PluginCase{"CommandScope",
                   "main",
                   "plugin:opener|open_url",
                   {{"url", "ms-settings:appsfeatures"}},
                   true,
                   ""},
        PluginCase{"FileUrl",
                   "main",
                   "plugin:opener|open_url",
                   {{"url", "file:///etc/passwd"}},
                   false,
                   "not allowed"},
        PluginCase{"ScriptUrl",
                   "main",
                   "plugin:opener|open_url",
                   {{"url", "javascript:alert(1)"}},
                   false,
                   "not allowed"},
        PluginCase{"NoUrl", "main", "plugin:opener|open_url", Json::object(), false, "not allowed"},
        PluginCase{"ShellExecuteRunsNothing",
                   "main",
                   "plugin:shell|execute",
                   {{"program", "sh"}, {"args", {"-c", "touch /tmp/x"}}},
                   false,
                   "not allowed"},
        PluginCase{"AllowedButNotUsedByThePage",
                   "main",
                   "plugin:shell|open",
                   {{"path", "https://x/"}},
                   false,
                   "Command plugin:shell|open not found"},
        PluginCase{"Listen",
                   "main",
                   "plugin:event|listen",
                   {{"event", "menu-zoom-in"}, {"handler", 3}},
                   true,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellPlugins, OpenerAndZoomReachTheBackend) {
  HeadlessApp h;
  h.open_window("main");
  ASSERT_TRUE(
      await(h.backend().invoke("main", "plugin:opener|open_url", {{"url", "https://example.org/"}}))
          .ok());
  ASSERT_TRUE(await(h.backend().invoke("main", "plugin:webview|set_webview_zoom",
                                       {{"label", "main"}, {"value", 1.3}}))
                  .ok());
  EXPECT_FALSE(
      await(h.backend().invoke("main", "plugin:webview|set_webview_zoom", {{"value", "1.3"}}))
          .ok());
  EXPECT_EQ(h.backend().opened_urls(), std::vector<std::string>{"https://example.org/"});
  EXPECT_DOUBLE_EQ(h.backend().window("main")->zoom, 1.3);
}

TEST(ShellPlugins, DialogsAnswerWhatTheUserChose) {
  HeadlessApp h;
  h.open_window("main");
  auto& b = h.backend();
  b.answer_next_message_dialog(true);
  EXPECT_EQ(await(b.invoke("main", "plugin:dialog|ask",
                           {{"message", "Import 2?"}, {"title", "Import"}, {"kind", "warning"}}))
                .value(),
            true);
  EXPECT_EQ(await(b.invoke("main", "plugin:dialog|ask", {{"message", "Again?"}})).value(), false);
  EXPECT_EQ(
      await(b.invoke("main", "plugin:dialog|message", {{"message", "Done"}, {"kind", "error"}}))
          .value(),
      nullptr);
  auto dialogs = b.message_dialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].title, "Import");
  EXPECT_EQ(dialogs[0].kind, MessageDialogSpec::Kind::Warning);
  EXPECT_EQ(dialogs[0].buttons, MessageDialogSpec::Buttons::YesNo);
  EXPECT_EQ(dialogs[2].kind, MessageDialogSpec::Kind::Error);
  EXPECT_EQ(dialogs[2].buttons, MessageDialogSpec::Buttons::Ok);

  b.answer_next_file_dialog({"/tmp/a.json", "/tmp/b.json"});
  Json options = {{"title", "Import"},
                  {"multiple", true},
                  {"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}};
  EXPECT_EQ(await(b.invoke("main", "plugin:dialog|open", {{"options", options}})).value(),
            (Json{"/tmp/a.json", "/tmp/b.json"}));
  EXPECT_EQ(
      await(b.invoke("main", "plugin:dialog|save", {{"options", {{"defaultPath", "rules.json"}}}}))
          .value(),
      nullptr);
  auto files = b.file_dialogs();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0].multiple);
  ASSERT_EQ(files[0].filters.size(), 1u);
  EXPECT_EQ(files[0].filters[0].extensions, std::vector<std::string>{"json"});
  EXPECT_EQ(files[1].mode, FileDialogSpec::Mode::Save);
  EXPECT_EQ(files[1].default_path, "rules.json");
}

TEST(ShellPlugins, FilesAreReachableOnlyOnceTheUserPickedThem) {
  TempDir dir;
  auto picked = (dir / "rules.json").string();
  auto other = (dir / "other.json").string();
  zorv::testing::write_file(picked, "{\"blocklists\":[]}");
  zorv::testing::write_file(other, "secret");
  HeadlessApp h;
  h.open_window("main");
  auto& b = h.backend();
  auto read = [&](const std::string& path) {
    return await(b.invoke("main", "plugin:fs|read_text_file", {{"path", path}}));
  };
  auto write = [&](const std::string& path, const std::string& text) {
    return await(
        b.invoke("main", "plugin:fs|write_text_file", {{"path", path}, {"contents", text}}));
  };

  EXPECT_NE(read(picked).error().find("forbidden path"), std::string::npos);
  b.answer_next_file_dialog({picked});
  ASSERT_EQ(await(b.invoke("main", "plugin:dialog|open", Json::object())).value(), picked);
  EXPECT_EQ(read(picked).value(), "{\"blocklists\":[]}");
  EXPECT_EQ(read((dir / "x" / ".." / "rules.json").string()).value(), "{\"blocklists\":[]}");
  EXPECT_FALSE(read(other).ok());
  EXPECT_FALSE(read("rules.json").ok());  // relative: never picked
  EXPECT_FALSE(write(other, "x").ok());
  EXPECT_EQ(zorv::testing::read_file(other), "secret");

  auto saved = (dir / "export.json").string();
  b.answer_next_file_dialog({saved});
  ASSERT_EQ(await(b.invoke("main", "plugin:dialog|save", Json::object())).value(), saved);
  ASSERT_TRUE(write(saved, "{\"format\":1}").ok());
  EXPECT_EQ(zorv::testing::read_file(saved), "{\"format\":1}");
  // Picks made outside the page (a core command's dialog) count too.
  EXPECT_TRUE(h.app().was_picked(saved));
}

// A FIFO would stall the reader, and with it every later command; a huge file is not a list.
TEST(ShellPlugins, TheTextReaderAnswersAtOnceForWhatCannotBeAList) {
  TempDir dir;
  const auto fifo = dir / "list.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = dir / "huge.txt";
  zorv::testing::write_file(huge, "");
  std::filesystem::resize_file(huge, 16 * 1024 * 1024 + 1);  // sparse: costs no disk
  const auto list = dir / "sites.txt";
  zorv::testing::write_file(list, "a.com\nb.com\n");
  HeadlessApp h;
  h.open_window("main");
  auto& b = h.backend();
  auto read = [&](const std::filesystem::path& path) {
    b.answer_next_file_dialog({path.string()});
    EXPECT_EQ(await(b.invoke("main", "plugin:dialog|open", Json::object())).value(), path.string());
    return await(b.invoke("main", "plugin:fs|read_text_file", {{"path", path.string()}}));
  };

  EXPECT_EQ(read(fifo).error(),
            "failed to read file at path: " + fifo.string() + ": not a regular file");
  EXPECT_EQ(read(dir.path()).error(),
            "failed to read file at path: " + dir.path().string() + ": not a regular file");
  EXPECT_EQ(read(huge).error(), "failed to read file at path: " + huge.string() +
                                    ": larger than the 16 MiB a text list may have");
  EXPECT_EQ(read(list).value(), "a.com\nb.com\n");
}

// --- events ------------------------------------------------------------------------------------

TEST(ShellEvents, ReachEveryPageFromAnyThread) {
  HeadlessApp h;
  h.open_window("main");
  h.open_window("warning-1");
  Json payload = {{"browser", "Chrome"}, {"remaining_secs", 12}};
  std::thread([&] { h.app().emit("enforcer://grace-update", payload); }).join();
  h.app().emit_to("main", "menu-zoom-in", nullptr);
  ASSERT_TRUE(h.backend().wait_for_events("main", 2, 5s));
  ASSERT_TRUE(h.backend().wait_for_events("warning-1", 1, 5s));
  auto main_events = h.backend().events("main");
  EXPECT_EQ(main_events[0].name, "enforcer://grace-update");
  EXPECT_EQ(main_events[0].payload, payload);
  EXPECT_EQ(main_events[1].name, "menu-zoom-in");
  EXPECT_EQ(h.backend().events("warning-1").size(), 1u);
}

TEST(ShellEvents, ScriptCarriesArgumentsAsJsonNeverAsText) {
  std::string name = "x\");alert(1);//";
  Json payload = {{"name", "</script><b>\u2028"}, {"bad", std::string("\xff", 1)}};
  std::string script = event_script(name, payload);
  EXPECT_EQ(script.rfind("window.__zorvEmit && window.__zorvEmit(", 0), 0u);
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << script;
  // The two arguments read back as the values sent.
  auto open = script.find('(', script.find("__zorvEmit(", 20));
  Json args = Json::parse("[" + script.substr(open + 1, script.rfind(");") - open - 1) + "]");
  EXPECT_EQ(args[0], name);
  EXPECT_EQ(args[1]["name"], "</script><b>\u2028");
  EXPECT_EQ(args[1]["bad"], "\xef\xbf\xbd");
  EXPECT_LT(script.find("\"name\""), script.find("\"bad\"")) << "members in the payload's order";
}

TEST(ShellEvents, FocusChangesReachThatWindowsPage) {
  HeadlessApp h;
  h.open_window("main");
  h.open_window("warning-1");
  h.backend().user_focus("main");
  h.backend().user_focus("warning-1");
  ASSERT_TRUE(h.backend().wait_for_events("main", 2, 5s));
  auto events = h.backend().events("main");
  EXPECT_EQ(events[0].name, kFocusChangedEvent);
  EXPECT_EQ(events[0].payload, true);
  EXPECT_EQ(events[1].payload, false);
}

// --- windows and the run loop
// ----------------------------------------------------------------------

TEST(ShellWindows, CloseCanBeRefusedAndTheLastWindowsExitToo) {
  std::atomic<int> exit_requests{0};
  std::atomic<bool> allow_exit{false};
  HeadlessApp h(zorv::testing::test_app_config(), {}, [&](RunEvent& e) {
    if (e.kind != RunEvent::Kind::ExitRequested) return;
    ++exit_requests;
    e.prevent_exit = !allow_exit;
  });
  h.open_window("main");
  std::vector<WindowEvent::Kind> seen;
  ASSERT_TRUE(h.app().on_window_event("main", [&](WindowEvent& e) {
    seen.push_back(e.kind);
    if (e.kind == WindowEvent::Kind::CloseRequested) {
      e.prevent_close = true;
      (void)h.app().hide("main");
    }
  }));
  h.backend().user_close("main");
  h.backend().run_on_main([] {});
  EXPECT_TRUE(h.app().window_exists("main"));
  EXPECT_FALSE(h.app().is_visible("main").value());
  EXPECT_EQ(seen, std::vector<WindowEvent::Kind>{WindowEvent::Kind::CloseRequested});

  // Gone for good: the handlers go with it, and the shell's own exit request is refused.
  ASSERT_TRUE(h.app().destroy("main"));
  h.backend().run_on_main([] {});
  EXPECT_EQ(exit_requests, 1);
  EXPECT_FALSE(h.app().window_exists("main"));
  h.open_window("main");
  h.backend().user_close("main");
  h.backend().run_on_main([] {});
  EXPECT_EQ(seen.size(), 2u);  // the rebuilt window has none of the old handlers
  EXPECT_EQ(exit_requests, 2);

  allow_exit = true;
  h.app().request_exit(7);
  auto code = h.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 7);
}

TEST(ShellWindows, WorkFromOtherThreadsAndReportMissingWindows) {
  HeadlessApp h;
  WindowParams params;
  params.label = "main";
  params.inner_size = {1000, 900};
  params.min_inner_size = Size{600, 500};
  params.centred = true;
  params.background = Rgba{1, 1, 1, 1};
  ASSERT_TRUE(h.app().create_window(params));
  EXPECT_FALSE(h.app().create_window(params));
  ASSERT_TRUE(h.app().minimise("main"));
  EXPECT_TRUE(h.app().is_minimised("main").value());
  ASSERT_TRUE(h.app().unminimise("main"));
  ASSERT_TRUE(h.app().set_focus("main"));
  EXPECT_TRUE(h.app().is_focused("main").value());
  EXPECT_FALSE(h.app().show("gone"));
  EXPECT_FALSE(h.app().is_visible("gone"));
  EXPECT_FALSE(h.app().on_window_event("gone", [](WindowEvent&) {}));
  auto record = h.backend().window("main");
  EXPECT_EQ(record->min_inner_size->width, 600);
  EXPECT_TRUE(record->params.centred);

  h.app().set_activation_policy(ActivationPolicy::Accessory);
  EXPECT_TRUE(h.backend().window("main")->skip_taskbar);
  EXPECT_EQ(h.app().activation_policy(), ActivationPolicy::Accessory);
}

TEST(ShellRun, SetupRunsOnTheMainThreadAndItsFailureEndsTheLoop) {
  HeadlessApp failing(zorv::testing::test_app_config(), [](App& app) -> Status {
    EXPECT_TRUE(app.on_main_thread());
    return make_error("the log folder cannot be created");
  });
  auto result = failing.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to setup app: the log folder cannot be created");
}

TEST(ShellRun, TerminationRequestsGoToTheHandler) {
  HeadlessApp h;
  h.open_window("main");
  std::atomic<bool> allow{false};
  std::atomic<int> asked{0};
  h.app().set_termination_handler([&] {
    ++asked;
    return allow.load();
  });
  h.backend().request_termination();
  h.backend().run_on_main([] {});
  EXPECT_EQ(asked, 1);
  allow = true;
  h.backend().request_termination();
  EXPECT_TRUE(h.join());
  EXPECT_EQ(asked, 2);
}

struct Watcher {
  int id = 0;
};
struct Enforcer {};

TEST(ShellState, OneValuePerTypeForTheLifeOfTheApp) {
  HeadlessApp h;
  EXPECT_EQ(h.app().state<Watcher>(), nullptr);
  EXPECT_TRUE(h.app().manage_new<Watcher>(Watcher{1}));
  EXPECT_FALSE(h.app().manage_new<Watcher>(Watcher{2}));
  EXPECT_EQ(h.app().state<Watcher>()->id, 1);
  EXPECT_EQ(h.app().state<Enforcer>(), nullptr);
}

// --- menus and the status-bar icon
// -----------------------------------------------------------------

TEST(ShellMenus, ChangesRerenderAndChoicesReachTheHandler) {
  HeadlessApp h;
  auto menu = h.app().default_menu();
  auto window = menu->find_submenu("Window");
  ASSERT_NE(window, nullptr);
  ASSERT_NE(menu->find_submenu("Help"), nullptr);
  EXPECT_EQ(menu->find_submenu("window"), nullptr);
  ASSERT_TRUE(h.app().set_app_menu(menu));
  int renders = h.backend().menu_renders();

  auto zoom =
      std::find_if(window->items().begin(), window->items().end(), [](const MenuItemPtr& i) {
        return i->kind == MenuItem::Kind::Predefined && i->text == "Zoom";
      });
  ASSERT_NE(zoom, window->items().end());
  auto reopen = MenuItem::normal("window_reopen_main", "Reopen Main Window");
  auto separator = MenuItem::separator();
  h.backend().run_on_main([&] {
    window->set_item_text(*zoom, "Fill screen");
    window->append(separator);
    window->append(reopen);
  });
  EXPECT_EQ(h.backend().menu_renders(), renders + 3);
  EXPECT_EQ(window->find_by_id("window_reopen_main"), reopen);
  h.backend().run_on_main([&] {
    EXPECT_TRUE(window->remove(reopen));
    EXPECT_TRUE(window->remove(separator));
    EXPECT_FALSE(window->remove(reopen));
  });
  EXPECT_EQ(window->find_by_id("window_reopen_main"), nullptr);

  std::promise<std::string> chosen;
  h.app().set_menu_event_handler([&](std::string_view id) { chosen.set_value(std::string(id)); });
  h.backend().choose_menu_item("window_zoom_in");
  auto future = chosen.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get(), "window_zoom_in");
}

TEST(ShellMenus, AcceleratorsParse) {
  auto a = parse_accelerator("CmdOrCtrl+=");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->primary);
  EXPECT_EQ(a->key, "=");
  auto minus = parse_accelerator("CmdOrCtrl+-");
  ASSERT_TRUE(minus);
  EXPECT_EQ(minus->key, "-");
  auto plus = parse_accelerator("Ctrl+Shift++");
  ASSERT_TRUE(plus);
  EXPECT_TRUE(plus->control && plus->shift);
  EXPECT_EQ(plus->key, "+");
  EXPECT_FALSE(parse_accelerator("Hyper+X"));
  EXPECT_FALSE(parse_accelerator(""));
}

TEST(ShellTray, ImageIsCheckedAndEventsReachTheHandler) {
  HeadlessApp h;
  TraySpec spec;
  spec.width = spec.height = 22;
  spec.rgba.assign(22 * 22 * 4 - 1, 0);
  EXPECT_FALSE(h.app().create_tray(spec, nullptr));
  spec.rgba.push_back(0);
  spec.tooltip = "Zorv Block";
  std::promise<TrayEvent> got;
  ASSERT_TRUE(h.app().create_tray(spec, [&](const TrayEvent& e) { got.set_value(e); }));
  EXPECT_EQ(h.backend().tray()->tooltip, "Zorv Block");
  h.backend().tray_event(
      TrayEvent{TrayEvent::Kind::Click, TrayEvent::Button::Right, TrayEvent::ButtonState::Up});
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get().button, TrayEvent::Button::Right);
}

// --- the page's origin: assets and links ---------------------------------------------------------

TEST(ShellPages, AssetsComeFromTheConfiguredTableAndLinksGoThroughTheScope) {
  auto config = zorv::testing::test_app_config();
  config.serve_asset = [](std::string_view path) {
    SchemeResponse r;
    if (path == "/index.html") {
      r.status = 200;
      r.body = "<p>hi</p>";
    }
    return r;
  };
  HeadlessApp h(config);
  h.open_window("main");
  EXPECT_EQ(h.backend().request("/index.html").body, "<p>hi</p>");
  EXPECT_EQ(h.backend().request("/nope").status, 404);
  h.backend().click_link("main", "file:///etc/passwd");
  h.backend().click_link("main", "https://example.org/help");
  h.backend().run_on_main([] {});
  EXPECT_EQ(h.backend().opened_urls(), std::vector<std::string>{"https://example.org/help"});

  HeadlessApp bare;
  EXPECT_EQ(bare.backend().request("/index.html").status, 404);
}

// --- login item and single instance
// ----------------------------------------------------------------

class HomeInTemp : public ::testing::Test {
 protected:
  void SetUp() override { setenv("HOME", home_.path().c_str(), 1); }
  TempDir home_;
};

using LoginItemTest = HomeInTemp;

TEST_F(LoginItemTest, WritesTheLaunchAgentAndReplacesAPlantedLink) {
  LoginItem item("Zorv Block", {"--autostart"});
  auto path = home_.path() / "Library" / "LaunchAgents" / "Zorv Block.plist";
  EXPECT_EQ(item.plist_path(), path);
  EXPECT_FALSE(item.is_enabled().value());

  std::filesystem::create_directories(path.parent_path());
  auto victim = home_ / "victim";
  zorv::testing::write_file(victim, "keep");
  std::filesystem::create_symlink(victim, path);
  ASSERT_TRUE(item.enable());
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(zorv::testing::read_file(victim), "keep");
  EXPECT_TRUE(item.is_enabled().value());

  std::string bytes = zorv::testing::read_file(path);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  ASSERT_NE(root, nullptr);
  char* label = nullptr;
  plist_get_string_val(plist_dict_get_item(root, "Label"), &label);
  EXPECT_STREQ(label, "Zorv Block");
  free(label);
  plist_t args = plist_dict_get_item(root, "ProgramArguments");
  ASSERT_EQ(plist_array_get_size(args), 2u);
  char* exe = nullptr;
  char* flag = nullptr;
  plist_get_string_val(plist_array_get_item(args, 0), &exe);
  plist_get_string_val(plist_array_get_item(args, 1), &flag);
  EXPECT_EQ(std::string(exe), std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_STREQ(flag, "--autostart");
  free(exe);
  free(flag);
  uint8_t run_at_load = 0;
  plist_get_bool_val(plist_dict_get_item(root, "RunAtLoad"), &run_at_load);
  EXPECT_EQ(run_at_load, 1);
  plist_free(root);

  ASSERT_TRUE(item.disable());
  EXPECT_FALSE(item.is_enabled().value());
  EXPECT_TRUE(item.disable());
}

// Each test meets its launches in folders of its own, never the machine's shared ones.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kPlaces) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    set_env("XDG_RUNTIME_DIR", runtime_.path());
    std::filesystem::create_directory(tmp_ / "tmp");
    set_env("TMPDIR", tmp_ / "tmp");
    set_env("XDG_CACHE_HOME", tmp_ / "cache");
  }
  void TearDown() override {
    set_instance_connect_for_tests(nullptr);
    for (const auto& [name, value] : saved_)
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  static void set_env(const char* name, const std::filesystem::path& value) {
    ::setenv(name, value.c_str(), 1);
  }
  // The socket files listening in the folder.
  static size_t sockets_in(const std::filesystem::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      n += e.symlink_status().type() == std::filesystem::file_type::socket;
    return n;
  }

  static constexpr const char* kPlaces[] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"};
  TempDir runtime_;
  TempDir tmp_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Runs `body` in a child that has become user 65534; its exit status, or nothing when this
// system does not let the test become another user.
template <typename Body>
std::optional<int> as_other_user(Body body) {
  if (::geteuid() != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == 99) return std::nullopt;
  return WEXITSTATUS(status);
}

TEST_F(SingleInstanceTest, ASecondLaunchHandsOverItsArguments) {
  TempDir dir;
  auto socket = dir / "instance.sock";
  std::promise<std::pair<std::vector<std::string>, std::string>> got;
  auto first = SingleInstance::acquire(socket, {"zorv-block"},
                                       [&](std::vector<std::string> args, std::string cwd) {
                                         got.set_value({std::move(args), std::move(cwd)});
                                       });
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);
  EXPECT_EQ(sockets_in(runtime_.path()), 1u);

  auto second = SingleInstance::acquire(socket, {"zorv-block", "--autostart"}, nullptr);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  auto [args, cwd] = future.get();
  EXPECT_EQ(args, (std::vector<std::string>{"zorv-block", "--autostart"}));
  EXPECT_EQ(cwd, std::filesystem::current_path().string());
}

TEST_F(SingleInstanceTest, AnyFolderLengthWorksAndAnEndedInstanceFreesTheAddress) {
  TempDir dir;
  // Far past the 107 bytes a socket's path may have.
  const auto socket = dir / std::string(200, 'f') / "instance.sock";
  // What lies at the path is not the address: it is neither used nor removed.
  zorv::testing::write_file(socket, "x");
  {
    auto first = SingleInstance::acquire(socket, {}, [](auto, auto) {});
    ASSERT_TRUE(first) << first.error();
    ASSERT_NE(*first, nullptr);
    auto second = SingleInstance::acquire(socket, {}, nullptr);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, nullptr);
  }
  // The ended instance's socket file is left; nobody answers there any more.
  auto after = SingleInstance::acquire(socket, {}, [](auto, auto) {});
  ASSERT_TRUE(after) << after.error();
  EXPECT_NE(*after, nullptr);
  EXPECT_EQ(zorv::testing::read_file(socket), "x");
  EXPECT_FALSE(std::filesystem::exists(socket.string() + ".lock"));
}

// A launch whose surroundings name other folders than the running instance's still finds it.
TEST_F(SingleInstanceTest, TheRunningInstanceIsFoundWhicheverFolderItGot) {
  TempDir dir;
  const auto socket = dir / "instance.sock";
  ::unsetenv("XDG_RUNTIME_DIR");
  std::promise<void> handed;
  auto first = SingleInstance::acquire(socket, {}, [&](auto, auto) { handed.set_value(); });
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);
  EXPECT_EQ(sockets_in(tmp_ / "tmp" / ("zorv-block-" + std::to_string(::getuid()))), 1u);

  set_env("XDG_RUNTIME_DIR", runtime_.path());
  auto second = SingleInstance::acquire(socket, {}, nullptr);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr);
  EXPECT_EQ(handed.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(sockets_in(runtime_.path()), 0u);
}

// A folder others can enter or write, another user's, or a link is passed over for the next.
TEST_F(SingleInstanceTest, OnlyAFolderOfTheUserAloneIsUsed) {
  const std::string own = "zorv-block-" + std::to_string(::getuid());
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
  };
  const std::vector<Case> cases = {
      {"open to others", [](const auto& d) { ::chmod(d.c_str(), 0755); }},
      {"another user's", [](const auto& d) { ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0); }},
      {"a link", [](const auto& d) {
         std::filesystem::rename(d, d.string() + ".real");
         std::filesystem::create_directory_symlink(d.string() + ".real", d);
       }}};
  for (const auto& c : cases) {
    if (::geteuid() != 0 && std::string(c.name) == "another user's") continue;
    set_env("TMPDIR", tmp_ / "tmp");  // where the test's own folders are made
    TempDir dir;
    TempDir places;
    const auto run = places / "run";
    std::filesystem::create_directory(run);
    ::chmod(run.c_str(), 0700);
    c.spoil(run);
    set_env("XDG_RUNTIME_DIR", run);
    set_env("TMPDIR", places / "tmp");
    std::filesystem::create_directories(places / "tmp" / own);
    ::chmod((places / "tmp" / own).c_str(), 0700);
    c.spoil(places / "tmp" / own);  // a made folder is checked as well
    set_env("XDG_CACHE_HOME", places / "cache");

    auto first = SingleInstance::acquire(dir / "instance.sock", {}, [](auto, auto) {});
    ASSERT_TRUE(first) << c.name << ": " << first.error();
    ASSERT_NE(*first, nullptr) << c.name;
    EXPECT_EQ(sockets_in(run), 0u) << c.name;
    EXPECT_EQ(sockets_in(places / "tmp" / own), 0u) << c.name;
    EXPECT_EQ(sockets_in(places / "cache" / own), 1u) << c.name;
    auto second = SingleInstance::acquire(dir / "instance.sock", {}, nullptr);
    ASSERT_TRUE(second) << c.name << ": " << second.error();
    EXPECT_EQ(*second, nullptr) << c.name;
  }
}

// Anyone may bind the abstract name first: the guard works without it, and the other user's
// listener gets no launch.
TEST_F(SingleInstanceTest, AnAddressHeldByAnotherUserNeitherStopsTheGuardNorGetsALaunch) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can play another user";
  TempDir dir;
  const auto socket = dir / "instance.sock";
  const std::string name = SingleInstance::address_name(socket);
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0)
      ::_exit(3);
    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
    // Whoever connects must send nothing; the test's end closes `done`.
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) ::_exit(5);
      if (fds[1].revents) ::_exit(0);
      int peer = ::accept(fd, nullptr, nullptr);
      char byte = 0;
      if (peer < 0 || ::read(peer, &byte, 1) != 0) ::_exit(6);
      ::close(peer);
    }
  }
  ::close(ready[1]);
  ::close(done[0]);
  char byte = 0;
  const bool bound = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!bound) {
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
      GTEST_SKIP() << "this system does not let the test become another user";
    FAIL() << "the other user's listener did not start: " << status;
  }

  std::promise<std::vector<std::string>> got;
  auto first = SingleInstance::acquire(socket, {"zorv-block"},
                                       [&](auto args, auto) { got.set_value(std::move(args)); });
  ASSERT_TRUE(first) << first.error();
  EXPECT_NE(*first, nullptr);
  auto launch = SingleInstance::acquire(socket, {"zorv-block", "--secret"}, nullptr);
  ASSERT_TRUE(launch) << launch.error();
  EXPECT_EQ(*launch, nullptr);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get(), (std::vector<std::string>{"zorv-block", "--secret"}));

  ::close(done[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The guard writes nothing in the data folder, so one the user cannot write changes nothing.
TEST_F(SingleInstanceTest, AReadOnlyDataFolderStillHandsOver) {
  TempDir root;
  const auto run = root / "run";
  const auto data = root / "data";
  std::filesystem::create_directory(run);
  std::filesystem::create_directory(data);
  // The other user must reach the folders through the test's own.
  for (const auto& dir : {tmp_.path(), tmp_ / "tmp", root.path()}) ::chmod(dir.c_str(), 0711);
  ::chmod(run.c_str(), 0700);
  ::chmod(data.c_str(), 0555);
  if (::geteuid() == 0 &&
      (::chown(run.c_str(), 65534, 65534) != 0 || ::chown(data.c_str(), 65534, 65534) != 0))
    FAIL() << "chown";
  set_env("XDG_RUNTIME_DIR", run);
  auto launches = [&] {
    if (::access(data.c_str(), W_OK) == 0) return 10;  // the folder is not read-only for us
    int handed[2];
    if (::pipe(handed) != 0) return 11;
    auto first = SingleInstance::acquire(data / "instance.sock", {"zorv-block"},
                                         [&](auto, auto) { (void)!::write(handed[1], "h", 1); });
    if (!first || !*first) return 12;
    auto second = SingleInstance::acquire(data / "instance.sock", {"zorv-block"}, nullptr);
    if (!second || *second) return 13;
    char byte = 0;
    pollfd p{handed[0], POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1 || ::read(handed[0], &byte, 1) != 1) return 14;
    return std::filesystem::is_empty(data) ? 0 : 15;
  };
  auto status = as_other_user(launches);
  if (!status) GTEST_SKIP() << "a read-only folder needs another user than root";
  EXPECT_EQ(*status, 0);
}

// A signal during connect is no answer: taken for one, the launch would run a second instance.
TEST_F(SingleInstanceTest, AnInterruptedConnectIsMadeAgain) {
  TempDir dir;
  const auto socket = dir / "instance.sock";
  std::promise<void> handed;
  auto first = SingleInstance::acquire(socket, {}, [&](auto, auto) { handed.set_value(); });
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);

  // The first attempt at every address is interrupted.
  std::set<std::string> tried;
  set_instance_connect_for_tests([&](int fd, const sockaddr* addr, socklen_t len) {
    if (tried.insert(std::string(reinterpret_cast<const char*>(addr), len)).second) {
      errno = EINTR;
      return -1;
    }
    return ::connect(fd, addr, len);
  });
  auto second = SingleInstance::acquire(socket, {}, nullptr);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr);
  EXPECT_EQ(handed.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(tried.empty());
}

TEST_F(HomeInTemp, PathsFollowTheIdentifier) {
  HeadlessApp h;
  EXPECT_EQ(h.app().app_data_dir(),
            home_.path() / "Library" / "Application Support" / "com.rarazivid");
  EXPECT_EQ(h.app().app_log_dir(), home_.path() / "Library" / "Logs" / "com.rarazivid");
  ASSERT_TRUE(h.app().resource_dir().ok());
  EXPECT_EQ(*h.app().resource_dir(), std::filesystem::canonical("/proc/self/exe").parent_path());
  EXPECT_EQ(debug_name(h.app().notification_permission_state()), "Granted");
  EXPECT_EQ(debug_name(h.app().request_notification_permission()), "Granted");
}

}  // namespace
}  // namespace zorv::platform::shell
