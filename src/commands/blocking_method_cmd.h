// Switching a browser's blocking method, and bringing the browser's set-up in line with it.
#pragma once

#include <string_view>

#include "blocking_method/blocking_method.h"
#include "commands/data.h"
#include "support/result.h"

namespace zorv::commands::blocking_method_cmd {

enum class ChromiumBrowser { Chrome, Brave, Edge };

// What a Chromium browser's method change sets up or tears down; the browser integration
// implements it (native-messaging host manifests and extension install hints).
class BrowserSetup {
 public:
  virtual ~BrowserSetup() = default;
  virtual Status install_native_host_for(ChromiumBrowser browser) = 0;
  virtual Status install_chromium_hint(ChromiumBrowser browser) = 0;
  virtual Status uninstall_native_host_for(ChromiumBrowser browser) = 0;
};

// Sets up nothing: for callers that look at the stored method alone.
class NoBrowserSetup final : public BrowserSetup {
 public:
  Status install_native_host_for(ChromiumBrowser) override { return ok_status(); }
  Status install_chromium_hint(ChromiumBrowser) override { return ok_status(); }
  Status uninstall_native_host_for(ChromiumBrowser) override { return ok_status(); }
};

Result<blocking_method::MethodMap> set_blocking_method(const data::AppDataDirResolver& app,
                                                       BrowserSetup& setup,
                                                       std::string_view browser,
                                                       std::string_view method);

}  // namespace zorv::commands::blocking_method_cmd
