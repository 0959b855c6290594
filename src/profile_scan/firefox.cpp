// Firefox: profiles from "profiles.ini" (or the "Profiles" folder), the add-on's record in
// "extensions.json" and its private-window permission in "extension-preferences.json".
#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "profile_scan/profile_scan.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/json.h"
#include "support/text.h"

namespace zorv::profile_scan {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using json::member;

constexpr std::string_view kPrivateAllowed = "internal:privateBrowsingAllowed";

struct ProfileList {
  std::vector<std::string> paths;
  std::vector<std::string> defaults;
};

std::optional<ProfileList> read_profiles_ini(const fs::path& firefox) {
  auto text = files::read_file(firefox / "profiles.ini", files::Links::Follow);
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  ProfileList out;
  bool install_section = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view raw = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::string line = text::trim(raw);
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      install_section = line.size() >= 8 && line.starts_with("[Install");
      continue;
    }
    if (install_section && line.starts_with("Default="))
      out.defaults.push_back(text::trim(std::string_view(line).substr(8)));
    if (line.starts_with("Path="))
      out.paths.push_back(text::trim(std::string_view(line).substr(5)));
  }
  return out;
}

ProfileList from_profiles_folder(const fs::path& firefox) {
  ProfileList out;
  std::error_code ec;
  fs::directory_iterator it(firefox / "Profiles", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    out.paths.push_back("Profiles/" + text::utf8_lossy(it->path().filename().string()));
  return out;
}

bool is_true(const Json* v) {
  return v && v->is_boolean() && v->get<bool>();
}
bool is_false(const Json* v) {
  return v && v->is_boolean() && !v->get<bool>();
}

std::optional<Json> read_json(const fs::path& path) {
  auto text = files::read_file(path, files::Links::Follow);
  if (!text) return std::nullopt;
  auto doc = json::parse(*text);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

// (installed, enabled)
std::pair<bool, bool> addon_state(const fs::path& profile) {
  auto doc = read_json(profile / "extensions.json");
  if (!doc) return {false, false};
  const Json* addons = member(*doc, "addons");
  if (!addons || !addons->is_array() || addons->empty()) return {false, false};
  const Json* addon = nullptr;
  for (const auto& element : *addons) {
    const Json* id = member(element, "id");
    if (id && id->is_string() && id->get_ref<const std::string&>() == identity::kFirefoxAddonId) {
      addon = &element;
      break;
    }
  }
  if (!addon || is_true(member(*addon, "pendingUninstall")) || is_false(member(*addon, "visible")))
    return {false, false};
  if (const Json* path = member(*addon, "path"); path && path->is_string()) {
    const auto& text = path->get_ref<const std::string&>();
    std::error_code ec;
    if (text.empty() || !fs::exists(profile / text, ec)) return {false, false};
  }
  const bool enabled = is_true(member(*addon, "active")) &&
                       !is_true(member(*addon, "userDisabled")) &&
                       !is_true(member(*addon, "appDisabled"));
  return {true, enabled};
}

bool private_windows_allowed(const fs::path& profile) {
  auto doc = read_json(profile / "extension-preferences.json");
  if (!doc) return false;
  const Json* addon = member(*doc, std::string(identity::kFirefoxAddonId).c_str());
  const Json* permissions = addon ? member(*addon, "permissions") : nullptr;
  if (!permissions || !permissions->is_array()) return false;
  for (const auto& p : *permissions)
    if (p.is_string() && p.get_ref<const std::string&>() == kPrivateAllowed) return true;
  return false;
}

}  // namespace

std::optional<BrowserStatus> scan_firefox() {
  BrowserStatus status;
  status.present = is_process_running({"firefox", "firefox-bin"});
  status.installed = firefox_app_installed();
  auto support = platform::application_support_dir();
  if (!support) return std::nullopt;
  const fs::path firefox = *support / "Firefox";
  if (!status.installed) return status;
  std::error_code ec;
  if (!fs::exists(firefox, ec)) return status;

  auto list = read_profiles_ini(firefox);
  if (!list) list = from_profiles_folder(firefox);
  for (const auto& path : list->paths) {
    // An absolute path names its folder directly: profiles may live outside the Firefox folder.
    const fs::path folder = firefox / path;
    if (!fs::is_directory(folder, ec)) continue;
    ProfileStatus profile;
    profile.name = path;
    profile.isDefault =
        std::find(list->defaults.begin(), list->defaults.end(), path) != list->defaults.end();
    auto [installed, enabled] = addon_state(folder);
    profile.installed = installed;
    profile.enabled = enabled;
    profile.privateBrowsing = private_windows_allowed(folder);
    status.profiles.push_back(std::move(profile));
  }
  return status;
}

}  // namespace zorv::profile_scan
