// The self-uninstall: the user's data on request, the login item, our launch agents, the browser
// hooks, the bundle (to the Trash, else by a detached script), the browsers' host processes of
// this bundle (by a second script), then the end of the process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::commands::uninstall {

// The uninstall log ("Library/Logs/com.rarazivid/uninstall.log" under the home folder), its
// folder made first; without a home folder a fresh private folder in the temporary folder.
std::string uninstall_log_path();

// Opened for appending without following a link; -1 on failure (errno set).
int open_uninstall_log(const std::filesystem::path& path);

// The bundle that holds `executable` as "<name>.app/Contents/MacOS/<file>", whose
// "Contents/Info.plist" names our identifier; nothing for any other layout.
std::optional<std::filesystem::path> resolve_app_bundle(std::string_view executable);

// A value written between single quotes of a script: each ' becomes '\''.
std::string quote_for_script(std::string_view value);
// `value` with every character an extended regular expression treats specially escaped.
std::string escape_ere(std::string_view value);

// The killer's text: ends the processes of `uid` whose command line starts with `executable`.
std::string host_killer_script(std::string_view executable, uid_t uid);

// Both run as detached "/bin/bash -c" in a session of their own, writing to `log_fd` (the null
// device when below 0); the self-delete script takes the bundle as its first argument.
Result<pid_t> start_self_delete(const std::filesystem::path& bundle, int log_fd);
Result<pid_t> start_host_killer(std::string_view executable, int log_fd);

// What the command takes from the running process; tests replace both.
struct Environment {
  std::function<std::optional<std::string>()> executable_path;
  // Ends the process soon after the command has answered.
  std::function<void()> exit_soon;
};
Environment default_environment();

Status uninstall_self_macos(platform::shell::App& app, bool delete_user_data);
Status uninstall_self_macos(platform::shell::App& app, bool delete_user_data,
                            const Environment& env);

}  // namespace zorv::commands::uninstall
