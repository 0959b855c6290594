// The shell's plugin commands that the page uses. Each passes the front end's permission list
// first; the rest of that list is data for the check only.
#include <cerrno>
#include <cmath>

#include "app_config/permissions.h"
#include "platform/shell/shell.h"
#include "support/fs.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::platform::shell {
namespace {

// The command's own name, as argument errors spell it.
std::string short_name(const std::string& command) {
  auto bar = command.find('|');
  return bar == std::string::npos ? command : command.substr(bar + 1);
}

class Args {
 public:
  Args(const Call& call) : call_(call), name_(short_name(call.command)) {}

  const Json* find(std::string_view key) const {
    if (!call_.args.is_object()) return nullptr;
    auto it = call_.args.find(key);
    if (it == call_.args.end() || it->is_null()) return nullptr;
    return &*it;
  }

  Result<std::string> string(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_string()) return wrong(key, "a string");
    return v->get<std::string>();
  }
  Result<double> number(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_number()) return wrong(key, "a number");
    return v->get<double>();
  }
  std::string optional_string(std::string_view key, std::string fallback = {}) const {
    const Json* v = find(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
  }

 private:
  Error missing(std::string_view key) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + name_ +
                      "`: command " + name_ + " missing required key " + std::string(key));
  }
  Error wrong(std::string_view key, std::string_view expected) const {
    return make_error("invalid args `" + std::string(key) + "` for command `" + name_ +
                      "`: expected " + std::string(expected));
  }

  const Call& call_;
  std::string name_;
};

MessageDialogSpec::Kind dialog_kind(const std::string& kind) {
  if (kind == "warning") return MessageDialogSpec::Kind::Warning;
  if (kind == "error") return MessageDialogSpec::Kind::Error;
  return MessageDialogSpec::Kind::Info;
}

FileDialogSpec file_dialog_spec(const Json& options, FileDialogSpec::Mode mode) {
  FileDialogSpec spec;
  spec.mode = mode;
  if (!options.is_object()) return spec;
  auto str = [&](const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto flag = [&](const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
  };
  spec.title = str("title");
  spec.default_path = str("defaultPath");
  spec.multiple = mode == FileDialogSpec::Mode::Open && flag("multiple");
  spec.directory = mode == FileDialogSpec::Mode::Open && flag("directory");
  if (auto it = options.find("filters"); it != options.end() && it->is_array()) {
    for (const auto& f : *it) {
      if (!f.is_object()) continue;
      FileFilter filter;
      if (auto n = f.find("name"); n != f.end() && n->is_string())
        filter.name = n->get<std::string>();
      if (auto e = f.find("extensions"); e != f.end() && e->is_array())
        for (const auto& ext : *e)
          if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
      spec.filters.push_back(std::move(filter));
    }
  }
  return spec;
}

// Far more than any list of websites or apps a person keeps as text.
constexpr std::size_t kMaxTextFile = 16 * 1024 * 1024;

// Answers at once for what could never be a text list: a FIFO or device is not waited on (it is
// opened without blocking and looked at first) and a huge file is not read.
Result<std::string> read_text_list(const std::filesystem::path& path) {
  int errnum = 0;
  auto content = files::read_file_at_most(path, kMaxTextFile, files::Links::Follow, &errnum);
  if (content) return content;
  if (errnum == 0 || errnum == EISDIR)
    return make_error("failed to read file at path: " + path.string() + ": not a regular file");
  if (errnum == EFBIG)
    return make_error("failed to read file at path: " + path.string() +
                      ": larger than the 16 MiB a text list may have");
  return make_error("failed to open file at path: " + path.string() + ": " +
                    files::io_error_text(errnum));
}

}  // namespace

