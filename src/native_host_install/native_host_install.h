// Native-messaging host manifests: the small JSON files through which Chrome, Brave, Edge and
// Firefox find this executable as the host "com.yarrowfell.calmgarden".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/data.h"
#include "platform/shell/shell.h"
#include "support/json.h"
#include "support/result.h"

namespace zorv::native_host_install {

enum class BrowserTarget { Chrome, Brave, Edge, Firefox };

// "Chrome", "Brave", "Edge", "Firefox".
std::string_view target_name(BrowserTarget target);
// The manifest's folder, relative to the home folder.
std::filesystem::path manifest_folder(BrowserTarget target);
// The manifest's path under the home folder, or nothing without one.
std::optional<std::filesystem::path> manifest_path(BrowserTarget target);

// The five-key document; keys sorted, so "allowed_*" comes first and "type" last.
json::Json manifest_body(BrowserTarget target, std::string_view exe_path);
// Writes the manifest for that path whatever is there now.
Status install_one(BrowserTarget target, std::string_view exe_path);
// Removes the manifest, then its folder when that is left empty.
Status uninstall_one(BrowserTarget target);

// The running executable's path when it is known and valid UTF-8.
std::optional<std::string> current_binary_path();
// Test seam: answers the executable's path bytes (or the error) in place of /proc/self/exe.
// An empty function puts the real lookup back.
using ExePathSource = std::function<Result<std::string>()>;
void set_exe_path_source_for_tests(ExePathSource source);

// False only when the manifest reads as JSON whose "path" is exactly `exe_path`.
bool manifest_needs_update(BrowserTarget target, std::string_view exe_path);

// The extension's Chromium identifiers, sorted and without duplicates.
std::vector<std::string> chromium_extension_ids();
std::vector<std::string> chromium_extension_ids_of(std::string_view store_id,
                                                   std::string_view edge_id);

Status install_native_host_for(BrowserTarget target);
// Writes the stale manifests of the Chromium browsers on the extension method; never removes one.
Status sync_extension_mode_native_hosts(const std::filesystem::path& data_file, bool force);
// Writes Firefox's manifest when Firefox is installed and the manifest is stale (or forced).
Status sync_firefox_native_host(bool force);
Status install_native_host(platform::shell::App& app);
Status install_native_host(const commands::data::AppDataDirResolver& app);
Status ensure_firefox_native_host();
// Removes Firefox's manifest and the old marker file; logs what fails, always succeeds.
Status uninstall();

}  // namespace zorv::native_host_install
