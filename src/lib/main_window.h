// The main window as start-up builds it and the reopen item rebuilds it.
#pragma once

#include <string_view>

#include "models/records.h"
#include "platform/shell/shell.h"
#include "support/json.h"
#include "support/result.h"

namespace zorv::lib {

inline constexpr std::string_view kMainLabel = "main";

platform::shell::WindowParams main_window_params();

// The page's zoom as it will apply it at start: "uiZoom" of the data file's settings (null when
// there are none), clamped, else the default (the constants of the page's zoom).
inline constexpr double kPageZoomMin = 0.8;
inline constexpr double kPageZoomMax = 1.5;
inline constexpr double kPageZoomDefault = 1.2;
double page_zoom(const json::Json* settings);

// The menu bar's look for the page's "themeMode": "dark" and "light" as named, anything else
// (missing too) the system's, as the page reads it. From a value or the page's settings record.
platform::shell::Theme page_theme(const json::Json* theme_mode);
platform::shell::Theme page_theme(const models::Settings& settings);

// Builds "main", turns it into the main panel and gives its native window a white background. A
// failed conversion is logged at Warn as "<what>: to_panel failed: <error>" and the window stays a
// plain one; only a window that cannot be built is an error.
Status build_main_window(platform::shell::App& app, std::string_view what);

}  // namespace zorv::lib
