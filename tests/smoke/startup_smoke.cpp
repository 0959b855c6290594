// Smoke test of the real executable's desktop mode under a virtual display, with a temporary home
// folder: the launch lines reach the log file, the launch agent is written, a close request only
// hides the window, a second launch hands over and brings the window back, and an autostart
// launch starts hidden; and, with a prepared home, "Skip for now" on the first screen, reached and
// pressed with the keyboard alone, leaves the focus on a control of the main screen. Last, the
// window as a screen reader finds it: its title, the delete refusal as a message dialog of the
// window, the Tab order of the pause dialog, the emoji picker reached
// by keys and the start confirmation's texts. Every launch is on a session bus of the test's own.
// The windows are watched and closed through the X server, as a window manager would, typed into
// through its test extension, as a keyboard would, and read over AT-SPI (atspi_read.py beside this
// file), as a screen reader would.
//
// Usage (under scripts/virtual-display): startup_smoke <zorv-block>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/identity.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One limit for the whole run, far past what a loaded machine takes: each step waits for its state
// and the watchdog names the one it was waiting for.
constexpr auto kPatience = 240s;

std::mutex g_children_mutex;
std::vector<pid_t> g_children;
std::atomic<const char*> g_awaited{"the start"};
int g_failures = 0;

void kill_children() {
  std::lock_guard lock(g_children_mutex);
  for (pid_t pid : g_children) ::kill(pid, SIGKILL);  // a negative one is a process group
}

void fail(const std::string& why) {
  std::fprintf(stderr, "startup_smoke: FAIL: %s\n", why.c_str());
  ++g_failures;
}

[[noreturn]] void abort_run(const std::string& why) {
  fail(why);
  kill_children();
  std::_Exit(1);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// Waits until `done` holds; a state that never comes is the watchdog's to report.
void await_state(const char* what, const std::function<bool()>& done) {
  g_awaited = what;
  while (!done()) std::this_thread::sleep_for(100ms);
}

pid_t launch(const std::string& exe, const std::vector<std::string>& args, const fs::path& output) {
  pid_t pid = ::fork();
  if (pid < 0) abort_run("fork failed");
  if (pid == 0) {
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    std::_Exit(127);
  }
  std::lock_guard lock(g_children_mutex);
  g_children.push_back(pid);
  return pid;
}

bool running(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

// The exit status, or nothing when it did not end in time.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  std::optional<int> code;
  wait_until(
      [&] {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return code;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  if (!wait_for_exit(pid, 5s)) {
    ::kill(pid, SIGKILL);
    wait_for_exit(pid, 5s);
  }
}

// --- the X server's view
// --------------------------------------------------------------------------

struct TopLevel {
  Window id = 0;
  bool viewable = false;
  int width = 0, height = 0;
};

class X {
 public:
  X() : display_(XOpenDisplay(nullptr)) {
    if (!display_) abort_run("cannot open the display");
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    delete_window_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  }
  ~X() { XCloseDisplay(display_); }

  // The process's main window: its largest top-level window (GTK keeps small helper windows).
  std::optional<TopLevel> main_window_of(pid_t pid) {
    std::optional<TopLevel> best;
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                    &count))
      return best;
    for (unsigned i = 0; i < count; ++i) {
      if (pid_of(children[i]) != pid) continue;
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      if (attributes.width < 500 || attributes.height < 400) continue;
      if (!best || attributes.width * attributes.height > best->width * best->height)
        best = TopLevel{children[i], attributes.map_state == IsViewable, attributes.width,
                        attributes.height};
    }
    if (children) XFree(children);
    return best;
  }

  // The keyboard's focus goes to `window`, as a window manager gives it to the window clicked.
  void focus(Window window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XFlush(display_);
  }

  // A text property of `window` ("WM_NAME", "_NET_WM_NAME"), as its bytes.
  std::string text_property(Window window, const char* name) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data && format == 8)
      text.assign(reinterpret_cast<char*>(data), items);
    if (data) XFree(data);
    return text;
  }

  Window input_focus() {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    return window;
  }

  // A key pressed and let go on the keyboard, with Shift held when asked.
  void press(KeySym key, bool shift = false) {
    const KeyCode shift_code = XKeysymToKeycode(display_, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (shift) XTestFakeKeyEvent(display_, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shift_code, False, CurrentTime);
    XFlush(display_);
  }

  // What a window manager sends for the close button.
  void request_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window_);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  long pid_of(Window window) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && format == 32)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
  }

  Display* display_;
  Atom pid_atom_, protocols_, delete_window_;
};

