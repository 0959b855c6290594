#include "lib/setup.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "app_config/app_config.h"
#include "app_config/assets.h"
#include "app_group/app_group.h"
#include "commands/app_blocking.h"
#include "commands/data.h"
#include "commands/enforcement.h"
#include "commands/web_automation.h"
#include "cross_app_consent/cross_app_consent.h"
#include "lib/dispatcher.h"
#include "lib/main_window.h"
#include "lib/tray_icon.h"
#include "lib/window_life.h"
#include "native_host_install/native_host_install.h"
#include "platform/panel/panel.h"
#include "platform/shell/loader.h"
#include "platform/shell/login_item.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::lib {

using platform::shell::ActivationPolicy;
using platform::shell::Menu;
using platform::shell::MenuItem;
using platform::shell::WindowEvent;

namespace {

constexpr std::string_view kLogTarget = identity::kLogTargetRoot;
// What a failed start-up ends the process with.
constexpr int kFatalStatus = 101;

Status attach_logging(App& app) {
  auto dir = app.app_log_dir();
  if (!dir) return make_error("the log folder cannot be found: no home folder");
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return make_error("create " + dir->string() + ": " + ec.message());
  std::vector<std::unique_ptr<log::Sink>> sinks;
  try {
    sinks.push_back(
        std::make_unique<log::FileSink>(*dir / (std::string(identity::kProductName) + ".log")));
  } catch (const std::system_error& e) {
    return make_error(e.what());
  }
  sinks.push_back(std::make_unique<log::StdoutSink>());
  log::attach(std::move(sinks), log::Level::Info);
  return ok_status();
}

Status install_menus(App& app) {
  auto menu = app.default_menu();
  if (!menu) return make_error("the default menu cannot be built");
  auto help = menu->find_submenu("Help");
  auto window = menu->find_submenu("Window");

  if (help) {
    help->append(MenuItem::separator());
    help->append(MenuItem::normal("help_report_issue", "Report an issue"));
    help->append(MenuItem::normal("help_contact_us", "Contact us"));
    help->append(MenuItem::normal("help_who_we_are", "Who we are"));
  }

  if (window) {
    for (const auto& item : window->items()) {
      if (item->kind == MenuItem::Kind::Predefined && item->text == "Zoom") {
        window->set_item_text(item, "Fill screen");
        break;
      }
    }
    window->append(MenuItem::normal("window_zoom_in", "Zoom In", "CmdOrCtrl+="));
    window->append(MenuItem::normal("window_zoom_out", "Zoom Out", "CmdOrCtrl+-"));
    auto context = std::make_shared<ReopenContext>();
    context->app = &app;
    context->window_menu = window;
    context->separator = MenuItem::separator();
    context->reopen_item = MenuItem::normal(std::string(kReopenItemId), "Reopen Main Window");
    sync_reopen_menu_item(*context);
    app.on_window_event(kMainLabel, [context](WindowEvent&) { sync_reopen_menu_item(*context); });
    app.set_menu_event_handler(
        [context, &app](std::string_view id) { handle_menu_event(*context, app, id); });
  }

  return app.set_app_menu(menu);
}

void sync_host_manifests(App& app, const StartupServices& services) {
  std::filesystem::path data_file = services.canonical_data_path(app);
  // A save cut short by a crash leaves its temporary file, which nothing else ever removes.
  if (std::size_t removed = files::remove_atomic_write_leftovers(data_file); removed > 0)
    log::info(kLogTarget, "removed {} leftover temporary file(s) of the data file", removed);
  services.ensure_sync_loop(data_file);
  if (auto synced = services.sync_extension_mode_native_hosts(data_file, false); !synced)
    log::warn(kLogTarget, "native-host sync for extension-mode browsers failed: {}",
              synced.error());
  if (services.has_accepted_eula()) {
    if (auto synced = services.sync_firefox_native_host(false); !synced)
      log::warn(kLogTarget, "native-host sync for firefox failed: {}", synced.error());
  }
}

void probe_notifications(App& app) {
  log::info(kLogTarget, "tcc-probe: about to check notification permission_state");
  auto state = app.notification_permission_state();
  log::info(kLogTarget, "tcc-probe: notification permission_state: Ok({})",
            platform::shell::debug_name(state));
  log::info(kLogTarget, "tcc-probe: about to call notification request_permission");
  auto requested = app.request_notification_permission();
  log::info(kLogTarget, "tcc-probe: notification request_permission -> {}",
            platform::shell::debug_name(requested));
}

void enable_login_item(App& app) {
  log::info(kLogTarget, "tcc-probe: about to call autolaunch().enable() (LaunchAgent plist write)");
  if (auto enabled = app.login_item().enable(); !enabled) {
    log::warn(kLogTarget, "autostart enable failed: {}", enabled.error());
    return;
  }
  log::info(kLogTarget, "tcc-probe: autolaunch().enable() returned ok; exe={}",
            text::debug_optional(platform::shell::LoginItem::executable_path()));
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(kFatalStatus);
}

}  // namespace

