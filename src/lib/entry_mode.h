// The executable's three modes, chosen once from the command line.
#pragma once

#include <span>
#include <string>

namespace zorv::lib {

enum class Mode { NativeHost, Uninstall, Desktop };

// `argv` holds the program path first. Host mode wins over every other argument.
Mode choose_mode(std::span<const std::string> argv);

}  // namespace zorv::lib
