#include "native_host_install/native_host_install.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "blocking_method/blocking_method.h"
#include "commands/data.h"
#include "platform/paths.h"
#include "profile_scan/profile_scan.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/probe.h"
#include "support/text.h"

namespace zorv::native_host_install {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLogTarget = "zorv_block_lib::native_host_install";
constexpr std::string_view kNoManifestDir = "cannot resolve manifest dir";
constexpr std::string_view kNoCurrentExe = "cannot resolve current exe";
constexpr std::string_view kOldMarker = "native-host-install.v1";

std::mutex& source_mutex() {
  static std::mutex m;
  return m;
}

ExePathSource& source() {
  static ExePathSource s;
  return s;
}

Result<std::string> read_proc_self_exe() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return make_error(files::os_error_text(errno));
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The path bytes, or why there are none; not yet checked for UTF-8.
Result<std::string> exe_path_bytes() {
  ExePathSource s;
  {
    std::lock_guard lock(source_mutex());
    s = source();
  }
  return s ? s() : read_proc_self_exe();
}

// The sync's browser keys in their order, with their targets.
constexpr std::array<std::pair<std::string_view, BrowserTarget>, 3> kChromiumKeys{{
    {"chrome", BrowserTarget::Chrome},
    {"brave", BrowserTarget::Brave},
    {"edge", BrowserTarget::Edge},
}};

}  // namespace

std::string_view target_name(BrowserTarget target) {
  switch (target) {
    case BrowserTarget::Chrome:
      return "Chrome";
    case BrowserTarget::Brave:
      return "Brave";
    case BrowserTarget::Edge:
      return "Edge";
    case BrowserTarget::Firefox:
      return "Firefox";
  }
  return "";
}

stdfs::path manifest_folder(BrowserTarget target) {
  using profile_scan::ChromiumBrowser;
  auto hosts_of = [](ChromiumBrowser browser) {
    return profile_scan::user_data_folder(browser) / "NativeMessagingHosts";
  };
  switch (target) {
    case BrowserTarget::Chrome:
      return hosts_of(ChromiumBrowser::Chrome);
    case BrowserTarget::Brave:
      return hosts_of(ChromiumBrowser::Brave);
    case BrowserTarget::Edge:
      return hosts_of(ChromiumBrowser::Edge);
    case BrowserTarget::Firefox:
      break;
  }
  return stdfs::path(platform::kApplicationSupport) / "Mozilla/NativeMessagingHosts";
}

std::optional<stdfs::path> manifest_path(BrowserTarget target) {
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  return *home / manifest_folder(target) / (std::string(identity::kNativeHostName) + ".json");
}

json::Json manifest_body(BrowserTarget target, std::string_view exe_path) {
  json::Json body = json::Json::object();
  body["name"] = std::string(identity::kNativeHostName);
  body["description"] = std::string(identity::kProductName) + " native messaging host";
  body["path"] = std::string(exe_path);
  body["type"] = "stdio";
  if (target == BrowserTarget::Firefox) {
    body["allowed_extensions"] = json::Json::array({std::string(identity::kFirefoxAddonId)});
  } else {
    json::Json origins = json::Json::array();
    for (const auto& id : chromium_extension_ids())
      origins.push_back("chrome-extension://" + id + "/");
    body["allowed_origins"] = std::move(origins);
  }
  return body;
}

Status install_one(BrowserTarget target, std::string_view exe_path) {
  auto file = manifest_path(target);
  if (!file) return make_error(std::string(kNoManifestDir));
  const stdfs::path folder = file->parent_path();
  const std::string_view name = target_name(target);

  probe::about_to(kLogTarget, "create_dir_all", "cross-app", folder, name);
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return make_error(ec.message());

  const std::string text = json::dump_pretty(manifest_body(target, exe_path));
  log::info(kLogTarget, "tcc-probe: about to write (cross-app) {} [browser={}]", file->string(),
            name);
  // A whole new file renamed into place: a failed write leaves the old manifest, and a link
  // planted at the path is replaced rather than written through.
  return files::write_file_atomic(*file, text);
}

