// Installed applications: the list under "/Applications" and the picker.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/shell.h"

namespace zorv::commands::apps {

struct InstalledApp {
  std::string display_name;
  std::string process_name;
};
nlohmann::ordered_json to_json(const InstalledApp& app);

std::vector<InstalledApp> list_installed_apps();
// Waits for the dialog: never on the main thread.
std::vector<std::string> open_app_picker(platform::shell::App& app);

}  // namespace zorv::commands::apps
