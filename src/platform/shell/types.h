// Plain values shared by the application handle and its backends. Header-only: the window-system
// module includes it without linking the core.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace zorv::platform::shell {

// Objects keep their members in insertion order, so records reach the page in their field order.
using Json = nlohmann::ordered_json;

struct Rgba {
  double red = 1, green = 1, blue = 1, alpha = 1;
};

struct Size {
  double width = 0, height = 0;
};

// Positions and sizes in physical pixels (logical points times the scale factor).
struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct LogicalPosition {
  double x = 0, y = 0;
};

// One display, as the window system reports it.
struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1;
};

struct WindowParams {
  std::string label;
  // A path of the embedded front end, served on the "zorv" scheme.
  std::string entry_path = "/index.html";
  // An outside address ("about:blank") in place of an embedded page. Its page cannot call in and
  // receives no events.
  std::optional<std::string> url;
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  std::optional<LogicalPosition> position;
  bool centred = false;
  bool visible = true;
  bool resizable = true;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  // The title bar is drawn over the content, which fills the whole window.
  bool overlay_title_bar = false;
  std::optional<Rgba> background;
  // The view's zoom from the start, so that the page's first layout is already at its final scale.
  std::optional<double> zoom;
  // Run in the main frame at document start, in this order.
  std::vector<std::string> initialization_scripts;
};

// Receives the events that a native window forwards to its delegate.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual bool responds_to(std::string_view selector) const = 0;
  virtual void perform(std::string_view selector, const Json& event) = 0;
};

// Style mask bits, window levels and collection behaviour bits of the native window.
namespace native {
inline constexpr std::uint64_t kStyleTitled = 1 << 0;
inline constexpr std::uint64_t kStyleClosable = 1 << 1;
inline constexpr std::uint64_t kStyleMiniaturizable = 1 << 2;
inline constexpr std::uint64_t kStyleResizable = 1 << 3;
inline constexpr std::uint64_t kStyleNonactivatingPanel = 1 << 7;
inline constexpr std::uint64_t kStyleFullSizeContentView = 1 << 15;
inline constexpr std::int64_t kLevelNormal = 0;
inline constexpr std::int64_t kLevelFloating = 3;
inline constexpr std::uint64_t kCanJoinAllSpaces = 1 << 0;
inline constexpr std::uint64_t kStationary = 1 << 4;
inline constexpr std::uint64_t kIgnoresCycle = 1 << 6;
inline constexpr std::uint64_t kFullScreenAuxiliary = 1 << 8;
}  // namespace native

// The native side of a window: its class and the properties the panel layer (platform/panel)
// sets. The backend keeps them and maps what has a meaning on its window system.
struct NativeWindowProps {
  std::string class_name = "NSWindow";
  std::uint64_t style_mask = native::kStyleTitled | native::kStyleClosable |
                             native::kStyleMiniaturizable | native::kStyleResizable;
  std::int64_t level = native::kLevelNormal;
  std::uint64_t collection_behavior = 0;
  bool becomes_key_only_if_needed = false;
  bool hides_on_deactivate = false;
  bool works_when_modal = false;
  bool floating_panel = false;
  bool released_when_closed = true;
  bool has_shadow = true;
  bool opaque = true;
  bool accepts_mouse_moved_events = false;
  bool ignores_mouse_events = false;
  bool movable_by_window_background = false;
  double alpha = 1;
  std::optional<Rgba> background;  // unset: the window system's own
  bool content_layer = false;
  double corner_radius = 0;
  // Of every subview of the content view.
  std::uint64_t subview_autoresizing_mask = 0;
  // The close, miniaturize and zoom buttons.
  std::array<bool, 3> buttons_hidden{};
  std::shared_ptr<WindowDelegate> delegate;
};

enum class ActivationPolicy { Regular = 0, Accessory = 1 };

// The look of the shell's own widgets (the menu bar): the system's, or its light or dark variant.
enum class Theme { System, Light, Dark };

enum class WindowOp {
  Show,
  Hide,
  Focus,
  Minimise,
  Unminimise,
  ToggleMaximise,
  Centre,
  StartDragging,
  // In front of other windows without taking the focus or activating the application.
  ShowInactive,
  Destroy,  // no close request, no handler can keep it
};

enum class WindowQuery { Visible, Minimised, Focused };

