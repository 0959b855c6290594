// The application handle seen through the small interfaces that the data and settings commands
// take, so those modules need no window system.
#pragma once

#include <string>

#include "commands/blocking_method_cmd.h"
#include "commands/data.h"
#include "extension_install/extension_install.h"
#include "native_host_install/native_host_install.h"
#include "platform/shell/shell.h"

namespace zorv::lib {

// One window of the application, by its label.
class ShellWindowSizing final : public commands::data::WindowSizing {
 public:
  ShellWindowSizing(platform::shell::App& app, std::string label)
      : app_(app), label_(std::move(label)) {}
  Status set_inner_size(double width, double height) override {
    return app_.set_inner_size(label_, {width, height});
  }
  Status center() override { return app_.centre(label_); }

 private:
  platform::shell::App& app_;
  std::string label_;
};

// A Chromium browser's method switch, carried out on its host manifest and install hint.
class IntegrationBrowserSetup final : public commands::blocking_method_cmd::BrowserSetup {
 public:
  using ChromiumBrowser = commands::blocking_method_cmd::ChromiumBrowser;

  Status install_native_host_for(ChromiumBrowser browser) override {
    return native_host_install::install_native_host_for(host_target(browser));
  }
  Status install_chromium_hint(ChromiumBrowser browser) override {
    return extension_install::install_chromium_hint(hint_target(browser));
  }
  Status uninstall_native_host_for(ChromiumBrowser browser) override {
    return native_host_install::uninstall_one(host_target(browser));
  }

 private:
  static native_host_install::BrowserTarget host_target(ChromiumBrowser browser) {
    switch (browser) {
      case ChromiumBrowser::Chrome:
        return native_host_install::BrowserTarget::Chrome;
      case ChromiumBrowser::Brave:
        return native_host_install::BrowserTarget::Brave;
      case ChromiumBrowser::Edge:
        return native_host_install::BrowserTarget::Edge;
    }
    return native_host_install::BrowserTarget::Chrome;
  }
  static extension_install::BrowserTarget hint_target(ChromiumBrowser browser) {
    switch (browser) {
      case ChromiumBrowser::Chrome:
        return extension_install::BrowserTarget::Chrome;
      case ChromiumBrowser::Brave:
        return extension_install::BrowserTarget::Brave;
      case ChromiumBrowser::Edge:
        return extension_install::BrowserTarget::Edge;
    }
    return extension_install::BrowserTarget::Chrome;
  }
};

}  // namespace zorv::lib
