#include "commands/web_automation.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "blocking_method/blocking_method.h"
#include "commands/data.h"
#include "commands/migration.h"
#include "cross_app_consent/cross_app_consent.h"
#include "support/log.h"
#include "support/text.h"
#include "web_automation/url_text.h"

namespace zorv::commands::web_automation {
namespace {

namespace wa = zorv::web_automation;
constexpr std::string_view kLogTarget = "zorv_block_lib::commands::web_automation";

}  // namespace

std::optional<std::string> resolve_block_page_url(platform::shell::App& app) {
  const auto dir = app.resource_dir();
  if (!dir) {
    log::warn(kLogTarget, "web_automation: cannot resolve resource dir: {}", dir.error());
    return std::nullopt;
  }
  const auto page = *dir / "blocked" / "blocked.html";
  std::error_code ec;
  const auto found = std::filesystem::status(page, ec);
  if (ec || found.type() == std::filesystem::file_type::not_found)
    log::warn(kLogTarget, "web_automation: bundled block page not found at {} — redirects will 404",
              page.string());
  return wa::path_to_file_url(page);
}

void auto_start(platform::shell::App& app) {
  auto state = app.state<WebAutomationState>();
  if (!state) {
    log::error(kLogTarget, "web_automation: auto_start without a registered WebAutomationState");
    std::abort();
  }
  auto url = resolve_block_page_url(app);
  if (!url) {
    log::warn(kLogTarget, "web_automation: skipping auto_start — no block page URL");
    return;
  }
  auto handle = wa::start(app, *url);
  migration::ensure_launch_snapshot();
  const bool pending = migration::migration_pending_uncached();
  const bool eula = cross_app_consent::has_accepted_eula_logged();
  if (pending) {
    handle->set_enabled(false);
    log::info(kLogTarget, "web_automation: starting paused (migration onboarding pending)");
  } else {
    handle->set_enabled(eula);
    if (!eula) log::info(kLogTarget, "web_automation: starting paused (EULA not accepted)");
  }
  std::lock_guard lock(state->mutex);
  state->handle = std::move(handle);
}

void web_automation_start(platform::shell::App& app, WebAutomationState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.handle) {
    auto url = resolve_block_page_url(app);
    if (!url) {
      log::warn(kLogTarget, "web_automation: not starting — no block page URL");
      return;
    }
    state.handle = wa::start(app, *url);
  }
  const bool eula = cross_app_consent::has_accepted_eula_logged();
  state.handle->set_enabled(eula);
  if (!eula)
    log::info(kLogTarget, "web_automation: web_automation_start ignored — EULA not accepted");
}

void web_automation_pause(WebAutomationState& state) {
  std::lock_guard lock(state.mutex);
  if (state.handle) state.handle->set_enabled(false);
}

Result<std::vector<wa::PermissionInfo>> web_automation_permission_status(
    platform::shell::App& app, WebAutomationState& state, std::optional<bool> launch_probe) {
  std::optional<std::vector<wa::PermissionInfo>> cached_list;
  {
    std::lock_guard lock(state.mutex);
    if (state.handle) cached_list = state.handle->permission_status();
  }
  const auto running_list = wa::running_supported_browsers();
  const std::set<wa::SupportedBrowser> running(running_list.begin(), running_list.end());
  const data::ShellDataDir dirs(app);
  std::vector<wa::PermissionInfo> list;
  for (auto browser : wa::SupportedBrowser::ALL) {
    auto path = data::canonical_data_path(dirs);
    if (path && blocking_method::method_for_key_at_path(*path, browser.key()) ==
                    blocking_method::BlockingMethod::Extension)
      continue;
    std::optional<wa::PermissionState> cached;
    if (cached_list)
      for (const auto& info : *cached_list)
        if (info.browser == browser) {
          cached = info.state;
          break;
        }
    list.push_back(
        {browser, wa::resolve_permission_state_for_status(
                      browser, cached, running.contains(browser), launch_probe.value_or(false))});
  }
  {
    std::lock_guard lock(state.mutex);
    if (state.handle)
      for (const auto& info : list)
        if (info.state == wa::PermissionState::Granted)
          state.handle->record_permission(info.browser, info.state);
  }
  return list;
}

Status request_automation_permission(std::string_view browser) {
  const std::string lower = text::ascii_lower(browser);
  for (auto candidate : wa::SupportedBrowser::ALL)
    if (lower == candidate.key()) return wa::trigger_permission_prompt(candidate);
  return make_error(fmt::format("unknown browser: {}", browser));
}

}  // namespace zorv::commands::web_automation
