#include "commands/safari_bridge.h"

#include "commands/browser_open.h"
#include "cross_app_consent/cross_app_consent.h"
#include "platform/full_disk_access.h"
#include "platform/paths.h"
#include "platform/runner.h"
#include "safari_services/safari_services.h"
#include "support/identity.h"
#include "support/log.h"

namespace zorv::commands::safari_bridge {
namespace {

constexpr std::string_view kLogTarget = "zorv_block_lib::commands::safari_bridge";
constexpr std::string_view kFdaPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

}  // namespace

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
  const auto path =
      *home /
      "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist";
  auto read = platform::full_disk_access::read_file(path);
  if (read) return {true, path.string(), std::nullopt};
  return {false, path.string(), read.error().text};
}

Status open_safari_fda_settings() {
  auto run = platform::runner::run(
      {platform::SystemPaths::resolve("/usr/bin/open").string(), {std::string(kFdaPane)}});
  if (!run) return make_error(run.error());
  return ok_status();
}

Status complete_safari_fda_onboarding() {
  if (!cross_app_consent::safari_extensions_plist_readable())
    return make_error("Full Disk Access is not granted yet");
  cross_app_consent::mark_safari_fda_granted();
  return ok_status();
}

Status open_safari_extension_settings() {
  if (std::holds_alternative<std::monostate>(
          safari_services::open_extension_settings(identity::kSafariExtensionBundleId)))
    return ok_status();
  log::warn(kLogTarget,
            "SafariServices showPreferencesForExtension failed, trying AppleScript fallback");
  auto script = browser_ext::open_safari_extensions_settings_applescript();
  if (script) return ok_status();
  return make_error("Could not open Safari extension settings automatically (" + script.error() +
                    "). Open Safari \u2192 Settings \u2192 Extensions manually.");
}

}  // namespace zorv::commands::safari_bridge
