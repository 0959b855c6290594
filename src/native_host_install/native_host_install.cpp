#include "native_host_install/native_host_install.h"

namespace zorv::native_host_install {

Status uninstall() { return ok_status(); }
Status uninstall_one(BrowserTarget) { return ok_status(); }
Status install_native_host_for(BrowserTarget) { return ok_status(); }
Status sync_extension_mode_native_hosts(const std::filesystem::path&, bool) { return ok_status(); }
Status sync_firefox_native_host(bool) { return ok_status(); }
Status install_native_host(platform::shell::App&) { return ok_status(); }
Status ensure_firefox_native_host() { return ok_status(); }

}  // namespace zorv::native_host_install