struct WindowEvent {
  enum class Kind {
    CloseRequested,
    Focused,
    Blurred,
    Moved,
    Resized,
    Minimised,
    Restored,
    Destroyed
  };
  Kind kind;
  std::string label;
  // CloseRequested only: a handler sets it to keep the window and its page alive.
  bool prevent_close = false;
};
using WindowEventHandler = std::function<void(WindowEvent&)>;

struct RunEvent {
  enum class Kind {
    Ready,          // the loop runs; the setup step has just run
    ExitRequested,  // the last window went away, or request_exit
    Reopen,         // the user asked for the application again (a Dock click on macOS)
    Exit,           // the loop is about to end
  };
  Kind kind;
  std::optional<int> exit_code;  // ExitRequested: set when code asked for the exit
  // ExitRequested only: a handler sets it to keep the loop running.
  bool prevent_exit = false;
};
using RunEventHandler = std::function<void(RunEvent&)>;

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

struct TraySpec {
  std::string id;
  // width * height * 4 bytes of RGBA.
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  bool template_image = false;
  std::string tooltip;
};

struct MessageDialogSpec {
  enum class Kind { Info, Warning, Error };
  enum class Buttons { Ok, YesNo };
  std::string title;
  std::string message;
  Kind kind = Kind::Info;
  Buttons buttons = Buttons::Ok;
  std::string ok_label;  // empty: the shell's own
  std::string cancel_label;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct FileDialogSpec {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  std::string title;
  std::string default_path;  // a folder, or for Save also a file name
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
  // Open mode: folders can be chosen as well as files (an application bundle is a folder).
  bool files_and_folders = false;
  // Not attached to any of our windows.
  bool parentless = false;
};

// What a page gets back for one call: a JSON value, or an error text.
using CallResult = Result<Json>;

// The one reply of one call. Copies share the call: the first answer wins and later ones are
// dropped; when the last copy goes without an answer the call fails, so a page never waits for
// ever. Any thread may answer.
class Reply {
 public:
  using Sink = std::function<void(CallResult)>;

  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(Json value) const { state_->answer(CallResult(std::move(value))); }
  void reject(std::string error) const { state_->answer(CallResult(make_error(std::move(error)))); }
  void answer(CallResult result) const { state_->answer(std::move(result)); }
  bool answered() const { return state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
      if (!done.exchange(true) && sink)
        sink(CallResult(make_error("the command ended without a reply")));
    }
    void answer(CallResult result) {
      if (done.exchange(true)) return;
      Sink s = std::move(sink);
      sink = nullptr;
      if (s) s(std::move(result));
    }
    std::atomic<bool> done{false};
    Sink sink;
  };
  std::shared_ptr<State> state_;
};

// A call from a page: the name, the JSON arguments and the label of the calling web view's window
// (web views carry their window's label).
struct Call {
  std::string command;
  Json args = Json::object();
  std::string window_label;
  Reply reply;
};

// Each argument of a call may nest as deep as the data file's reader allows, the argument itself
// counting as the first level.
inline constexpr int kMaxArgumentDepth = 127;

// The error of a call whose argument `key` (empty when the arguments are no object) nests deeper.
inline std::string too_deep_argument_error(std::string_view command, std::string_view key) {
  if (key.empty()) return "recursion limit exceeded";
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: recursion limit exceeded";
}

// A page's message as text ({"cmd": ..., "args": {...}} and whatever else the transport adds),
// parsed without building any array or object below the arguments' limit: copying one that deep
// (as an order-keeping object does when it grows) could run the stack out.
struct ParsedMessage {
  Json value;
  bool too_deep = false;
  std::string too_deep_key;  // the member of "args" that held it, if any
};

// Throws what Json::parse throws for text that is not JSON.
inline ParsedMessage parse_message(std::string_view text) {
  // The message, "args", then the arguments' own levels.
  constexpr int kMaxLevels = kMaxArgumentDepth + 2;
  ParsedMessage out;
  std::string top_key, args_key;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key) {
      if (depth == 1) top_key = parsed.get<std::string>();
      if (depth == 2) args_key = parsed.get<std::string>();
      return true;
    }
    const bool starts =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (!starts || depth + 1 <= kMaxLevels) return true;
    if (!out.too_deep) {
      out.too_deep = true;
      if (top_key == "args") out.too_deep_key = args_key;
    }
    return false;  // dropped, nothing below it is built
  };
  out.value = Json::parse(text.begin(), text.end(), callback);
  return out;
}

// Takes the call and answers it (now or later, from any thread) and returns true; returns false
// for a name it does not know, leaving the reply untouched.
using CommandHandler = std::function<bool(Call&)>;

}  // namespace zorv::platform::shell