// --- checks
// ------------------------------------------------------------------------------------------

void check_launch_lines(const std::string& log, const std::string& exe) {
  const std::regex line_form(
      R"(^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[zorv_block_lib[a-z_:]*\]\[(INFO|WARN|ERROR)\] .+$)");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (!std::regex_match(line, line_form)) fail("a log line out of form: " + line);
  const std::string prefix = "[zorv_block_lib][INFO] ";
  for (const std::string& message : {
           "tcc-probe: ===== Zorv Block launch (v" + std::string(zorv::identity::kPackageVersion) +
               ", profile=release) =====",
           std::string("install_terminate_guard: added applicationShouldTerminate: (1)"),
           std::string("tcc-probe: notification permission_state: Ok(Granted)"),
           std::string("tcc-probe: notification request_permission -> Granted"),
           std::string("tcc-probe: about to call autolaunch().enable() (LaunchAgent plist write)"),
           "tcc-probe: autolaunch().enable() returned ok; exe=Some(\"" + exe + "\")",
       })
    if (log.find(prefix + message + "\n") == std::string::npos)
      fail("the log file lacks: " + message);
}

void check_launch_agent(const fs::path& plist_path, const std::string& exe) {
  std::string bytes = read_text(plist_path);
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root || plist_get_node_type(root) != PLIST_DICT)
    return fail("no launch agent at " + plist_path.string());
  auto string_of = [](plist_t node) {
    char* value = nullptr;
    if (node && plist_get_node_type(node) == PLIST_STRING) plist_get_string_val(node, &value);
    std::string out = value ? value : "";
    std::free(value);
    return out;
  };
  if (string_of(plist_dict_get_item(root, "Label")) != "Zorv Block")
    fail("the launch agent's Label");
  plist_t program = plist_dict_get_item(root, "ProgramArguments");
  if (!program || plist_get_node_type(program) != PLIST_ARRAY ||
      plist_array_get_size(program) != 2 || string_of(plist_array_get_item(program, 0)) != exe ||
      string_of(plist_array_get_item(program, 1)) != "--autostart")
    fail("the launch agent's ProgramArguments");
  plist_t run_at_load = plist_dict_get_item(root, "RunAtLoad");
  uint8_t value = 0;
  if (run_at_load && plist_get_node_type(run_at_load) == PLIST_BOOLEAN)
    plist_get_bool_val(run_at_load, &value);
  if (!value) fail("the launch agent's RunAtLoad");
  plist_free(root);
}

// A user who accepted the agreement and has one list, in a home of their own: the first screen is
// the browser setup screen.
constexpr const char* kPreparedData = R"JSON({
  "blocklists": [{"id": "w", "name": "Work", "mode": "blocklist", "websites": ["news.example"], "apps": [],
                  "color": "#B8D1DE", "emoji": "💼"}],
  "activeBlocks": [],
  "schedules": [],
  "settings": {"welcomeOnboardingShown": true, "onboardingComplete": false, "macAutomationIntroShown": true,
               "eulaAcceptedRevision": 1, "eulaAcceptedAt": 1700000000000}
})JSON";

// The first screen with the keyboard alone. The page brings the window forward once it shows the
// setup screen, and nothing else gives it the keyboard's focus: that is the sign to type. "Skip for
// now" is the screen's last control, one Shift+Tab from the page's start. On the main screen that
// follows, the focus must be on a control ("Add blocklist", its first): Enter there opens the
// editor at its name field, and the list typed there is saved. A focus left nowhere saves nothing.
void check_first_screen_by_keyboard(X& x, const std::string& exe, const fs::path& home) {
  const fs::path data = home / "Library/Application Support/com.rarazivid/zorv-block-data.json";
  fs::create_directories(data.parent_path());
  std::ofstream(data) << kPreparedData;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  const fs::path output = home / "output.txt";
  x.focus(None);
  pid_t app = launch(exe, {}, output);
  await_state("the setup screen to bring its window forward", [&] {
    if (!running(app)) abort_run("the keyboard launch ended:\n" + read_text(output));
    auto w = x.main_window_of(app);
    return w && w->viewable && x.input_focus() == w->id;
  });
  auto saved = [&](const std::string& text) {
    return read_text(data).find(text) != std::string::npos;
  };
  x.press(XK_Tab, true);
  x.press(XK_Return);
  await_state("\"Skip for now\" to finish the setup screen",
              [&] { return saved(R"("onboardingComplete": true)"); });
  x.press(XK_Return);
  for (KeySym key : {XK_K, XK_e, XK_y, XK_s}) x.press(key, key == XK_K);
  x.press(XK_Return);
  await_state("the list typed on the main screen to be saved",
              [&] { return saved(R"("name": "Keys")"); });
  stop(app);
}

