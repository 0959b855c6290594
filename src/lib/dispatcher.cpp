#include "lib/dispatcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_watcher/app_watcher.h"
#include "blocking_method/blocking_method.h"
#include "commands/app_blocking.h"
#include "commands/apps.h"
#include "commands/blocking_method_cmd.h"
#include "commands/browser_ext.h"
#include "commands/browser_open.h"
#include "commands/browser_profiles.h"
#include "commands/data.h"
#include "commands/diagnostics.h"
#include "commands/enforcement.h"
#include "commands/enforcement_toggle.h"
#include "commands/grace.h"
#include "commands/helper_shim.h"
#include "commands/migration.h"
#include "commands/safari_bridge.h"
#include "commands/uninstall.h"
#include "commands/web_automation.h"
#include "cross_app_consent/cross_app_consent.h"
#include "extension_install/extension_install.h"
#include "lib/main_window.h"
#include "lib/shell_adapters.h"
#include "models/records.h"
#include "native_host/payload_cache.h"
#include "native_host_install/native_host_install.h"
#include "platform/shell/shell.h"
#include "profile_scan/profile_scan.h"
#include "support/identity.h"
#include "support/json.h"
#include "support/json_reader.h"
#include "support/pool.h"
#include "web_automation/web_automation.h"

namespace zorv::lib {
namespace {

using platform::shell::App;
using platform::shell::Call;
using Json = platform::shell::Json;

// The enforcement switch's one question to the block evaluator.
class EvaluatorScheduleCheck final : public commands::enforcement_toggle::ScheduleCheck {
 public:
  bool schedule_blocks_now(const std::filesystem::path& data_file) const override {
    const auto payload = native_host::shared_payloads().current(data_file);
    return std::any_of(payload->blocks.begin(), payload->blocks.end(),
                       [](const native_host::BlockInfo& b) { return b.source == "schedule"; });
  }
};

// A non-negative integer is unsigned however it is held (parsed text holds it unsigned, a value
// built in code may hold it signed).
json::Number number_of(const Json& v) {
  if (v.is_number_unsigned()) return {json::Number::Kind::kUnsigned, v.get<std::uint64_t>()};
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return {json::Number::Kind::kUnsigned, static_cast<std::uint64_t>(v.get<std::int64_t>())};
  if (v.is_number_integer()) return {json::Number::Kind::kSigned, 0, v.get<std::int64_t>()};
  return {json::Number::Kind::kFloat, 0, 0, v.get<double>()};
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json::describe(v), expected);
}

// An unsigned integer no larger than `max`, or the reader's message.
Result<std::uint64_t> read_unsigned(const Json& v, std::uint64_t max, std::string_view expected) {
  if (!v.is_number()) return make_error(invalid_type(v, expected));
  const auto n = number_of(v);
  if (auto problem = json::unsigned_problem(n, max, expected); !problem.empty())
    return make_error(std::move(problem));
  return n.u;
}

// A boolean argument that may be left out. Plain states rather than a nested optional: g++ 12
// at -O2 takes the nested form's payload for uninitialised once inlined.
struct OptionalBoolArg {
  enum State : std::uint8_t { kFailed, kNone, kFalse, kTrue } state;

  bool read() const { return state != kFailed; }
  std::optional<bool> value() const {
    if (state == kNone) return std::nullopt;
    return state == kTrue;
  }
};

// One call being dispatched: its arguments are taken one by one, and the first that cannot be
// taken answers the call, after which the handler stops.
class Ctx {
 public:
  Ctx(App& app, Call& call) : app(app), call_(call) {}

  App& app;

  const std::string& command() const { return call_.command; }
  const std::string& window_label() const { return call_.window_label; }

  void ok(Json value = nullptr) { call_.reply.resolve(std::move(value)); }
  void fail(std::string text) { call_.reply.reject(std::move(text)); }
  void status(const Status& s) { s ? ok() : fail(s.error()); }
  // For a body that answers later, from another thread.
  platform::shell::Reply reply() const { return call_.reply; }

