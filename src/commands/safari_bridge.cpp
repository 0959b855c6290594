#include "commands/safari_bridge.h"

#include "platform/paths.h"

namespace zorv::commands::safari_bridge {

nlohmann::ordered_json to_json(const SafariFdaAccess& access) {
  nlohmann::ordered_json out;
  out["granted"] = access.granted;
  out["path"] = access.path ? nlohmann::ordered_json(*access.path) : nullptr;
  out["error"] = access.error ? nlohmann::ordered_json(*access.error) : nullptr;
  return out;
}

SafariFdaAccess check_safari_fda_access() {
  auto home = platform::home_dir();
  if (!home) return {false, std::nullopt, "Could not resolve Safari extension settings path"};
  const auto path = *home / "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist";
  return {false, path.string(), "Operation not permitted"};
}

Status open_safari_fda_settings() { return ok_status(); }

Status complete_safari_fda_onboarding() {
  return make_error("Full Disk Access is not granted yet");
}

Status open_safari_extension_settings() { return ok_status(); }

}  // namespace zorv::commands::safari_bridge