// --- the accessibility tree
// --------------------------------------------------------------------------

// A session bus of our own for every launch: the application's accessibility bus and the reader
// meet there, and no launch starts a bus for the display that another would find (an accessibility
// bus names itself on the display's root window). The bus and the helpers it starts (the
// accessibility bus and its registry) share its process group, which ends with it.
class SessionBus {
 public:
  explicit SessionBus(const fs::path& dir) : socket_(dir / "bus") {
    const std::string address = "--address=unix:path=" + socket_.string();
    pid_ = ::fork();
    if (pid_ < 0) abort_run("fork failed");
    if (pid_ == 0) {
      ::setpgid(0, 0);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", address.c_str(), nullptr);
      std::_Exit(127);
    }
    ::setpgid(pid_, pid_);
    {
      std::lock_guard lock(g_children_mutex);
      g_children.push_back(-pid_);
    }
    await_state("the session bus", [&] {
      if (!running(pid_)) abort_run("dbus-daemon did not start (is it installed?)");
      return fs::exists(socket_);
    });
  }
  ~SessionBus() {
    ::kill(-pid_, SIGTERM);
    wait_for_exit(pid_, 5s);
    ::kill(-pid_, SIGKILL);
  }
  std::string address() const { return "unix:path=" + socket_.string(); }

 private:
  fs::path socket_;
  pid_t pid_ = 0;
};

// One object of the tree: its role and name.
struct Node {
  std::string role, name;
  bool operator==(const Node&) const = default;
};

std::string describe(const Node& node) {
  return node.role + " \"" + node.name + "\"";
}

// What atspi_read.py prints for `query` about the application `app`, line by line.
std::vector<std::string> read_lines(pid_t app, const std::string& query) {
  const std::string command = "/usr/bin/python3 '" ZORV_ATSPI_READER "' " + std::to_string(app) +
                              " " + query + " 2>/dev/null";
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);)
    if (!text.empty()) lines.push_back(text);
  return lines;
}

// A line of nodes: the role, the name, and any further fields (a dialog's texts).
struct Line {
  Node node;
  std::vector<std::string> rest;
};

std::vector<Line> read_tree(pid_t app, const std::string& query) {
  std::vector<Line> lines;
  for (const std::string& text : read_lines(app, query)) {
    std::vector<std::string> fields;
    std::istringstream cells(text);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    fields.resize(std::max<size_t>(fields.size(), 2));
    lines.push_back({{fields[0], fields[1]}, {fields.begin() + 2, fields.end()}});
  }
  return lines;
}

// The focused object of the page and its ancestors; empty while nothing there has the focus.
using Focus = std::vector<Node>;

Focus read_focus(pid_t app) {
  Focus focus;
  for (auto& line : read_tree(app, "focus")) focus.push_back(std::move(line.node));
  return focus;
}

bool within(const Focus& focus, const std::string& role, const std::string& name) {
  return std::any_of(focus.begin(), focus.end(),
                     [&](const Node& n) { return n.role == role && n.name == name; });
}

std::string describe(const Focus& focus) {
  return focus.empty() ? std::string("nothing") : describe(focus.front());
}

// Presses `key` until the focus satisfies `wanted`, each press awaited as a move of the focus. A
// focus that goes round without getting there ends the run: the later steps start from it.
Focus press_until(X& x, pid_t app, KeySym key, bool shift, const char* what,
                  const std::function<bool(const Focus&)>& wanted, int most = 60) {
  Focus focus = read_focus(app);
  for (int presses = 0; !wanted(focus); ++presses) {
    if (presses == most)
      abort_run(std::string(what) + ": not reached in " + std::to_string(most) + " presses; at " +
                describe(focus));
    x.press(key, shift);
    const Focus before = focus;
    await_state(what, [&] {
      focus = read_focus(app);
      return !focus.empty() && focus != before;
    });
  }
  return focus;
}

auto focused_on(const std::string& role, const std::string& name) {
  return [=](const Focus& f) { return !f.empty() && f.front() == Node{role, name}; };
}

auto focused_on_prefix(const std::string& role, const std::string& prefix) {
  return [=](const Focus& f) {
    return !f.empty() && f.front().role == role && f.front().name.rfind(prefix, 0) == 0;
  };
}