bool App::handle_plugin_command(Call& call) {
  const Reply reply = call.reply;
  const std::string& cmd = call.command;
  if (!app_config::command_permitted(cmd, call.args, call.window_label)) {
    log::warn(kLogTarget, "plugin command {} refused for window {}", text::debug_escape(cmd),
              text::debug_quote(call.window_label));
    reply.reject(cmd + " not allowed on window " + call.window_label);
    return true;
  }
  Args args(call);
  auto fail = [&](const std::string& error) {
    reply.reject(error);
    return true;
  };
  auto answer_status = [&](const Status& status) {
    if (status)
      reply.resolve(nullptr);
    else
      reply.reject(status.error());
  };
  auto target_label = [&] { return args.optional_string("label", call.window_label); };

  if (cmd == "plugin:event|listen") {
    auto event = args.string("event");
    if (!event) return fail(event.error());
    std::lock_guard lock(mutex_);
    reply.resolve(next_listener_id_++);
  } else if (cmd == "plugin:event|unlisten") {
    reply.resolve(nullptr);
  } else if (cmd == "plugin:opener|open_url") {
    // The permission check applied the URL scopes. "with" would name a program to start; the
    // system's own handler is the only one used.
    auto url = args.string("url");
    if (!url) return fail(url.error());
    answer_status(backend_->open_url(*url));
  } else if (cmd == "plugin:webview|set_webview_zoom") {
    auto value = args.number("value");
    if (!value) return fail(value.error());
    if (!std::isfinite(*value) || *value <= 0) return fail("invalid zoom factor");
    answer_status(backend_->set_zoom(target_label(), *value));
  } else if (cmd == "plugin:window|start_dragging") {
    answer_status(backend_->window_op(target_label(), WindowOp::StartDragging));
  } else if (cmd == "plugin:window|internal_toggle_maximize") {
    answer_status(backend_->window_op(target_label(), WindowOp::ToggleMaximise));
  } else if (cmd == "plugin:dialog|message" || cmd == "plugin:dialog|ask") {
    auto message = args.string("message");
    if (!message) return fail(message.error());
    MessageDialogSpec spec;
    spec.message = *message;
    spec.title = args.optional_string("title");
    spec.kind = dialog_kind(args.optional_string("kind"));
    bool ask = cmd == "plugin:dialog|ask";
    spec.buttons = ask ? MessageDialogSpec::Buttons::YesNo : MessageDialogSpec::Buttons::Ok;
    spec.ok_label = args.optional_string(ask ? "yesButtonLabel" : "okButtonLabel");
    spec.cancel_label = args.optional_string("noButtonLabel");
    message_dialog(spec, [reply, ask](bool accepted) {
      if (ask)
        reply.resolve(accepted);
      else
        reply.resolve(nullptr);
    });
  } else if (cmd == "plugin:dialog|open" || cmd == "plugin:dialog|save") {
    bool open = cmd == "plugin:dialog|open";
    const Json* options = args.find("options");
    auto spec = file_dialog_spec(options ? *options : Json::object(),
                                 open ? FileDialogSpec::Mode::Open : FileDialogSpec::Mode::Save);
    file_dialog(spec, [reply, multiple = spec.multiple](std::vector<std::string> paths) {
      if (paths.empty())
        reply.resolve(nullptr);
      else if (multiple)
        reply.resolve(paths);
      else
        reply.resolve(paths.front());
    });
  } else if (cmd == "plugin:fs|read_text_file") {
    auto path = args.string("path");
    if (!path) return fail(path.error());
    if (!was_picked(*path)) return fail("forbidden path: " + *path);
    auto content = read_text_list(std::filesystem::path(*path).lexically_normal());
    if (!content) return fail(content.error());
    reply.resolve(text::utf8_lossy(*content));
  } else if (cmd == "plugin:fs|write_text_file") {
    auto path = args.string("path");
    if (!path) return fail(path.error());
    auto contents = args.string("contents");
    if (!contents) return fail(contents.error());
    if (!was_picked(*path)) return fail("forbidden path: " + *path);
    answer_status(files::write_file_atomic(std::filesystem::path(*path).lexically_normal(),
                                           *contents, {.mode = 0644, .keep_existing_mode = true}));
  } else if (cmd == "plugin:shell|execute") {
    // Whatever the list says, nothing is run.
    reply.reject("plugin:shell|execute runs nothing in this application");
  } else {
    reply.reject("Command " + cmd + " not found");
  }
  return true;
}

}  // namespace zorv::platform::shell