  // --- named arguments ---------------------------------------------------------------------------
  std::optional<std::string> string(std::string_view key) {
    return take<std::string>(key, [](const Json& v) -> Result<std::string> {
      if (!v.is_string()) return make_error(invalid_type(v, "a string"));
      return v.get<std::string>();
    });
  }
  std::optional<double> number(std::string_view key) {
    return take<double>(key, [](const Json& v) -> Result<double> {
      if (!v.is_number()) return make_error(invalid_type(v, "f64"));
      return v.get<double>();
    });
  }
  std::optional<std::uint64_t> u64(std::string_view key) {
    return take<std::uint64_t>(key, [](const Json& v) {
      return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
    });
  }
  std::optional<bool> boolean(std::string_view key) {
    return take<bool>(key, [](const Json& v) -> Result<bool> {
      if (!v.is_boolean()) return make_error(invalid_type(v, "a boolean"));
      return v.get<bool>();
    });
  }
  // Missing and null are both none; only a failed read answers the call.
  OptionalBoolArg optional_boolean(std::string_view key) {
    if (!object(key)) return {OptionalBoolArg::kFailed};
    auto it = call_.args.find(key);
    if (it == call_.args.end() || it->is_null()) return {OptionalBoolArg::kNone};
    if (!it->is_boolean()) {
      argument_failure(key, invalid_type(*it, "a boolean"));
      return {OptionalBoolArg::kFailed};
    }
    return {it->get<bool>() ? OptionalBoolArg::kTrue : OptionalBoolArg::kFalse};
  }
  std::optional<std::vector<std::string>> strings(std::string_view key) {
    return take<std::vector<std::string>>(key,
                                          [](const Json& v) -> Result<std::vector<std::string>> {
                                            if (!v.is_array())
                                              return make_error(invalid_type(v, "a sequence"));
                                            std::vector<std::string> out;
                                            out.reserve(v.size());
                                            for (const auto& item : v) {
                                              if (!item.is_string())
                                                return make_error(invalid_type(item, "a string"));
                                              out.push_back(item.get<std::string>());
                                            }
                                            return out;
                                          });
  }
  std::optional<std::vector<std::uint32_t>> pids(std::string_view key) {
    return take<std::vector<std::uint32_t>>(
        key, [](const Json& v) -> Result<std::vector<std::uint32_t>> {
          if (!v.is_array()) return make_error(invalid_type(v, "a sequence"));
          std::vector<std::uint32_t> out;
          out.reserve(v.size());
          for (const auto& item : v) {
            auto pid = read_unsigned(item, std::numeric_limits<std::uint32_t>::max(), "u32");
            if (!pid) return make_error(pid.error());
            out.push_back(static_cast<std::uint32_t>(*pid));
          }
          return out;
        });
  }
  // The value itself, not a copy: a value deeper than the reader's limit is refused before
  // anything walks it recursively.
  const Json* any(std::string_view key) {
    auto value = take<const Json*>(key, [](const Json& v) -> Result<const Json*> {
      if (json::nests_deeper_than(v, json::kMaxDepth))
        return make_error("recursion limit exceeded");
      return &v;
    });
    return value ? *value : nullptr;
  }
  std::optional<models::AppData> app_data(std::string_view key) {
    return take<models::AppData>(key, [](const Json& v) { return models::read_app_data(v); });
  }

  // --- injected parameters
  // -------------------------------------------------------------------------
  template <typename S>
  std::shared_ptr<S> state() {
    auto s = app.state<S>();
    if (!s)
      fail(
          fmt::format("state not managed for field `state` on command `{}`. You must call "
                      "`.manage()` before using this command",
                      command()));
    return s;
  }
  // The calling web view's window.
  bool window() {
    if (app.window_exists(call_.window_label)) return true;
    fail("no window labelled " + call_.window_label);
    return false;
  }

 private:
  template <typename T, typename Read>
  std::optional<T> take(std::string_view key, Read read) {
    if (!object(key)) return std::nullopt;
    auto it = call_.args.find(key);
    if (it == call_.args.end())
      return argument_failure(key,
                              fmt::format("command {} missing required key {}", command(), key));
    Result<T> value = read(*it);
    if (!value) return argument_failure(key, value.error());
    return std::move(value).value();
  }

