// The front end's permission list for the shell's plugin commands ("plugin:<plugin>|<command>").
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace zorv::app_config {

// Whether the page in the window `window_label` may run `command` with these arguments.
bool command_permitted(std::string_view command, const nlohmann::json& args, std::string_view window_label);

}  // namespace zorv::app_config
