#include "lib/dispatcher.h"

namespace zorv::lib {

bool all_commands(platform::shell::App&, platform::shell::Call&) { return false; }

}  // namespace zorv::lib
