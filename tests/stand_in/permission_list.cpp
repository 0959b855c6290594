// Stands in for the front end's permission list until it is built (tests/shell.cmake adds it only
// while src/ has none): the main window may run the plugin commands the page uses, nothing else may.
#include <set>
#include <string>

#include "app_config/permissions.h"

namespace zorv::app_config {

bool command_permitted(std::string_view command, const nlohmann::json&, std::string_view window_label) {
  static const std::set<std::string, std::less<>> allowed = {
      "plugin:event|listen",          "plugin:event|unlisten",
      "plugin:opener|open_url",       "plugin:webview|set_webview_zoom",
      "plugin:dialog|message",        "plugin:dialog|ask",
      "plugin:dialog|confirm",        "plugin:dialog|open",
      "plugin:dialog|save",           "plugin:fs|read_text_file",
      "plugin:fs|write_text_file",    "plugin:fs|exists",
      "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
      "plugin:window|minimize",       "plugin:shell|execute",
      "plugin:shell|open",
  };
  return window_label == "main" && allowed.count(command) > 0;
}

}  // namespace zorv::app_config
