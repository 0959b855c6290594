#include "commands/apps.h"

#include <array>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/paths.h"
#include "support/text.h"

namespace zorv::commands::apps {
namespace {

namespace fs = std::filesystem;

// Installers and system tools are no distraction worth blocking.
constexpr std::array<std::string_view, 8> kExcluded = {
    "uninstall",    "installer",          "migration assistant", "directory utility",
    "disk utility", "system preferences", "system settings",     "system information"};

bool excluded(std::string_view lower_stem) {
  for (std::string_view word : kExcluded)
    if (lower_stem.find(word) != std::string_view::npos) return true;
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A picked item as a local path: a path as it stands, or a "file:" URL of this machine; anything
// else (another scheme, another host, a broken escape) has none.
std::optional<fs::path> local_path(std::string_view item) {
  std::size_t colon = item.find(':');
  std::size_t slash = item.find('/');
  bool has_scheme = colon != std::string_view::npos && colon > 0 &&
                    (slash == std::string_view::npos || colon < slash);
  for (std::size_t i = 0; has_scheme && i < colon; ++i) {
    const char c = item[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      has_scheme = false;
  }
  if (!has_scheme) {
    if (item.empty()) return std::nullopt;
    return fs::path(std::string(item));
  }
  if (text::ascii_lower(item.substr(0, colon)) != "file") return std::nullopt;
  std::string_view rest = item.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  const std::size_t path_start = rest.find('/');
  if (path_start == std::string_view::npos) return std::nullopt;
  const std::string host = text::ascii_lower(rest.substr(0, path_start));
  if (!host.empty() && host != "localhost") return std::nullopt;
  rest = rest.substr(path_start);
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string decoded;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = hex_value(rest[i + 1]);
    const int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return fs::path(decoded);
}

}  // namespace

nlohmann::ordered_json to_json(const InstalledApp& app) {
  nlohmann::ordered_json out;
  out["display_name"] = app.display_name;
  out["process_name"] = app.process_name;
  return out;
}

std::vector<InstalledApp> list_installed_apps_macos() {
  // Keyed by the lower-cased stem: the first bundle of a name wins, and the map's byte order of
  // the UTF-8 keys is the order the list is sorted in.
  std::map<std::string, InstalledApp> found;
  std::error_code ec;
  fs::directory_iterator it(platform::SystemPaths::resolve("/Applications"), ec);
  if (ec) return {};
  // An entry the listing reports as an error is skipped, not the rest of the folder.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) continue;
    const fs::path& path = it->path();
    if (path.extension().native() != ".app") continue;
    const std::string stem = path.stem().native();
    if (!text::is_valid_utf8(stem)) continue;
    std::string lower = text::to_lower(stem);
    if (found.contains(lower) || excluded(lower)) continue;
    found.emplace(std::move(lower), InstalledApp{stem, stem});
  }
  std::vector<InstalledApp> list;
  list.reserve(found.size());
  for (auto& [key, app] : found) list.push_back(std::move(app));
  return list;
}

std::string picked_name(std::string_view item_path) {
  std::string text(item_path);
  // "/Applications/Foo.app/" names Foo.app, as a folder picked by path would.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path path(text);
  const std::string file_name = path.filename().native();
  if (file_name.empty() || file_name == "." || file_name == "..") return text::utf8_lossy(text);
  return text::utf8_lossy(path.stem().native());
}

std::vector<std::string> picked_names(const std::vector<std::string>& items) {
  std::vector<std::string> names;
  for (const auto& item : items)
    if (auto path = local_path(item)) names.push_back(picked_name(path->native()));
  return names;
}

std::vector<std::string> open_app_picker(platform::shell::App& app) {
  platform::shell::FileDialogSpec spec;
  spec.title = "Select Applications to Block";
  spec.default_path = platform::SystemPaths::resolve("/Applications").string();
  spec.multiple = true;
  spec.files_and_folders = true;
  spec.parentless = true;
  return picked_names(app.file_dialog_blocking(spec));
}

}  // namespace zorv::commands::apps
