// The status-bar icon: a badge with a check mark cut out, black on transparent, as a template
// image the system tints.
#pragma once

#include "platform/shell/types.h"

namespace zorv::lib {

inline constexpr int kTrayIconSize = 22;

platform::shell::TraySpec tray_spec();

}  // namespace zorv::lib
