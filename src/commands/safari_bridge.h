// Safari's Full Disk Access commands and the opener of the extension's page in Safari's settings.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace zorv::commands::safari_bridge {

struct SafariFdaAccess {
  bool granted = false;
  std::optional<std::string> path;
  std::optional<std::string> error;
};
nlohmann::ordered_json to_json(const SafariFdaAccess& access);

// Reads Safari's default extension list whole (through the Full Disk Access layer); writes and
// logs nothing.
SafariFdaAccess check_safari_fda_access();
// Opens the Full Disk Access pane; only a failed start is an error.
Status open_safari_fda_settings();
// Writes the "granted" marker once the list is readable.
Status complete_safari_fda_onboarding();
// The Safari bridge first, the settings script when the bridge fails.
Status open_safari_extension_settings();

}  // namespace zorv::commands::safari_bridge