Focus await_focus(pid_t app, const char* what, const std::function<bool(const Focus&)>& wanted) {
  Focus focus;
  await_state(what, [&] { return wanted(focus = read_focus(app)); });
  return focus;
}

// Selects a list by keys: Tab to the cards' one stop, an arrow to the card, Space. Two lists,
// "Work" above "Study".
void select_list(X& x, pid_t app, const std::string& card_prefix, bool upper) {
  press_until(x, app, XK_Tab, false, "the focus on a list's card", [](const Focus& f) {
    return !f.empty() && f.front().role == "radio button" && within(f, "panel", "My Blocklists");
  });
  press_until(x, app, upper ? XK_Up : XK_Down, false, "the focus on the list to select",
              focused_on_prefix("radio button", card_prefix), 1);
  x.press(XK_space);
}

// A user with a block running on one list and another list free.
constexpr const char* kAccessibleData = R"JSON({
  "blocklists": [{"id": "w", "name": "Work", "mode": "blocklist", "websites": ["news.example"], "apps": [],
                  "color": "#B8D1DE", "emoji": "💼"},
                 {"id": "s", "name": "Study", "mode": "blocklist", "websites": ["study.example"], "apps": [],
                  "color": "#C9DCC4", "emoji": "📚"}],
  "activeBlocks": [{"id": "b1", "blocklistId": "w", "startTime": 1700000000000, "endTime": 4102444800000}],
  "schedules": [],
  "settings": {"welcomeOnboardingShown": true, "onboardingComplete": false, "macAutomationIntroShown": true,
               "eulaAcceptedRevision": 1, "eulaAcceptedAt": 1700000000000}
})JSON";

// From its first control, Shift+Tab goes to the pause dialog's last one, not out of the dialog.
void check_pause_dialog_wraps(X& x, pid_t app) {
  select_list(x, app, "💼 Work", true);
  press_until(x, app, XK_Tab, false, "the focus on \"Pause\"", focused_on("push button", "Pause"));
  x.press(XK_Return);
  await_focus(app, "the pause dialog to take the focus",
              [](const Focus& f) { return within(f, "dialog", "Pause Work"); });
  const auto controls = read_tree(app, "controls");
  if (controls.size() < 2) return fail("the pause dialog shows fewer than two controls");
  const Node first = controls.front().node, last = controls.back().node;
  Focus focus = press_until(
      x, app, XK_Tab, true, "the pause dialog's first control",
      [&](const Focus& f) {
        if (!within(f, "dialog", "Pause Work"))
          abort_run("Shift+Tab left the pause dialog for " + describe(f));
        return f.front() == first;
      },
      static_cast<int>(controls.size()));
  x.press(XK_Tab, true);
  focus = await_focus(app, "Shift+Tab from the pause dialog's first control",
                      [&](const Focus& f) { return !f.empty() && f.front() != first; });
  if (!within(focus, "dialog", "Pause Work") || focus.front() != last)
    fail("Shift+Tab from " + describe(first) + " went to " + describe(focus) + ", not " +
         describe(last));
  x.press(XK_Escape);
  await_focus(app, "the pause dialog to close",
              [](const Focus& f) { return !f.empty() && !within(f, "dialog", "Pause Work"); });
}

// The start confirmation names what it blocks and for how long, as texts of the dialog.
void check_start_confirmation_texts(X& x, pid_t app) {
  select_list(x, app, "📚 Study", false);
  press_until(x, app, XK_Tab, false, "the focus on \"Start Block\" for Study",
              focused_on_prefix("push button", "Start Block"));
  x.press(XK_Return);
  await_focus(app, "the start confirmation to take the focus",
              [](const Focus& f) { return within(f, "dialog", "Start this block?"); });
  const std::vector<std::string> texts = read_lines(app, "texts");
  auto shown = [&](const std::string& needle) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(needle) != std::string::npos; });
  };
  for (const char* text : {"Blocked websites:", "study.example", "Duration:"})
    if (!shown(text)) fail(std::string("the start confirmation's tree lacks \"") + text + "\"");
  x.press(XK_Escape);
  await_focus(app, "the start confirmation to close", [](const Focus& f) {
    return !f.empty() && !within(f, "dialog", "Start this block?");
  });
}

