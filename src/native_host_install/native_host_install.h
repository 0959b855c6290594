// Native-messaging host manifests of the browsers on the extension method. Writing and removing
// them belongs to the browser integration; until it exists every operation succeeds without
// touching a file.
#pragma once

#include <filesystem>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::native_host_install {

enum class BrowserTarget { Chrome, Brave, Edge, Firefox };

// Always succeeds; what could not be removed is only logged.
Status uninstall();
Status uninstall_one(BrowserTarget browser);
Status install_native_host_for(BrowserTarget browser);
Status sync_extension_mode_native_hosts(const std::filesystem::path& data_file, bool force);
Status sync_firefox_native_host(bool force);
Status install_native_host(platform::shell::App& app);
Status ensure_firefox_native_host();

}  // namespace zorv::native_host_install
