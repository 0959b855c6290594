// Safari's Full Disk Access commands. Reading Safari's settings belongs to the Safari services;
// until they exist the settings are never readable and the openers do nothing.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/result.h"

namespace zorv::commands::safari_bridge {

struct SafariFdaAccess {
  bool granted = false;
  std::optional<std::string> path;
  std::optional<std::string> error;
};
nlohmann::ordered_json to_json(const SafariFdaAccess& access);

SafariFdaAccess check_safari_fda_access();
Status open_safari_fda_settings();
Status complete_safari_fda_onboarding();
Status open_safari_extension_settings();

}  // namespace zorv::commands::safari_bridge
