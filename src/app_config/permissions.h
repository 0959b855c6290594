// The front end's permission list for the shell's plugin commands.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace zorv::app_config {

// Whether the page in the window labelled `window_label` may call the plugin command `command`
// ("plugin:<plugin>|<command>") with `args`. Applies the list's window pattern and the URL scopes
// of the opener; a command the list does not hold is refused. The shell accepts calls only from
// pages of its own scheme before asking, and keeps the file scope of the fs commands (the files
// picked in a dialog during this run) itself.
bool command_permitted(std::string_view command, const nlohmann::json& args,
                       std::string_view window_label);

}  // namespace zorv::app_config
