// Start-up of the desktop application: `run` assembles the shell and runs its loop; `setup_app`
// is the setup step that the loop runs once, on the main thread, before any window exists.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/shell/backend.h"
#include "platform/shell/shell.h"
#include "support/identity.h"
#include "support/result.h"

namespace zorv::lib {

using platform::shell::App;

// The services that the setup step starts or syncs, owned by other modules. The defaults are the
// real ones; tests put recorders in their place.
struct StartupServices {
  std::function<void(App&)> enforcer_auto_start;
  std::function<void(App&)> web_automation_auto_start;
  std::function<std::filesystem::path(App&)> canonical_data_path;
  std::function<void(const std::filesystem::path&)> ensure_sync_loop;
  std::function<Status(const std::filesystem::path&, bool force)> sync_extension_mode_native_hosts;
  std::function<bool()> has_accepted_eula;
  std::function<Status(bool force)> sync_firefox_native_host;

  static StartupServices real();
};

inline constexpr std::string_view kAutostartArg = "--autostart";
inline constexpr std::string_view kLaunchLine =
    "tcc-probe: ===== Zorv Block launch (v" ZORV_PACKAGE_VERSION ", profile=release) =====";

// `args` holds the program path first; "--autostart" counts anywhere, the program path included.
bool launched_by_autostart(std::span<const std::string> args);

// The thirteen steps, in order. A fatal step's error is returned and the steps after it do not run.
Status setup_app(App& app, std::span<const std::string> args, const StartupServices& services);

// The shell's configuration for the desktop application.
platform::shell::AppConfig desktop_shell_config();

// Builds the shell on the given backend (its plugins, the setup step, the command dispatcher) and
// runs the loop on the calling thread. Answers the process's exit status.
int run_with_backend(std::unique_ptr<platform::shell::Backend> backend,
                     std::span<const std::string> args);

// The configuration on its own thread, then the window-system module, then run_with_backend.
int run(std::span<const std::string> args);

}  // namespace zorv::lib
