// How the desktop application stays alive and how its main window goes and comes back: the quit
// guard, refused exit requests, close turned into hide, the ways back (Dock, status-bar icon,
// "Reopen Main Window", a second launch) and the menu items' events. Every handler runs on the
// main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"

namespace zorv::lib {

using platform::shell::App;

// Termination requests are answered by `should_terminate`, which always refuses.
void install_terminate_guard(App& app);
// Hides the application, drops the Dock icon and answers false.
bool should_terminate(App& app);

void handle_run_event(App& app, platform::shell::RunEvent& event);
void handle_main_close_request(App& app, platform::shell::WindowEvent& event);
void handle_tray_event(App& app, const platform::shell::TrayEvent& event);
void handle_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

// What the menu handler and the main window's event handler share: the reopen item and its
// separator live for the whole run, in "Window" only while the item is needed.
struct ReopenContext {
  App* app = nullptr;
  std::shared_ptr<platform::shell::Menu> window_menu;
  platform::shell::MenuItemPtr separator;
  platform::shell::MenuItemPtr reopen_item;
};

inline constexpr std::string_view kReopenItemId = "window_reopen_main";

// Shows the reopen item while "main" is gone, minimised or hidden, and removes it otherwise.
void sync_reopen_menu_item(const ReopenContext& context);
void handle_menu_event(const ReopenContext& context, App& app, std::string_view id);

}  // namespace zorv::lib
