// The invoke handler of the front end's 64 commands.
#pragma once

#include <string_view>
#include <vector>

#include "platform/shell/shell.h"

namespace zorv::lib {

// True when the name is one of the table's: the call is then answered exactly once, now or from a
// worker. False leaves the call untouched for the shell to reject.
bool all_commands(platform::shell::App& app, platform::shell::Call& call);

// The table's names, in its order.
std::vector<std::string_view> command_names();

}  // namespace zorv::lib
