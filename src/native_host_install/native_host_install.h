// Native-messaging host manifests of the browsers on the extension method. Writing and removing
// them belongs to the browser integration; until it exists every operation succeeds without
// touching a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::native_host_install {

enum class BrowserTarget { Chrome, Brave, Edge, Firefox };

// The extension's Chrome Web Store and Edge Add-ons identifiers, sorted, without duplicates.
std::vector<std::string> chromium_extension_ids();
// The running executable's path, when it can be had as UTF-8.
std::optional<std::string> current_binary_path();
// Whether the browser's host manifest fails to name `executable`.
bool manifest_needs_update(BrowserTarget browser, std::string_view executable);

// Always succeeds; what could not be removed is only logged.
Status uninstall();
Status uninstall_one(BrowserTarget browser);
Status install_native_host_for(BrowserTarget browser);
Status sync_extension_mode_native_hosts(const std::filesystem::path& data_file, bool force);
Status sync_firefox_native_host(bool force);
Status install_native_host(platform::shell::App& app);
Status ensure_firefox_native_host();

}  // namespace zorv::native_host_install
