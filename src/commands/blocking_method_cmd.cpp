#include "commands/blocking_method_cmd.h"

#include <optional>
#include <string>

#include "app_group/app_group.h"
#include "commands/setting_edit.h"
#include "support/log.h"

namespace zorv::commands::blocking_method_cmd {
namespace {

using json::Json;

constexpr std::string_view kLogTarget = "zorv_block_lib::commands::blocking_method_cmd";

std::optional<ChromiumBrowser> chromium(std::string_view browser) {
  if (browser == "chrome") return ChromiumBrowser::Chrome;
  if (browser == "brave") return ChromiumBrowser::Brave;
  if (browser == "edge") return ChromiumBrowser::Edge;
  return std::nullopt;
}

Status prefixed(Status s, std::string_view prefix) {
  if (s) return s;
  return make_error(std::string(prefix) + s.error());
}

}  // namespace

Result<blocking_method::MethodMap> set_blocking_method(const data::AppDataDirResolver& app,
                                                       BrowserSetup& setup,
                                                       std::string_view browser,
                                                       std::string_view method) {
  const auto target = chromium(browser);
  if (!target && browser != "safari")
    return make_error("unsupported browser for blocking method: " + std::string(browser));
  if (method != "extension" && method != "automation")
    return make_error("invalid blocking method: " + std::string(method));
  const bool extension = method == "extension";

  auto change = [&](const std::filesystem::path&, Json&, Json& settings) -> Status {
    if (!settings.contains("blockingMethods")) settings["blockingMethods"] = Json::object();
    Json& methods = settings["blockingMethods"];
    if (!methods.is_object())
      return make_error("\"blockingMethods\" of the data file is not an object");
    methods[std::string(browser)] = std::string(method);
    return ok_status();
  };
  // The Safari mirror follows under the data-file lock, so it matches the file just written.
  auto safari_mirror = [&](const std::filesystem::path& path) -> Status {
    if (target) return ok_status();
    if (extension)
      return prefixed(app_group::sync_blocklist_from(path), "App Group sync for Safari: ");
    return prefixed(app_group::remove_blocklist_mirror(), "App Group cleanup for Safari: ");
  };
  auto written = setting_edit::edit(app, change, safari_mirror);
  if (!written) return make_error(written.error());

  if (target) {
    const std::string name(browser);
    if (extension) {
      if (auto s = prefixed(setup.install_native_host_for(*target),
                            "native-host install for " + name + ": ");
          !s)
        return make_error(s.error());
      if (auto s =
              prefixed(setup.install_chromium_hint(*target), "extension hint for " + name + ": ");
          !s)
        return make_error(s.error());
    } else if (auto s = prefixed(setup.uninstall_native_host_for(*target),
                                 "native-host uninstall for " + name + ": ");
               !s) {
      return make_error(s.error());
    }
  }

  log::info(kLogTarget, "blocking_method: {} -> {}", browser, method);
  return blocking_method::read_map_from_path(*written);
}

}  // namespace zorv::commands::blocking_method_cmd