StartupServices StartupServices::real() {
  StartupServices s;
  s.enforcer_auto_start = [](App& app) { commands::enforcement::auto_start(app); };
  s.web_automation_auto_start = [](App& app) { commands::web_automation::auto_start(app); };
  s.canonical_data_path = [](App& app) {
    auto path = commands::data::canonical_data_path(commands::data::ShellDataDir(app));
    return path ? *path : commands::data::canonical_data_path_static();
  };
  s.ensure_sync_loop = [](const std::filesystem::path& path) { app_group::ensure_sync_loop(path); };
  s.sync_extension_mode_native_hosts = [](const std::filesystem::path& path, bool force) {
    return native_host_install::sync_extension_mode_native_hosts(path, force);
  };
  s.has_accepted_eula = [] { return cross_app_consent::has_accepted_eula_in_data(); };
  s.sync_firefox_native_host = [](bool force) {
    return native_host_install::sync_firefox_native_host(force);
  };
  return s;
}

bool launched_by_autostart(std::span<const std::string> args) {
  for (const auto& arg : args)
    if (arg == kAutostartArg) return true;
  return false;
}

Status setup_app(App& app, std::span<const std::string> args, const StartupServices& services) {
  const bool autostart = launched_by_autostart(args);

  if (auto logging = attach_logging(app); !logging) return logging;
  log::info(kLogTarget, "{}", kLaunchLine);
  if (auto failure = app.single_instance_failure(); !failure.empty())
    log::error(kLogTarget, "{}; this launch runs without the single-instance guard", failure);

  app.set_activation_policy(autostart ? ActivationPolicy::Accessory : ActivationPolicy::Regular);
  install_terminate_guard(app);

  if (auto built = build_main_window(app, "main window"); !built) return built;
  if (auto menus = install_menus(app); !menus) return menus;
  // The shell owns the icon from here on.
  if (auto tray = app.create_tray(
          tray_spec(), [&app](const platform::shell::TrayEvent& e) { handle_tray_event(app, e); });
      !tray)
    return tray;

  // Each state is registered before the start that stores a handle in it.
  app.manage_new<commands::app_blocking::AppWatcherState>();
  app.manage_new<commands::enforcement::EnforcerState>();
  services.enforcer_auto_start(app);
  app.manage_new<commands::web_automation::WebAutomationState>();
  services.web_automation_auto_start(app);

  sync_host_manifests(app, services);
  probe_notifications(app);
  enable_login_item(app);

  if (app.window_exists(kMainLabel))
    app.on_window_event(kMainLabel,
                        [&app](WindowEvent& event) { handle_main_close_request(app, event); });
  if (app.window_exists(kMainLabel) && autostart) {
    log::debug_if_failed(kLogTarget, "startup: hide", app.hide(kMainLabel));
    log::info(kLogTarget, "startup: launched by autostart, window hidden");
  }
  return ok_status();
}

platform::shell::AppConfig desktop_shell_config() {
  platform::shell::AppConfig config;
  config.product_name = std::string(identity::kProductName);
  config.identifier = std::string(identity::kAppIdentifier);
  config.serve_asset = [](std::string_view path) {
    auto answer = app_config::serve(path);
    return platform::shell::SchemeResponse{answer.status, std::move(answer.headers),
                                           std::move(answer.body)};
  };
  config.login_item_args = {std::string(kAutostartArg)};
  // The guard's instance is named after a path in the per-user folder, beside the data; the
  // guard writes there only when it finds no private folder to meet in.
  if (auto dir = commands::data::HomeAppDataDir().app_data_dir())
    config.single_instance_socket = *dir / "instance.sock";
  return config;
}

int run_with_backend(std::unique_ptr<platform::shell::Backend> backend,
                     std::span<const std::string> args) {
  App app(std::move(backend), desktop_shell_config());

  // The plugins, in order. Of dialogs, file access, process launching, URL opening and
  // notifications the shell carries its own; single instance, panels and the login item need
  // their part here.
  auto first = app.ensure_single_instance(
      [](App& running, std::vector<std::string> second_args, std::string cwd) {
        handle_second_instance(running, second_args, cwd);
      },
      std::vector<std::string>(args.begin(), args.end()));
  if (first && !*first) return 0;
  platform::panel::panel_manager(app);

  app.set_command_handler([&app](platform::shell::Call& call) { return all_commands(app, call); });
  const std::vector<std::string> launch_args(args.begin(), args.end());
  const StartupServices services = StartupServices::real();
  auto result = app.run([&](App& a) { return setup_app(a, launch_args, services); },
                        [&app](platform::shell::RunEvent& event) { handle_run_event(app, event); });
  commands::enforcement::stop_loop(app);
  if (!result) fatal(result.error());
  return 0;
}

int run(std::span<const std::string> args) {
  auto config = app_config::build_config_on_own_thread();
  if (!config) fatal(config.error());
  auto backend = platform::shell::load_gtk_backend();
  if (!backend) fatal("error while building the application: " + backend.error());
  return run_with_backend(std::move(*backend), args);
}

}  // namespace zorv::lib
