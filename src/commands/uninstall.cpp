#include "commands/uninstall.h"

#include <dirent.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "commands/data.h"
#include "extension_install/extension_install.h"
#include "native_host_install/native_host_install.h"
#include "platform/paths.h"
#include "platform/runner.h"
#include "platform/shell/login_item.h"
#include "platform/trash.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/plist.h"
#include "support/text.h"

namespace zorv::commands::uninstall {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLogTarget = "zorv_block_lib::commands::uninstall";
constexpr std::string_view kBundleError = "could not resolve app bundle path";
constexpr auto kExitDelay = std::chrono::milliseconds(200);

// Standard output and error are the uninstall log, opened by the program: the script never
// names the log, so a link planted there is not followed.
constexpr std::string_view kSelfDeleteScript = R"SCRIPT(echo
echo "[$(date '+%Y-%m-%d %H:%M:%S')] uninstall starting; bundle=$1"
sleep 2
BUNDLE="$1"
if [ ! -e "$BUNDLE" ]; then
  echo "  bundle path doesn't exist; nothing to do"
  exit 0
fi
BASENAME="$(basename -- "$BUNDLE")"
TRASH_DEST="$HOME/.Trash/$BASENAME.$$"
echo "  step 1: mv -> $TRASH_DEST"
# Never through a link: mv would take the bundle into whatever folder it points at.
if [ -L "$HOME/.Trash" ] || [ -L "$TRASH_DEST" ]; then
  echo "  step 1 skipped: the Trash or the name in it is a symbolic link"
else
  mv -f "$BUNDLE" "$TRASH_DEST"
  rc=$?
  if [ $rc -eq 0 ]; then
    echo "  step 1 OK"
    exit 0
  fi
  echo "  step 1 failed (exit=$rc)"
fi
echo "  step 2: osascript (Finder delete POSIX file)"
APPLE_PATH="${BUNDLE//\\/\\\\}"
APPLE_PATH="${APPLE_PATH//\"/\\\"}"
/usr/bin/osascript -e "tell application \"Finder\" to delete POSIX file \"$APPLE_PATH\""
rc=$?
if [ $rc -eq 0 ]; then
  echo "  step 2 OK"
  exit 0
fi
echo "  step 2 failed (exit=$rc)"
echo "  step 3: rm -rf"
/bin/rm -rf "$BUNDLE"
rc=$?
if [ $rc -eq 0 ]; then
  echo "  step 3 OK"
  exit 0
fi
echo "  step 3 failed (exit=$rc)"
echo "  all attempts failed; bundle still at $BUNDLE"
exit 1
)SCRIPT";

// {0} the executable as shown, {1} the uid, {2} the anchored pattern; both texts quoted.
constexpr std::string_view kHostKillerScript = R"SCRIPT(SHOWN='{0}'
echo
echo "[$(date '+%Y-%m-%d %H:%M:%S')] native-host killer starting; pattern='$SHOWN'"
sleep 1
PIDS=$(/usr/bin/pgrep -U {1} -f '{2}' || true)
if [ -z "$PIDS" ]; then
  echo "  no matching processes"
  exit 0
fi
echo "  matched pids: "$PIDS
/bin/kill $PIDS || true
sleep 1
PIDS=$(/usr/bin/pgrep -U {1} -f '{2}' || true)
if [ -n "$PIDS" ]; then
  echo "  still alive after TERM: "$PIDS"; sending KILL"
  /bin/kill -KILL $PIDS || true
fi
echo "  done"
exit 0
)SCRIPT";

