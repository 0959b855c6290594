// Plain values shared by the application handle and its backends. Header-only: the window-system
// module includes it without linking the core.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"

namespace zorv::platform::shell {

using Json = nlohmann::json;

struct Rgba {
  double red = 1, green = 1, blue = 1, alpha = 1;
};

struct Size {
  double width = 0, height = 0;
};

struct WindowParams {
  std::string label;
  // A path of the embedded front end, served on the "zorv" scheme.
  std::string entry_path = "/index.html";
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool centred = false;
  bool visible = true;
  bool resizable = true;
  // The title bar is drawn over the content, which fills the whole window.
  bool overlay_title_bar = false;
  std::optional<Rgba> background;
};

enum class ActivationPolicy { Regular = 0, Accessory = 1 };

enum class WindowOp {
  Show,
  Hide,
  Focus,
  Minimise,
  Unminimise,
  ToggleMaximise,
  Centre,
  StartDragging,
  Destroy,  // no close request, no handler can keep it
};

enum class WindowQuery { Visible, Minimised, Focused, Maximised };

struct WindowEvent {
  enum class Kind { CloseRequested, Focused, Blurred, Moved, Resized, Minimised, Restored, Destroyed };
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
      if (!done.exchange(true) && sink) sink(CallResult(make_error("the command ended without a reply")));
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

// Takes the call and answers it (now or later, from any thread) and returns true; returns false
// for a name it does not know, leaving the reply untouched.
using CommandHandler = std::function<bool(Call&)>;

}  // namespace zorv::platform::shell