// Enter on the editor's "+" swatch opens the emoji picker with the focus inside it.
void check_emoji_picker_by_keys(X& x, pid_t app) {
  press_until(x, app, XK_Tab, false, "the focus on \"Add blocklist\"",
              focused_on("push button", "Add blocklist"));
  x.press(XK_Return);
  await_focus(app, "the editor to take the focus",
              [](const Focus& f) { return within(f, "dialog", "Create Blocklist"); });
  press_until(x, app, XK_Tab, false, "the focus on the emoji swatches",
              [](const Focus& f) { return within(f, "panel", "Emoji"); });
  press_until(x, app, XK_End, false, "the focus on the \"+\" swatch",
              focused_on("radio button", "Choose emoji"));
  x.press(XK_Return);
  await_focus(app, "the focus inside the emoji picker",
              [](const Focus& f) { return within(f, "landmark", "Emoji picker"); });
}

// The window as a screen reader finds it, with the accessibility bridge on.
void check_accessible_window(X& x, const std::string& exe, const fs::path& home) {
  const fs::path data = home / "Library/Application Support/com.rarazivid/zorv-block-data.json";
  fs::create_directories(data.parent_path());
  std::ofstream(data) << kAccessibleData;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  {
    int status = std::system("/usr/bin/python3 '" ZORV_ATSPI_READER "' 0 windows");
    if (status != 0)
      return fail("the AT-SPI reader does not run (python3-gi and gir1.2-atspi-2.0 installed?)");
  }
  unsetenv("NO_AT_BRIDGE");
  const fs::path output = home / "output.txt";
  x.focus(None);
  pid_t app = launch(exe, {}, output);
  setenv("NO_AT_BRIDGE", "1", 1);
  std::optional<TopLevel> window;
  await_state("the accessible launch to bring its window forward", [&] {
    if (!running(app)) abort_run("the accessible launch ended:\n" + read_text(output));
    window = x.main_window_of(app);
    return window && window->viewable && x.input_focus() == window->id;
  });

  // The title, for the window manager and for the screen reader.
  for (const char* property : {"WM_NAME", "_NET_WM_NAME"})
    if (x.text_property(window->id, property) != "Zorv Block")
      fail(std::string("the window's ") + property + " is \"" +
           x.text_property(window->id, property) + "\"");
  std::optional<Node> frame;
  await_state("the window's frame in the accessibility tree", [&] {
    for (const auto& line : read_tree(app, "windows"))
      if (line.node.role == "frame") frame = line.node;
    return frame.has_value();
  });
  if (frame->name != "Zorv Block") fail("the window's frame is named \"" + frame->name + "\"");

  // The Tab order wraps from the page's last control to its first and back, with no stop between
  // (where nothing of the page would have the focus). Then past the setup screen.
  const auto on_skip = focused_on("push button", "Skip for now");
  x.press(XK_Tab, true);
  await_focus(app, "the focus on \"Skip for now\"", on_skip);
  x.press(XK_Tab);
  await_focus(app, "Tab from the last control to the first",
              [&](const Focus& f) { return !f.empty() && !on_skip(f); });
  x.press(XK_Tab, true);
  await_focus(app, "Shift+Tab from the first control to the last, \"Skip for now\"", on_skip);
  x.press(XK_Return);
  // The main screen follows with the focus on "Add blocklist", or on nothing once the setup
  // screen's button is gone: then Tab reaches it.
  const auto on_add = focused_on("push button", "Add blocklist");
  const Focus after_skip =
      await_focus(app, "the main screen after \"Skip for now\"", [&](const Focus& f) {
        return on_add(f) || (f.empty() && read_text(data).find(R"("onboardingComplete": true)") !=
                                              std::string::npos);
      });
  if (!on_add(after_skip))
    press_until(x, app, XK_Tab, false, "the focus on \"Add blocklist\"", on_add);

  // Deleting the list whose block runs is refused in a message dialog of the window; Enter closes
  // it and the page answers again. The page does not answer while the dialog is open: only the
  // application's windows are read then.
  press_until(x, app, XK_Tab, false, "the focus on the options of \"Work\"",
              focused_on("push button", "Blocklist options for Work"));
  x.press(XK_Return);
  await_focus(app, "the focus on \"Duplicate\"", focused_on("menu item", "Duplicate"));
  x.press(XK_Down);
  await_focus(app, "the focus on \"Delete\"", focused_on("menu item", "Delete"));
  x.press(XK_Return);
  const std::string refusal =
      "Cannot delete \"Work\" while a block is running. Stop the block first.";
  Line dialog;
  await_state("the delete refusal's dialog in the tree", [&] {
    for (auto& line : read_tree(app, "windows"))
      if (line.node.role != "frame") {
        dialog = line;
        return true;
      }
    return false;
  });
  if (dialog.node != Node{"alert", "Zorv Block"})
    fail("the delete refusal is " + describe(dialog.node) + ", not an alert named \"Zorv Block\"");
  if (std::find(dialog.rest.begin(), dialog.rest.end(), refusal) == dialog.rest.end())
    fail("the delete refusal's dialog does not say: " + refusal);
  // GTK hands the keys to the modal dialog whichever of the two windows has the X focus.
  x.press(XK_Return);
  await_state("the delete refusal's dialog to close",
              [&] { return read_tree(app, "windows").size() == 1; });
  await_focus(app, "the page to answer again after the dialog",
              [](const Focus& f) { return !f.empty(); });

  check_pause_dialog_wraps(x, app);
  check_start_confirmation_texts(x, app);
  check_emoji_picker_by_keys(x, app);
  stop(app);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: startup_smoke <zorv-block>\n");
    return 2;
  }
  std::error_code ec;
  const std::string exe = fs::canonical(argv[1], ec).string();
  if (ec) abort_run("no executable at " + std::string(argv[1]));

  char home_template[] = "/tmp/zorv-startup-smoke-XXXXXX";
  const fs::path home = mkdtemp(home_template);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  const fs::path log_file = home / "Library/Logs/com.rarazivid/Zorv Block.log";
  const fs::path output = home / "output.txt";

  std::thread([] {
    std::this_thread::sleep_for(kPatience);
    abort_run("no result within " + std::to_string(kPatience.count()) + " s, waiting for " +
              g_awaited.load());
  }).detach();

  std::optional<SessionBus> bus(home);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  X x;
  auto log_has = [&](const std::string& text, size_t times = 1) {
    return count_of(read_text(log_file), text) >= times;
  };

  // The first launch: shown, logged, launch agent written.
  pid_t first = launch(exe, {}, output);
  await_state("the first launch to finish its setup", [&] {
    if (!running(first)) abort_run("the first launch ended:\n" + read_text(output));
    return log_has("autolaunch().enable() returned ok");
  });
  await_state("the first launch's main window", [&] {
    auto w = x.main_window_of(first);
    return w && w->viewable;
  });
  check_launch_lines(read_text(log_file), exe);
  check_launch_agent(home / "Library/LaunchAgents/Zorv Block.plist", exe);

  // A close request hides the window; the process runs on.
  x.request_close(x.main_window_of(first)->id);
  await_state("the close request to hide the window", [&] {
    if (!running(first)) abort_run("the close request ended the process");
    auto w = x.main_window_of(first);
    if (!w) abort_run("the close request destroyed the window");
    return !w->viewable;
  });

  // A second launch hands over and ends; the first one's window comes back.
  pid_t second = launch(exe, {"--some-argument"}, output);
  std::optional<int> code;
  await_state("the second launch to end",
              [&] { return (code = wait_for_exit(second, 0ms)).has_value(); });
  if (*code != 0)
    fail("the second launch ended with status " + std::to_string(*code) + ":\n" +
         read_text(output));
  await_state("the second launch to bring the window back", [&] {
    if (!running(first)) abort_run("the first launch ended");
    auto w = x.main_window_of(first);
    return w && w->viewable;
  });
  if (log_has("tcc-probe: ===== Zorv Block launch", 2))
    fail("the second launch ran the setup step");
  stop(first);

  // Started at login: the window is built and hidden.
  pid_t autostart = launch(exe, {"--autostart"}, output);
  await_state("the autostart launch to log its hidden start", [&] {
    if (!running(autostart)) abort_run("the autostart launch ended:\n" + read_text(output));
    return log_has("startup: launched by autostart, window hidden");
  });
  // Nothing marks "stays hidden": a hidden page draws no frame to report. A second gives a wrong
  // show its chance; a slow machine can only hide that fault, not fail a right start.
  std::this_thread::sleep_for(1s);
  auto hidden = x.main_window_of(autostart);
  if (!running(autostart)) fail("the autostart launch ended");
  if (hidden && hidden->viewable) fail("the autostart launch shows its window");
  stop(autostart);

  check_first_screen_by_keyboard(x, exe, home / "keyboard");
  check_accessible_window(x, exe, home / "accessible");

  bus.reset();
  fs::remove_all(home, ec);
  if (g_failures) return 1;
  std::printf("startup_smoke: ok\n");
  return 0;
}