// Without a home folder: a private folder per call, so nobody can plant the file beforehand.
fs::path log_file_path() {
  if (auto logs = platform::logs_dir()) {
    const fs::path dir = *logs / identity::kAppIdentifier;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir / "uninstall.log";
  }
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  std::string templ = (tmp / "zorv-block-uninstall.XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return {};
  return fs::path(templ) / "zorv-block-uninstall.log";
}

std::optional<std::string> bundle_identifier(const fs::path& info_plist) {
  auto bytes = files::read_file(info_plist);
  if (!bytes) return std::nullopt;
  auto parsed = plist::parse(*bytes);
  if (!parsed) return std::nullopt;
  const plist::Node root = std::move(*parsed);
  if (plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t id = plist_dict_get_item(root.get(), "CFBundleIdentifier");
  if (!id || plist_get_node_type(id) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(id, &value);
  if (!value) return std::nullopt;
  std::string out(value);
  std::free(value);
  return out;
}

Result<pid_t> start_script(std::string_view script, std::string name, std::vector<std::string> args,
                           int log_fd) {
  platform::runner::Command command{"/bin/bash", {"-c", std::string(script), std::move(name)}};
  for (auto& arg : args) command.args.push_back(std::move(arg));
  platform::runner::DetachedOptions options;
  if (log_fd >= 0) options.output_fd = log_fd;
  options.new_session = true;
  return platform::runner::start_detached(command, options);
}

void exit_after_delay() {
  std::thread([] {
    std::this_thread::sleep_for(kExitDelay);
    log::info(kLogTarget, "uninstall_self_macos: exiting now");
    ::_exit(0);
  }).detach();
}

void remove_launch_agents() {
  auto home = platform::home_dir();
  if (!home) return;
  const fs::path dir = *home / "Library" / "LaunchAgents";
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  if (!listing) return;
  while (dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !text::is_valid_utf8(name)) continue;
    const std::string lower = text::ascii_lower(name);
    if (lower.find("rarazivid") == std::string::npos &&
        lower.find("zorv-block") == std::string::npos)
      continue;
    const fs::path path = dir / name;
    log::info(kLogTarget, "uninstall_self_macos: removing {}", path.string());
    // unlink, not a recursive remove: a folder stays, a link goes but not what it points to.
    if (::unlink(path.c_str()) != 0) {
      const int error = errno;
      log::debug(kLogTarget, "uninstall_self_macos: {} stays: {}", path.string(),
                 files::os_error_text(error));
    }
  }
}

}  // namespace

std::string uninstall_log_path() {
  return text::utf8_lossy(log_file_path().string());
}

int open_uninstall_log(const fs::path& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::optional<fs::path> resolve_app_bundle(std::string_view executable) {
  if (executable.empty() || !text::is_valid_utf8(executable)) return std::nullopt;
  // The host killer matches command lines, where a control character does not show as itself.
  for (unsigned char c : executable)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  const fs::path exe(executable);
  if (!exe.is_absolute()) return std::nullopt;
  const fs::path macos = exe.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path bundle = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
  // Byte for byte: "X.APP" is no bundle; ".app" alone is a hidden name, not an extension.
  if (bundle.extension() != ".app") return std::nullopt;
  if (bundle_identifier(contents / "Info.plist") != identity::kAppIdentifier) return std::nullopt;
  return bundle;
}

std::string quote_for_script(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out;
}

std::string escape_ere(std::string_view value) {
  static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
  std::string out;
  out.reserve(value.size() * 2);
  for (char c : value) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string host_killer_script(std::string_view executable, uid_t uid) {
  // Built in steps: GCC 12 at -O3 takes "^" + temporary for an overlapping copy (-Wrestrict).
  std::string pattern = "^";
  pattern += escape_ere(executable);
  pattern += "( |$)";
  const std::string slots[] = {quote_for_script(executable), std::to_string(uid),
                               quote_for_script(pattern)};
  // One pass, so a slot's own text is never taken for a placeholder.
  std::string out;
  const std::string_view t = kHostKillerScript;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '{' && i + 2 < t.size() && t[i + 2] == '}' && t[i + 1] >= '0' && t[i + 1] <= '2') {
      out += slots[t[i + 1] - '0'];
      i += 2;
    } else {
      out += t[i];
    }
  }
  return out;
}

Result<pid_t> start_self_delete(const fs::path& bundle, int log_fd) {
  return start_script(kSelfDeleteScript, "zorv-block-uninstall", {bundle.string()}, log_fd);
}

Result<pid_t> start_host_killer(std::string_view executable, int log_fd) {
  return start_script(host_killer_script(executable, ::getuid()), "zorv-block-host-killer", {},
                      log_fd);
}

Environment default_environment() {
  return {[] { return platform::shell::LoginItem::executable_path(); }, exit_after_delay};
}

Status uninstall_self_macos(platform::shell::App& app, bool delete_user_data) {
  return uninstall_self_macos(app, delete_user_data, default_environment());
}

Status uninstall_self_macos(platform::shell::App& app, bool delete_user_data,
                            const Environment& env) {
  log::info(kLogTarget, "uninstall_self_macos: starting (delete_user_data={})", delete_user_data);
  // Before any step: a build tree or a copied executable must not wipe anything.
  const auto executable = env.executable_path();
  const auto bundle = executable ? resolve_app_bundle(*executable) : std::nullopt;
  if (!bundle) return make_error(std::string(kBundleError));

  if (delete_user_data) data::wipe_user_data(data::ShellDataDir(app));
  if (auto disabled = app.login_item().disable(); !disabled)
    log::warn(kLogTarget, "uninstall_self_macos: autostart.disable failed: {}", disabled.error());
  remove_launch_agents();
  (void)native_host_install::uninstall();  // always succeeds; it logs what fails itself
  if (auto removed = extension_install::uninstall(); !removed)
    log::warn(kLogTarget, "uninstall_self_macos: extension-install uninstall failed: {}",
              removed.error());

  const fs::path log_path = log_file_path();
  const int log_fd = open_uninstall_log(log_path);
  if (log_fd < 0)
    log::warn(kLogTarget, "uninstall_self_macos: cannot open {}: {}",
              text::utf8_lossy(log_path.string()), files::os_error_text(errno));
  struct CloseLog {
    int fd;
    ~CloseLog() {
      if (fd >= 0) ::close(fd);
    }
  } close_log{log_fd};

  const std::string bundle_text = bundle->string();
  if (auto moved = platform::trash::move_to_trash(*bundle)) {
    log::info(kLogTarget, "uninstall_self_macos: bundle moved to Trash via NSFileManager: {}",
              bundle_text);
  } else {
    log::warn(kLogTarget,
              "uninstall_self_macos: NSFileManager.trashItemAtURL failed ({}); spawning bash "
              "fallback for {}",
              moved.error(), bundle_text);
    if (auto started = start_self_delete(*bundle, log_fd); !started)
      return make_error("self-delete spawn failed: " + started.error());
  }

  if (auto started = start_host_killer(*executable, log_fd); !started)
    log::warn(kLogTarget, "uninstall_self_macos: native-host killer spawn failed: {}",
              started.error());

  try {
    env.exit_soon();
  } catch (const std::system_error& e) {
    log::warn(kLogTarget, "uninstall_self_macos: exit thread failed: {}", e.what());
  }
  return ok_status();
}

}  // namespace zorv::commands::uninstall
