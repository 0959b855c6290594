// The executable's three modes, chosen once from the command line.
#pragma once

#include <span>
#include <string>

namespace zorv::lib {

enum class Mode { NativeHost, Uninstall, Desktop };

// `argv` holds the program path first. Host mode wins over every other argument.
Mode choose_mode(std::span<const std::string> argv);

// The "--uninstall" run: removes what the application put into browsers and what the 1.x version
// left behind, in a fixed order, ignoring every failure. Writes no log file.
void run_cleanup();

}  // namespace zorv::lib
