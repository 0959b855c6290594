// Installed applications: the list under "/Applications" and the picker.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/shell/shell.h"

namespace zorv::commands::apps {

struct InstalledApp {
  std::string display_name;
  std::string process_name;
};
nlohmann::ordered_json to_json(const InstalledApp& app);

// The bundles at the top level of "/Applications" (extension exactly "app"), installers and system
// tools left out, one per lower-cased name, sorted by it. Never fails: an unreadable folder is [].
std::vector<InstalledApp> list_installed_apps_macos();
// The dialog's picks as names: each local path's file stem (lossy UTF-8), or the whole path when
// it has no file name; items that are not local paths are skipped.
std::vector<std::string> picked_names(const std::vector<std::string>& items);
// Waits for the dialog: never on the main thread.
std::vector<std::string> open_app_picker(platform::shell::App& app);

}  // namespace zorv::commands::apps