  // A call whose arguments are not a JSON object carries raw bytes.
  bool object(std::string_view key) {
    if (call_.args.is_object()) return true;
    argument_failure(key, fmt::format("command {} expected a value for key {} but the IPC call "
                                      "used a bytes payload",
                                      command(), key));
    return false;
  }

  std::nullopt_t argument_failure(std::string_view key, std::string_view detail) {
    fail(fmt::format("invalid args `{}` for command `{}`: {}", key, command(), detail));
    return std::nullopt;
  }

  Call& call_;
};

Json helper_success() {
  return Json(commands::helper_shim::to_json(commands::helper_shim::HelperResult{}));
}

// The blocking work of a pool command, awaited on its worker.
template <typename F>
auto on_pool(F f) {
  return pool::run_blocking(std::move(f));
}

// --- the handlers, in the table's order
// -----------------------------------------------------------

namespace data = commands::data;
namespace browser_ext = commands::browser_ext;
namespace migration = commands::migration;
namespace helper_shim = commands::helper_shim;

// The page's theme reaches the core only in its settings: the menu bar takes it from what the
// page loads and saves (shown by the page even when the save fails).
void load_data(Ctx& c) {
  auto loaded = data::load_data(data::ShellDataDir(c.app));
  if (!loaded) return c.fail(loaded.error());
  c.app.set_theme(page_theme(loaded->settings));
  c.ok(Json::parse(models::write_compact(*loaded)));
}

void save_data(Ctx& c) {
  auto record = c.app_data("data");
  if (!record) return;
  c.app.set_theme(page_theme(record->settings));
  c.status(data::save_data(data::ShellDataDir(c.app), std::move(*record)));
}

void get_app_version(Ctx& c) {
  c.ok(data::get_app_version());
}

void set_window_size(Ctx& c) {
  if (!c.window()) return;
  auto width = c.number("width");
  if (!width) return;
  auto height = c.number("height");
  if (!height) return;
  ShellWindowSizing window(c.app, c.window_label());
  c.status(data::set_window_size(window, *width, *height));
}

void get_enforcement_enabled(Ctx& c) {
  c.ok(commands::enforcement_toggle::get_enforcement_enabled(data::ShellDataDir(c.app)));
}

void set_enforcement_enabled(Ctx& c) {
  auto enabled = c.boolean("enabled");
  if (!enabled) return;
  auto stored = commands::enforcement_toggle::set_enforcement_enabled(
      data::ShellDataDir(c.app), EvaluatorScheduleCheck(), *enabled);
  stored ? c.ok(*stored) : c.fail(stored.error());
}

void get_extension_grace_seconds(Ctx& c) {
  c.ok(commands::grace::get_extension_grace_seconds(data::ShellDataDir(c.app)));
}

void set_extension_grace_seconds(Ctx& c) {
  auto seconds = c.u64("seconds");
  if (!seconds) return;
  auto stored = commands::grace::set_extension_grace_seconds(data::ShellDataDir(c.app), *seconds);
  stored ? c.ok(*stored) : c.fail(stored.error());
}

void get_blocking_methods(Ctx& c) {
  c.ok(blocking_method::read_map(data::ShellDataDir(c.app)));
}

void set_blocking_method(Ctx& c) {
  auto browser = c.string("browser");
  if (!browser) return;
  auto method = c.string("method");
  if (!method) return;
  IntegrationBrowserSetup setup;
  auto map = commands::blocking_method_cmd::set_blocking_method(data::ShellDataDir(c.app), setup,
                                                                *browser, *method);
  map ? c.ok(*map) : c.fail(map.error());
}

void activate_app(Ctx& c) {
  if (!c.window()) return;
  browser_ext::activate_app(c.app, c.window_label());
  c.ok();
}

void hide_main_window(Ctx& c) {
  if (!c.window()) return;
  browser_ext::hide_main_window(c.app, c.window_label());
  c.ok();
}

void resize_blocking_warning_inner_size(Ctx& c) {
  if (!c.window()) return;
  auto width = c.number("width");
  if (!width) return;
  auto height = c.number("height");
  if (!height) return;
  c.status(
      browser_ext::resize_blocking_warning_inner_size(c.app, c.window_label(), *width, *height));
}

void enter_blocking_warning_panel_mode(Ctx& c) {
  const std::uint32_t before = app_watcher::BLOCKING_WARNING_LAYERS.fetch_add(1);
  if (before == 0) {
    c.app.set_activation_policy(platform::shell::ActivationPolicy::Regular);
    browser_ext::enter_blocking_warning_mode(c.app);
  }
  c.ok();
}

void leave_blocking_warning_panel_mode(Ctx& c) {
  if (app_watcher::lower_warning_layers() == 1) browser_ext::leave_blocking_warning_mode(c.app);
  c.ok();
}

void lets_go_acknowledge(Ctx& c) {
  app_watcher::USER_ACK_PENDING.exchange(true);
  app_watcher::BLOCKING_WARNING_LAYERS.exchange(0);
  browser_ext::leave_blocking_warning_mode(c.app);
  c.ok();
}

void is_microsoft_store_package(Ctx& c) {
  c.ok(false);
}

void open_url_in_browser(Ctx& c) {
  auto browser = c.string("browser");
  if (!browser) return;
  auto url = c.string("url");
  if (!url) return;
  c.status(browser_ext::open_url_in_browser(*browser, *url));
}

void open_browser_extension_settings(Ctx& c) {
  auto browser = c.string("browser");
  if (!browser) return;
  c.status(browser_ext::open_browser_extension_settings(*browser));
}

void scan_browser_profiles(Ctx& c) {
  auto scan = on_pool([] { return profile_scan::to_json(browser_ext::scan_browser_profiles()); });
  scan ? c.ok(Json(*scan)) : c.fail("join error: " + scan.error());
}

void browser_profiles_compliant(Ctx& c) {
  auto compliant = on_pool([] { return browser_ext::browser_profiles_compliant(); });
  compliant ? c.ok(*compliant) : c.fail("join error: " + compliant.error());
}

void is_firefox_installed(Ctx& c) {
  c.ok(profile_scan::firefox_app_installed());
}

void install_extension_hints(Ctx& c) {
  c.status(extension_install::install_extension_hints());
}

void uninstall_extension_hints(Ctx& c) {
  (void)extension_install::uninstall();  // always succeeds; it logs what fails itself
  c.ok();
}

void install_native_host(Ctx& c) {
  c.status(native_host_install::install_native_host(c.app));
}

void uninstall_native_host(Ctx& c) {
  (void)native_host_install::uninstall();  // always succeeds; it logs what fails itself
  c.ok();
}

void ensure_firefox_native_host(Ctx& c) {
  c.status(native_host_install::ensure_firefox_native_host());
}

void enforcer_start(Ctx& c) {
  auto state = c.state<commands::enforcement::EnforcerState>();
  if (!state) return;
  commands::enforcement::enforcer_start(c.app, *state);
  c.ok();
}

void enforcer_pause(Ctx& c) {
  auto state = c.state<commands::enforcement::EnforcerState>();
  if (!state) return;
  commands::enforcement::enforcer_pause(*state);
  c.ok();
}

void sync_safari_fda_access(Ctx& c) {
  c.ok(cross_app_consent::sync_safari_fda_access());
}

void check_safari_fda_access(Ctx& c) {
  c.ok(Json(commands::safari_bridge::to_json(commands::safari_bridge::check_safari_fda_access())));
}

void open_safari_fda_settings(Ctx& c) {
  c.status(commands::safari_bridge::open_safari_fda_settings());
}

void complete_safari_fda_onboarding(Ctx& c) {
  c.status(commands::safari_bridge::complete_safari_fda_onboarding());
}

void open_safari_extension_settings(Ctx& c) {
  c.status(commands::safari_bridge::open_safari_extension_settings());
}

void web_automation_start(Ctx& c) {
  auto state = c.state<commands::web_automation::WebAutomationState>();
  if (!state) return;
  commands::web_automation::web_automation_start(c.app, *state);
  c.ok();
}

void web_automation_pause(Ctx& c) {
  auto state = c.state<commands::web_automation::WebAutomationState>();
  if (!state) return;
  commands::web_automation::web_automation_pause(*state);
  c.ok();
}

void web_automation_permission_status(Ctx& c) {
  auto state = c.state<commands::web_automation::WebAutomationState>();
  if (!state) return;
  const auto launch_probe = c.optional_boolean("launchProbe");
  if (!launch_probe.read()) return;
  auto list = on_pool([&app = c.app, state, probe = launch_probe.value()] {
    return commands::web_automation::web_automation_permission_status(app, *state, probe);
  });
  if (!list) return c.fail(list.error());
  if (!*list) return c.fail(list->error());
  Json out = Json::array();
  for (const auto& info : list->value()) out.push_back(Json(web_automation::to_json(info)));
  c.ok(std::move(out));
}

void request_automation_permission(Ctx& c) {
  auto browser = c.string("browser");
  if (!browser) return;
  auto done = on_pool(
      [name = *browser] { return commands::web_automation::request_automation_permission(name); });
  if (!done) return c.fail(done.error());
  c.status(*done);
}

void open_automation_settings(Ctx& c) {
  c.status(web_automation::open_automation_settings());
}

// The blocked-apps bodies run in call order off the main thread (commands::app_blocking::
// run_in_order) and answer from there, so a stop never holds the main thread that a pass needs.
void answer_in_order(Ctx& c, std::function<void()> body, Json answer) {
  commands::app_blocking::run_in_order(
      [body = std::move(body), answer = std::move(answer), reply = c.reply()] {
        try {
          body();
          reply.resolve(answer);
        } catch (const std::exception& e) {
          reply.reject(e.what());
        }
      });
}

// Both blocked-apps commands: application handle, "apps", "newlyAdded", state.
void feed_blocked_apps(Ctx& c, Json answer) {
  auto apps = c.strings("apps");
  if (!apps) return;
  auto newly_added = c.strings("newlyAdded");
  if (!newly_added) return;
  auto state = c.state<commands::app_blocking::AppWatcherState>();
  if (!state) return;
  answer_in_order(
      c,
      [app = &c.app, apps = std::move(*apps), newly_added = std::move(*newly_added),
       state]() mutable {
        commands::app_blocking::set_blocked_apps(*app, std::move(apps), std::move(newly_added),
                                                 *state);
      },
      std::move(answer));
}

void set_blocked_apps(Ctx& c) {
  feed_blocked_apps(c, nullptr);
}

void set_blocked_apps_via_helper(Ctx& c) {
  feed_blocked_apps(c, helper_success());
}

void clear_blocked_apps(Ctx& c) {
  auto state = c.state<commands::app_blocking::AppWatcherState>();
  if (!state) return;
  answer_in_order(
      c, [state] { commands::app_blocking::clear_blocked_apps(*state); }, nullptr);
}

void app_blocking_bring_forward_then_quit_again(Ctx& c) {
  auto pids = c.pids("pids");
  if (!pids) return;
  app_watcher::user_request_activate_then_polite_quit_round(
      std::move(*pids), browser_ext::activate_external_process_by_pid);
  c.ok();
}

void list_installed_apps(Ctx& c) {
  Json out = Json::array();
  for (const auto& app : commands::apps::list_installed_apps_macos())
    out.push_back(Json(commands::apps::to_json(app)));
  c.ok(std::move(out));
}

void open_app_picker(Ctx& c) {
  c.ok(commands::apps::open_app_picker(c.app));
}

void get_system_diagnostics(Ctx& c) {
  c.ok(Json(commands::diagnostics::get_system_diagnostics(c.app)));
}

void migration_pending(Ctx& c) {
  c.ok(migration::migration_pending_sync());
}

void migration_was_pending_at_launch(Ctx& c) {
  migration::ensure_launch_snapshot();
  c.ok(migration::MIGRATION_WAS_PENDING_AT_LAUNCH.load() == 1);
}

void user_came_from_v1x(Ctx& c) {
  c.ok(migration::user_came_from_v1x());
}

void onboarding_state(Ctx& c) {
  auto state =
      on_pool([&app = c.app] { return migration::to_json(migration::onboarding_state(app)); });
  state ? c.ok(Json(*state)) : c.fail(state.error());
}

void run_upgrade_migration(Ctx& c) {
  c.ok(migration::run_upgrade_migration(c.app));
}
void strip_hosts_markers(Ctx& c) {
  c.ok(migration::strip_hosts_markers());
}
void uninstall_legacy_helper(Ctx& c) {
  c.ok(migration::uninstall_legacy_helper());
}
void clean_hosts_file(Ctx& c) {
  c.ok(Json(helper_shim::to_json(helper_shim::clean_hosts_file())));
}
void uninstall_helper(Ctx& c) {
  c.ok(Json(helper_shim::to_json(helper_shim::uninstall_helper())));
}
void block_websites(Ctx& c) {
  c.ok(Json(helper_shim::to_json(helper_shim::block_websites())));
}

void start_block_via_helper(Ctx& c) {
  c.ok(Json(helper_shim::to_json(helper_shim::start_block_via_helper())));
}

void clear_block_via_helper(Ctx& c) {
  c.ok(Json(helper_shim::to_json(helper_shim::clear_block_via_helper())));
}

void install_helper(Ctx& c) {
  c.ok(helper_success());
}

void check_helper_status(Ctx& c) {
  const helper_shim::HelperStatus status{true, true, std::string(identity::kPackageVersion), true};
  c.ok(Json(helper_shim::to_json(status)));
}

void get_helper_diagnostics(Ctx& c) {
  const helper_shim::HelperDiagnostics diagnostics{std::string(identity::kPackageVersion),
                                                   "automation"};
  c.ok(Json(helper_shim::to_json(diagnostics)));
}

void set_blocks_via_helper(Ctx& c) {
  if (c.any("blocks")) c.ok(helper_success());
}

void set_schedules_via_helper(Ctx& c) {
  if (c.any("schedules")) c.ok(helper_success());
}

void uninstall_self_macos(Ctx& c) {
  const auto delete_user_data = c.optional_boolean("deleteUserData");
  if (!delete_user_data.read()) return;
  // Missing or null asks for no wipe.
  c.status(
      commands::uninstall::uninstall_self_macos(c.app, delete_user_data.value().value_or(false)));
}

// --- the table
// -------------------------------------------------------------------------------------

enum class Runs { Main, Async, Pool };

struct Entry {
  std::string_view name;
  Runs runs;
  void (*handler)(Ctx&);
};

constexpr std::array kTable = {
    Entry{"load_data", Runs::Main, load_data},
    Entry{"save_data", Runs::Main, save_data},
    Entry{"get_app_version", Runs::Main, get_app_version},
    Entry{"set_window_size", Runs::Main, set_window_size},
    Entry{"get_enforcement_enabled", Runs::Main, get_enforcement_enabled},
    Entry{"set_enforcement_enabled", Runs::Main, set_enforcement_enabled},
    Entry{"get_extension_grace_seconds", Runs::Main, get_extension_grace_seconds},
    Entry{"set_extension_grace_seconds", Runs::Main, set_extension_grace_seconds},
    Entry{"get_blocking_methods", Runs::Main, get_blocking_methods},
    Entry{"set_blocking_method", Runs::Main, set_blocking_method},
    Entry{"activate_app", Runs::Main, activate_app},
    Entry{"hide_main_window", Runs::Main, hide_main_window},
    Entry{"resize_blocking_warning_inner_size", Runs::Main, resize_blocking_warning_inner_size},
    Entry{"enter_blocking_warning_panel_mode", Runs::Main, enter_blocking_warning_panel_mode},
    Entry{"leave_blocking_warning_panel_mode", Runs::Main, leave_blocking_warning_panel_mode},
    Entry{"lets_go_acknowledge", Runs::Main, lets_go_acknowledge},
    Entry{"is_microsoft_store_package", Runs::Main, is_microsoft_store_package},
    Entry{"open_url_in_browser", Runs::Main, open_url_in_browser},
    Entry{"open_browser_extension_settings", Runs::Main, open_browser_extension_settings},
    Entry{"scan_browser_profiles", Runs::Pool, scan_browser_profiles},
    Entry{"browser_profiles_compliant", Runs::Pool, browser_profiles_compliant},
    Entry{"is_firefox_installed", Runs::Main, is_firefox_installed},
    Entry{"install_extension_hints", Runs::Main, install_extension_hints},
    Entry{"uninstall_extension_hints", Runs::Main, uninstall_extension_hints},
    Entry{"install_native_host", Runs::Main, install_native_host},
    Entry{"uninstall_native_host", Runs::Main, uninstall_native_host},
    Entry{"ensure_firefox_native_host", Runs::Main, ensure_firefox_native_host},
    Entry{"enforcer_start", Runs::Main, enforcer_start},
    Entry{"enforcer_pause", Runs::Main, enforcer_pause},
    Entry{"sync_safari_fda_access", Runs::Main, sync_safari_fda_access},
    Entry{"check_safari_fda_access", Runs::Main, check_safari_fda_access},
    Entry{"open_safari_fda_settings", Runs::Main, open_safari_fda_settings},
    Entry{"complete_safari_fda_onboarding", Runs::Main, complete_safari_fda_onboarding},
    Entry{"open_safari_extension_settings", Runs::Main, open_safari_extension_settings},
    Entry{"web_automation_start", Runs::Main, web_automation_start},
    Entry{"web_automation_pause", Runs::Main, web_automation_pause},
    Entry{"web_automation_permission_status", Runs::Pool, web_automation_permission_status},
    Entry{"request_automation_permission", Runs::Pool, request_automation_permission},
    Entry{"open_automation_settings", Runs::Main, open_automation_settings},
    Entry{"set_blocked_apps", Runs::Main, set_blocked_apps},
    Entry{"set_blocked_apps_via_helper", Runs::Main, set_blocked_apps_via_helper},
    Entry{"clear_blocked_apps", Runs::Main, clear_blocked_apps},
    Entry{"app_blocking_bring_forward_then_quit_again", Runs::Main,
          app_blocking_bring_forward_then_quit_again},
    Entry{"list_installed_apps", Runs::Async, list_installed_apps},
    Entry{"open_app_picker", Runs::Async, open_app_picker},
    Entry{"get_system_diagnostics", Runs::Main, get_system_diagnostics},
    Entry{"migration_pending", Runs::Main, migration_pending},
    Entry{"migration_was_pending_at_launch", Runs::Main, migration_was_pending_at_launch},
    Entry{"user_came_from_v1x", Runs::Main, user_came_from_v1x},
    Entry{"onboarding_state", Runs::Pool, onboarding_state},
    Entry{"run_upgrade_migration", Runs::Async, run_upgrade_migration},
    Entry{"strip_hosts_markers", Runs::Async, strip_hosts_markers},
    Entry{"uninstall_legacy_helper", Runs::Async, uninstall_legacy_helper},
    Entry{"clean_hosts_file", Runs::Async, clean_hosts_file},
    Entry{"uninstall_helper", Runs::Async, uninstall_helper},
    Entry{"block_websites", Runs::Async, block_websites},
    Entry{"start_block_via_helper", Runs::Async, start_block_via_helper},
    Entry{"clear_block_via_helper", Runs::Async, clear_block_via_helper},
    Entry{"install_helper", Runs::Main, install_helper},
    Entry{"check_helper_status", Runs::Main, check_helper_status},
    Entry{"get_helper_diagnostics", Runs::Main, get_helper_diagnostics},
    Entry{"set_blocks_via_helper", Runs::Main, set_blocks_via_helper},
    Entry{"set_schedules_via_helper", Runs::Main, set_schedules_via_helper},
    Entry{"uninstall_self_macos", Runs::Main, uninstall_self_macos},
};
static_assert(kTable.size() == 64);

const Entry* find(std::string_view name) {
  for (const auto& entry : kTable)
    if (entry.name == name) return &entry;
  return nullptr;
}

void run_answering(const Entry& entry, App& app, Call& call) {
  Ctx ctx(app, call);
  try {
    entry.handler(ctx);
  } catch (const std::exception& e) {
    ctx.fail(e.what());
  }
}

}  // namespace

bool all_commands(App& app, Call& call) {
  const Entry* entry = find(call.command);
  if (!entry) return false;
  if (entry->runs == Runs::Main) {
    run_answering(*entry, app, call);
    return true;
  }
  pool::workers().spawn(
      [entry, app = &app, call = call]() mutable { run_answering(*entry, *app, call); });
  return true;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const auto& entry : kTable) names.push_back(entry.name);
  return names;
}

}  // namespace zorv::lib
