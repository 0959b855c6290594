#include "app_config/permissions.h"

#include <algorithm>
#include <vector>

#include "app_config/permission_list.h"

namespace zorv::app_config {
namespace {

constexpr std::string_view kOpenUrl = "plugin:opener|open_url";
constexpr std::string_view kShellExecute = "plugin:shell|execute";

// The second grant of the opener's open_url: a settings address of another system.
constexpr std::string_view kOpenUrlScope[] = {"ms-settings:appsfeatures"};

constexpr Grant kGrants[] = {
    // app
    {"plugin:app|bundle_type", {}},
    {"plugin:app|identifier", {}},
    {"plugin:app|name", {}},
    {"plugin:app|register_listener", {}},
    {"plugin:app|remove_listener", {}},
    {"plugin:app|version", {}},
    {"plugin:app|shell_version", {}},
    // dialog
    {"plugin:dialog|ask", {}},
    {"plugin:dialog|confirm", {}},
    {"plugin:dialog|message", {}},
    {"plugin:dialog|open", {}},
    {"plugin:dialog|save", {}},
    // event
    {"plugin:event|emit", {}},
    {"plugin:event|emit_to", {}},
    {"plugin:event|listen", {}},
    {"plugin:event|unlisten", {}},
    // fs
    {"plugin:fs|exists", {}},
    {"plugin:fs|mkdir", {}},
    {"plugin:fs|read_dir", {}},
    {"plugin:fs|read_file", {}},
    {"plugin:fs|read_text_file", {}},
    {"plugin:fs|read_text_file_lines", {}},
    {"plugin:fs|read_text_file_lines_next", {}},
    {"plugin:fs|write_text_file", {}},
    {"plugin:fs|scope-app-index", {}},
    {"plugin:fs|scope-app-recursive", {}},
    // image
    {"plugin:image|from_bytes", {}},
    {"plugin:image|from_path", {}},
    {"plugin:image|new", {}},
    {"plugin:image|rgba", {}},
    {"plugin:image|size", {}},
    // menu
    {"plugin:menu|append", {}},
    {"plugin:menu|create_default", {}},
    {"plugin:menu|get", {}},
    {"plugin:menu|insert", {}},
    {"plugin:menu|is_checked", {}},
    {"plugin:menu|is_enabled", {}},
    {"plugin:menu|items", {}},
    {"plugin:menu|new", {}},
    {"plugin:menu|popup", {}},
    {"plugin:menu|prepend", {}},
    {"plugin:menu|remove", {}},
    {"plugin:menu|remove_at", {}},
    {"plugin:menu|set_accelerator", {}},
    {"plugin:menu|set_as_app_menu", {}},
    {"plugin:menu|set_as_help_menu_for_nsapp", {}},
    {"plugin:menu|set_as_window_menu", {}},
    {"plugin:menu|set_as_windows_menu_for_nsapp", {}},
    {"plugin:menu|set_checked", {}},
    {"plugin:menu|set_enabled", {}},
    {"plugin:menu|set_icon", {}},
    {"plugin:menu|set_text", {}},
    {"plugin:menu|text", {}},
    // notification
    {"plugin:notification|batch", {}},
    {"plugin:notification|cancel", {}},
    {"plugin:notification|check_permissions", {}},
    {"plugin:notification|create_channel", {}},
    {"plugin:notification|delete_channel", {}},
    {"plugin:notification|get_active", {}},
    {"plugin:notification|get_pending", {}},
    {"plugin:notification|is_permission_granted", {}},
    {"plugin:notification|list_channels", {}},
    {"plugin:notification|notify", {}},
    {"plugin:notification|permission_state", {}},
    {"plugin:notification|register_action_types", {}},
    {"plugin:notification|register_listener", {}},
    {"plugin:notification|remove_active", {}},
    {"plugin:notification|request_permission", {}},
    {"plugin:notification|show", {}},
    // opener
    {"plugin:opener|open_url", {}},
    {"plugin:opener|reveal_item_in_dir", {}},
    // path
    {"plugin:path|basename", {}},
    {"plugin:path|dirname", {}},
    {"plugin:path|extname", {}},
    {"plugin:path|is_absolute", {}},
    {"plugin:path|join", {}},
    {"plugin:path|normalize", {}},
    {"plugin:path|resolve", {}},
    {"plugin:path|resolve_directory", {}},
    // resources
    {"plugin:resources|close", {}},
    // shell
    {"plugin:shell|execute", {}},
    {"plugin:shell|open", {}},
    // tray
    {"plugin:tray|get_by_id", {}},
    {"plugin:tray|new", {}},
    {"plugin:tray|remove_by_id", {}},
    {"plugin:tray|set_icon", {}},
    {"plugin:tray|set_icon_as_template", {}},
    {"plugin:tray|set_menu", {}},
    {"plugin:tray|set_show_menu_on_left_click", {}},
    {"plugin:tray|set_temp_dir_path", {}},
    {"plugin:tray|set_title", {}},
    {"plugin:tray|set_tooltip", {}},
    {"plugin:tray|set_visible", {}},
    // webview
    {"plugin:webview|get_all_webviews", {}},
    {"plugin:webview|internal_toggle_devtools", {}},
    {"plugin:webview|set_webview_zoom", {}},
    {"plugin:webview|webview_position", {}},
    {"plugin:webview|webview_size", {}},
    // window
    {"plugin:window|available_monitors", {}},
    {"plugin:window|center", {}},
    {"plugin:window|close", {}},
    {"plugin:window|current_monitor", {}},
    {"plugin:window|cursor_position", {}},
    {"plugin:window|get_all_windows", {}},
    {"plugin:window|hide", {}},
    {"plugin:window|inner_position", {}},
    {"plugin:window|inner_size", {}},
    {"plugin:window|internal_toggle_maximize", {}},
    {"plugin:window|is_always_on_top", {}},
    {"plugin:window|is_closable", {}},
    {"plugin:window|is_decorated", {}},
    {"plugin:window|is_enabled", {}},
    {"plugin:window|is_focused", {}},
    {"plugin:window|is_fullscreen", {}},
    {"plugin:window|is_maximizable", {}},
    {"plugin:window|is_maximized", {}},
    {"plugin:window|is_minimizable", {}},
    {"plugin:window|is_minimized", {}},
    {"plugin:window|is_resizable", {}},
    {"plugin:window|is_visible", {}},
    {"plugin:window|maximize", {}},
    {"plugin:window|minimize", {}},
    {"plugin:window|monitor_from_point", {}},
    {"plugin:window|outer_position", {}},
    {"plugin:window|outer_size", {}},
    {"plugin:window|primary_monitor", {}},
    {"plugin:window|scale_factor", {}},
    {"plugin:window|set_focus", {}},
    {"plugin:window|set_size", {}},
    {"plugin:window|show", {}},
    {"plugin:window|start_dragging", {}},
    {"plugin:window|theme", {}},
    {"plugin:window|title", {}},
    {"plugin:window|unmaximize", {}},
    // granted a second time; only the opener's second grant widens anything
    {"plugin:dialog|open", {}},
    {"plugin:dialog|save", {}},
    {"plugin:fs|read_text_file", {}},
    {"plugin:opener|open_url", kOpenUrlScope},
};

constexpr std::string_view kWindows[] = {"main"};

constexpr Capability kMainCapability{kWindows, true, kGrants};

constexpr std::string_view kOpenerAllow[] = {"mailto:*", "tel:*", "http://*", "https://*"};

constexpr GlobalScope kGlobalScopes[] = {
    {"fs", {}, {}},
    {"opener", kOpenerAllow, {}},
};

const GlobalScope* global_scope(std::string_view plugin) {
  for (const GlobalScope& scope : kGlobalScopes) {
    if (scope.plugin == plugin) return &scope;
  }
  return nullptr;
}

bool any_matches(std::span<const std::string_view> patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string_view pattern) { return glob_matches(pattern, text); });
}

