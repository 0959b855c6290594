#include "commands/apps.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/paths.h"
#include "support/text.h"

namespace zorv::commands::apps {

nlohmann::ordered_json to_json(const InstalledApp& app) {
  nlohmann::ordered_json out;
  out["display_name"] = app.display_name;
  out["process_name"] = app.process_name;
  return out;
}

std::vector<InstalledApp> list_installed_apps() {
  // Keyed by the lower-cased name: one entry per name, sorted.
  std::map<std::string, InstalledApp> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(platform::SystemPaths::resolve("/Applications"), ec);
  if (ec) return {};
  for (const auto& entry : it) {
    const auto& path = entry.path();
    if (path.extension() != ".app") continue;
    std::string name = text::utf8_lossy(path.stem().string());
    if (name.empty()) continue;
    found.try_emplace(text::to_lower(name), InstalledApp{name, name});
  }
  std::vector<InstalledApp> list;
  for (auto& [key, app] : found) list.push_back(std::move(app));
  return list;
}

std::vector<std::string> open_app_picker(platform::shell::App& app) {
  platform::shell::FileDialogSpec spec;
  spec.title = "Select Applications to Block";
  spec.default_path = platform::SystemPaths::resolve("/Applications").string();
  spec.multiple = true;
  std::vector<std::string> names;
  for (const auto& picked : app.file_dialog_blocking(spec))
    names.push_back(text::utf8_lossy(std::filesystem::path(picked).stem().string()));
  return names;
}

}  // namespace zorv::commands::apps
