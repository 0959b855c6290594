// The main window as start-up builds it and the reopen item rebuilds it.
#pragma once

#include <string_view>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::lib {

inline constexpr std::string_view kMainLabel = "main";

platform::shell::WindowParams main_window_params();

// Builds "main", turns it into the main panel and gives its native window a white background. A
// failed conversion is logged at Warn as "<what>: to_panel failed: <error>" and the window stays a
// plain one; only a window that cannot be built is an error.
Status build_main_window(platform::shell::App& app, std::string_view what);

}  // namespace zorv::lib
