// Chrome, Brave and Edge: profiles from "Local State" (or the folders holding "Preferences") and
// the extension's entries in each profile's two preference files.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>

#include "native_host_install/native_host_install.h"
#include "platform/paths.h"
#include "profile_scan/profile_scan.h"
#include "support/fs.h"
#include "support/json.h"
#include "support/json_reader.h"
#include "support/text.h"

namespace zorv::profile_scan {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using json::member;

// Walks an object member by member; `member` gets each key and reads or skips its value.
template <typename F>
void walk_object(json::TextReader& r, F&& member) {
  r.enter();
  r.eat();
  bool first = true;
  std::string_view key;
  while (r.next_key(first, key)) {
    std::string name(key);  // the view ends at the next string
    r.colon();
    member(name);
  }
  r.end_object();
  r.leave();
}

// A JSON number without fraction or exponent that fits in 64 bits, signed.
std::optional<std::int64_t> integer(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

struct EntryState {
  bool enabled = false;
  bool private_windows = false;
  auto operator<=>(const EntryState&) const = default;
};

std::optional<EntryState> evaluate(const Json& entry) {
  const Json* manifest = member(entry, "manifest");
  const Json* path = member(entry, "path");
  const Json* state = member(entry, "state");
  const auto state_value = state ? integer(*state) : std::nullopt;
  if (!(manifest && manifest->is_object()) && !(path && path->is_string()) && !state_value)
    return std::nullopt;
  EntryState out;
  if (state_value) {
    out.enabled = *state_value == 1;
  } else {
    const Json* reasons = member(entry, "disable_reasons");
    bool set = false;
    if (reasons && reasons->is_array())
      set = !reasons->empty();
    else if (reasons)
      set = integer(*reasons).value_or(0) != 0;
    out.enabled = !set;
  }
  const Json* incognito = member(entry, "incognito");
  out.private_windows = incognito && incognito->is_boolean() && incognito->get<bool>();
  return out;
}

// A "Local State" key names a folder inside the user-data folder only when it is one plain name.
bool plain_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

struct Discovery {
  std::vector<std::string> names;
  std::optional<std::string> last_used;
};

Discovery from_local_state(const fs::path& user_data) {
  Discovery out;
  auto text = files::read_file(user_data / "Local State", files::Links::Follow);
  if (!text) return out;
  auto doc = json::parse(*text);
  if (!doc) return out;
  const Json* profile = member(*doc, "profile");
  if (!profile) return out;
  if (const Json* cache = member(*profile, "info_cache"); cache && cache->is_object())
    for (const auto& [key, value] : cache->items()) out.names.push_back(key);  // sorted by bytes
  if (const Json* last = member(*profile, "last_used"); last && last->is_string())
    out.last_used = last->get<std::string>();
  return out;
}

std::vector<std::string> from_folders(const fs::path& user_data) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(user_data, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec) || entry_ec) continue;
    if (!fs::exists(it->path() / "Preferences", entry_ec)) continue;
    names.push_back(text::utf8_lossy(it->path().filename().string()));
  }
  return names;
}

ProfileStatus read_profile(const fs::path& user_data, const std::string& name,
                           const std::optional<std::string>& last_used) {
  ProfileStatus profile;
  profile.name = name;
  profile.isDefault = last_used ? name == *last_used : name == "Default";
  profile.enabled = false;
  profile.privateBrowsing = false;
  if (!plain_folder_name(name)) return profile;

  const auto ids = native_host_install::chromium_extension_ids();
  std::map<std::string, Json> settings;
  for (const char* file : {"Preferences", "Secure Preferences"}) {
    auto text = files::read_file(user_data / name / file, files::Links::Follow);
    if (!text) continue;
    auto found = chromium_extension_settings(*text, ids);
    if (!found) continue;
    for (auto& [id, entry] : found->items())
      settings[id] = std::move(entry);  // whole entry replaced
  }
  std::optional<EntryState> best;
  for (const auto& id : ids) {
    auto it = settings.find(id);
    if (it == settings.end()) continue;
    if (auto state = evaluate(it->second); state && (!best || *state > *best)) best = state;
  }
  if (best) {
    profile.installed = true;
    profile.enabled = best->enabled;
    profile.privateBrowsing = best->private_windows;
  }
  return profile;
}

}  // namespace

std::optional<Json> chromium_extension_settings(std::string_view text,
                                                const std::vector<std::string>& ids) {
  json::TextReader r(text);
  Json kept = Json::object();
  try {
    if (r.peek() != '{') {
      r.skip();
    } else {
      walk_object(r, [&](const std::string& key) {
        if (key != "extensions" || r.peek() != '{') {
          if (key == "extensions") kept = Json::object();  // a later duplicate wins
          r.skip();
          return;
        }
        kept = Json::object();
        walk_object(r, [&](const std::string& key) {
          if (key != "settings" || r.peek() != '{') {
            if (key == "settings") kept = Json::object();
            r.skip();
            return;
          }
          kept = Json::object();
          walk_object(r, [&](const std::string& id) {
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
              kept[id] = r.value();
            } else {
              r.skip();
            }
          });
        });
      });
    }
    r.finish();
  } catch (const json::ReadError&) {
    return std::nullopt;
  }
  return kept;
}

const ChromiumConstants& constants(ChromiumBrowser browser) {
  static const ChromiumConstants kChrome{
      {"Google Chrome", "Google Chrome Helper"}, "Google Chrome.app", "Google/Chrome"};
  static const ChromiumConstants kBrave{{"Brave Browser", "Brave Browser Helper"},
                                        "Brave Browser.app",
                                        "BraveSoftware/Brave-Browser"};
  static const ChromiumConstants kEdge{
      {"Microsoft Edge", "Microsoft Edge Helper"}, "Microsoft Edge.app", "Microsoft Edge"};
  switch (browser) {
    case ChromiumBrowser::Chrome:
      return kChrome;
    case ChromiumBrowser::Brave:
      return kBrave;
    case ChromiumBrowser::Edge:
      break;
  }
  return kEdge;
}

fs::path user_data_folder(ChromiumBrowser browser) {
  return fs::path(platform::kApplicationSupport) / constants(browser).user_data;
}

bool app_installed(ChromiumBrowser browser) {
  const std::string bundle(constants(browser).bundle);
  std::error_code ec;
  if (fs::exists(platform::SystemPaths::resolve("/Applications") / bundle, ec)) return true;
  auto home = platform::home_dir();
  return home && fs::exists(*home / "Applications" / bundle, ec);
}

std::optional<BrowserStatus> scan_chromium(ChromiumBrowser browser) {
  const auto& c = constants(browser);
  BrowserStatus status;
  status.present = is_process_running(c.process_names);
  status.installed = app_installed(browser);
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  const fs::path user_data = *home / user_data_folder(browser);
  if (!status.installed) return status;
  std::error_code ec;
  if (!fs::exists(user_data, ec)) return status;

  Discovery found = from_local_state(user_data);
  if (found.names.empty()) found.names = from_folders(user_data);
  for (const auto& name : found.names)
    status.profiles.push_back(read_profile(user_data, name, found.last_used));
  return status;
}

}  // namespace zorv::profile_scan
