// Opening browsers at a page: a web address in a named browser or an App Store link in the App
// Store, a browser's extension page, and Safari's Extensions settings through a script. Every
// operation blocks until its outside program has ended.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace zorv::commands::browser_ext {

// Unicode white space trimmed at both ends, ASCII letters lower-cased.
std::string normalize_browser_name(std::string_view browser);
// The application "/usr/bin/open" is told to use: "Google Chrome" for any name it does not know.
std::string_view browser_application(std::string_view browser);

// Command "open_url_in_browser". Only App Store links and http(s) addresses are opened; anything
// else is refused before a program starts.
Status open_url_in_browser(std::string_view browser, std::string_view url);
// Command "open_browser_extension_settings".
Status open_browser_extension_settings(std::string_view browser);

// The script that drives Safari's Settings window to its Extensions pane (31 lines).
std::string_view safari_settings_script();
// Runs the script through "osascript" from PATH; a failure answers osascript's trimmed standard
// error, which may be empty.
Status open_safari_extensions_settings_applescript();

}  // namespace zorv::commands::browser_ext
