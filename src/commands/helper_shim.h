// The 1.x helper's commands, kept answering with fixed replies.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zorv::commands::helper_shim {

struct HelperResult {
  bool success = true;
  std::optional<std::string> error;
};
struct HelperStatus {
  bool installed = false;
  bool running = false;
  std::optional<std::string> version;
  bool version_ok = false;
};
struct HelperDiagnostics {
  std::string app_version;
  std::string backend;
};
nlohmann::ordered_json to_json(const HelperResult& result);
nlohmann::ordered_json to_json(const HelperStatus& status);
nlohmann::ordered_json to_json(const HelperDiagnostics& diagnostics);

// Run the 1.x clean-up while it is pending and tell how it went: success when nothing was
// pending or nothing is left afterwards.
HelperResult clean_hosts_file();
HelperResult uninstall_helper();
// A block takes effect through the saved data file alone.
HelperResult block_websites();
HelperResult start_block_via_helper();
HelperResult clear_block_via_helper();

}  // namespace zorv::commands::helper_shim
