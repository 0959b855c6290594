#include "commands/helper_shim.h"

#include "commands/migration.h"

namespace zorv::commands::helper_shim {

nlohmann::ordered_json to_json(const HelperResult& result) {
  nlohmann::ordered_json out;
  out["success"] = result.success;
  if (result.error) out["error"] = *result.error;
  return out;
}

nlohmann::ordered_json to_json(const HelperStatus& status) {
  nlohmann::ordered_json out;
  out["installed"] = status.installed;
  out["running"] = status.running;
  if (status.version) out["version"] = *status.version;
  out["version_ok"] = status.version_ok;
  return out;
}

nlohmann::ordered_json to_json(const HelperDiagnostics& diagnostics) {
  nlohmann::ordered_json out;
  out["app_version"] = diagnostics.app_version;
  out["backend"] = diagnostics.backend;
  return out;
}

namespace {

// A clean-up that did not finish must not read as one that did.
HelperResult told(const migration::CleanUpResult& result) {
  if (result.complete) return {};
  return {false, result.cancelled ? "the 1.x clean-up was cancelled"
                                  : "the 1.x clean-up did not complete"};
}

}  // namespace

HelperResult clean_hosts_file() {
  return told(migration::clean_up_when_pending());
}
HelperResult uninstall_helper() {
  return told(migration::clean_up_when_pending());
}

HelperResult block_websites() {
  return {};
}
HelperResult start_block_via_helper() {
  return {};
}
HelperResult clear_block_via_helper() {
  return {};
}

}  // namespace zorv::commands::helper_shim