bool url_in_opener_scope(const nlohmann::json& args, const std::vector<const Grant*>& grants) {
  if (!args.is_object()) return false;
  const auto url = args.find("url");
  if (url == args.end() || !url->is_string()) return false;
  const std::string& text = url->get_ref<const std::string&>();
  const GlobalScope* global = global_scope("opener");
  if (global != nullptr && any_matches(global->url_deny, text)) return false;
  if (global != nullptr && any_matches(global->url_allow, text)) return true;
  return std::any_of(grants.begin(), grants.end(),
                     [&](const Grant* grant) { return any_matches(grant->url_allow, text); });
}

bool pattern_supported(std::string_view pattern) {
  return !pattern.empty() && pattern.find_first_of("[]{}\\") == std::string_view::npos;
}

}  // namespace

const Capability& main_capability() {
  return kMainCapability;
}

std::span<const GlobalScope> global_scopes() {
  return kGlobalScopes;
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point: the last '*' seen.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Status validate_permission_list() {
  std::vector<std::string_view> patterns(kMainCapability.windows.begin(),
                                         kMainCapability.windows.end());
  for (const Grant& grant : kMainCapability.grants) {
    patterns.insert(patterns.end(), grant.url_allow.begin(), grant.url_allow.end());
  }
  for (const GlobalScope& scope : kGlobalScopes) {
    patterns.insert(patterns.end(), scope.url_allow.begin(), scope.url_allow.end());
    patterns.insert(patterns.end(), scope.url_deny.begin(), scope.url_deny.end());
  }
  for (std::string_view pattern : patterns) {
    if (!pattern_supported(pattern)) {
      return make_error("unsupported pattern in the permission list: " + std::string(pattern));
    }
  }
  return ok_status();
}

bool command_permitted(std::string_view command, const nlohmann::json& args,
                       std::string_view window_label) {
  const Capability& capability = main_capability();
  if (!any_matches(capability.windows, window_label)) return false;

  std::vector<const Grant*> grants;
  for (const Grant& grant : capability.grants) {
    if (grant.command == command) grants.push_back(&grant);
  }
  if (grants.empty()) return false;

  if (command == kOpenUrl) return url_in_opener_scope(args, grants);
  // No scope of the list names a program, so there is nothing execute may run.
  if (command == kShellExecute) return false;
  return true;
}

}  // namespace zorv::app_config