Status uninstall_one(BrowserTarget target) {
  auto file = manifest_path(target);
  if (!file) return make_error(std::string(kNoManifestDir));
  std::error_code ec;
  if (stdfs::exists(*file, ec)) {
    stdfs::remove(*file, ec);
    if (ec) return make_error(ec.message());
  }
  // rmdir takes only an empty folder, and only this one: its parents belong to the browser.
  ::rmdir(file->parent_path().c_str());
  return ok_status();
}

void set_exe_path_source_for_tests(ExePathSource s) {
  std::lock_guard lock(source_mutex());
  source() = std::move(s);
}

std::optional<std::string> current_binary_path() {
  auto bytes = exe_path_bytes();
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

bool manifest_needs_update(BrowserTarget target, std::string_view exe_path) {
  auto file = manifest_path(target);
  if (!file) return true;
  auto text = files::read_file(*file);
  if (!text || !text::is_valid_utf8(*text)) return true;
  auto doc = json::parse(*text);
  if (!doc || !doc->is_object()) return true;
  auto path = doc->find("path");
  return path == doc->end() || !path->is_string() ||
         path->get_ref<const std::string&>() != exe_path;
}

std::vector<std::string> chromium_extension_ids_of(std::string_view store_id,
                                                   std::string_view edge_id) {
  std::vector<std::string> ids{std::string(store_id), std::string(edge_id)};
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::string> chromium_extension_ids() {
  return chromium_extension_ids_of(identity::kChromeWebStoreId, identity::kEdgeAddonsId);
}

Status install_native_host_for(BrowserTarget target) {
  auto bytes = exe_path_bytes();
  if (!bytes) return make_error(bytes.error());
  if (!text::is_valid_utf8(*bytes)) return make_error("non-utf8 exe path");
  return install_one(target, *bytes);
}

Status sync_extension_mode_native_hosts(const stdfs::path& data_file, bool force) {
  auto exe = current_binary_path();
  if (!exe) return make_error(std::string(kNoCurrentExe));
  for (const auto& [key, target] : kChromiumKeys) {
    if (blocking_method::method_for_key_at_path(data_file, key) !=
        blocking_method::BlockingMethod::Extension)
      continue;
    if (!force && !manifest_needs_update(target, *exe)) {
      log::debug(kLogTarget, "native-host sync: {} manifest already current, skipping", key);
      continue;
    }
    log::info(kLogTarget, "native-host sync: writing manifest for {}", key);
    if (auto written = install_one(target, *exe); !written)
      log::warn(kLogTarget, "native-host sync for {} failed: {}", key, written.error());
  }
  return ok_status();
}

Status sync_firefox_native_host(bool force) {
  if (!profile_scan::firefox_app_installed()) return ok_status();
  auto exe = current_binary_path();
  if (!exe) return make_error(std::string(kNoCurrentExe));
  if (force || manifest_needs_update(BrowserTarget::Firefox, *exe)) {
    log::info(kLogTarget, "native-host sync: writing manifest for firefox");
    return install_one(BrowserTarget::Firefox, *exe);
  }
  log::debug(kLogTarget, "native-host sync: firefox manifest already current, skipping");
  return ok_status();
}

Status install_native_host(const commands::data::AppDataDirResolver& app) {
  auto data_file = commands::data::canonical_data_path(app);
  const stdfs::path path = data_file ? *data_file : commands::data::canonical_data_path_static();
  if (auto synced = sync_extension_mode_native_hosts(path, true); !synced) return synced;
  return sync_firefox_native_host(true);
}

Status install_native_host(platform::shell::App& app) {
  return install_native_host(commands::data::ShellDataDir(app));
}

Status ensure_firefox_native_host() {
  return sync_firefox_native_host(true);
}

Status uninstall() {
  if (auto removed = uninstall_one(BrowserTarget::Firefox); !removed)
    log::warn(kLogTarget, "native-host uninstall for {} failed: {}",
              target_name(BrowserTarget::Firefox), removed.error());
  if (auto support = platform::application_support_dir()) {
    const stdfs::path marker = *support / identity::kAppIdentifier / kOldMarker;
    ::unlink(marker.c_str());  // usually long gone; nothing to report either way
  }
  return ok_status();
}

}  // namespace zorv::native_host_install
