#include "commands/diagnostics.h"

#include "commands/app_blocking.h"
#include "commands/browser_profiles.h"
#include "commands/data.h"
#include "commands/grace.h"
#include "commands/migration.h"
#include "lib/shell_adapters.h"
#include "native_host/block_evaluator.h"
#include "platform/shell/login_item.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/json.h"

namespace zorv::commands::diagnostics {
namespace {

using OJson = nlohmann::ordered_json;

OJson block_json(const native_host::BlockInfo& block) {
  OJson out;
  out["blocklistId"] = block.blocklistId;
  out["name"] = block.name ? OJson(*block.name) : OJson();
  out["emoji"] = block.emoji ? OJson(*block.emoji) : OJson();
  out["color"] = block.color ? OJson(*block.color) : OJson();
  out["domains"] = block.domains;
  out["source"] = block.source;
  out["endsAt"] = block.endsAt ? OJson(*block.endsAt) : OJson();
  out["startedAt"] = block.startedAt ? OJson(*block.startedAt) : OJson();
  return out;
}

}  // namespace

SystemDiagnostics get_system_diagnostics(platform::shell::App& app) {
  const lib::ShellDataDir dirs(app);
  auto path = data::canonical_data_path(dirs);
  SystemDiagnostics out;

  out["app"] = {{"version", identity::kPackageVersion}, {"build_mode", "release"},
                {"os", "macos"}, {"arch", "x86_64"}};

  OJson migration;
  migration["residue_items"] = OJson::array();
  migration["came_from_v1x"] = migration::user_came_from_v1x();
  migration["ran_at_version"] = nullptr;
  migration["ran_at_ms"] = nullptr;
  if (path)
    if (auto doc = migration::read_data(*path)) {
      auto settings = doc->find("settings");
      if (settings != doc->end() && settings->is_object()) {
        if (auto v = settings->find("migrationRanAtVersion"); v != settings->end() && v->is_string())
          migration["ran_at_version"] = v->get<std::string>();
        if (auto v = settings->find("migrationRanAt"); v != settings->end() && v->is_number_unsigned())
          migration["ran_at_ms"] = v->get<std::uint64_t>();
      }
    }
  out["migration"] = std::move(migration);

  out["fda"] = {{"applicable", false}, {"onboarding_choice", ""}};
  out["browsers"] = profile_scan::to_json(browser_ext::scan_browser_profiles());
  out["enforcer"] = {{"grace_seconds", grace::get_extension_grace_seconds(dirs)}};
  auto enabled = app.login_item().is_enabled();
  out["autostart"] = {{"enabled", enabled ? *enabled : false}};
  out["automation"] = {{"applicable", true}};
  out["recent_log"] = OJson::array();

  OJson blocking;
  blocking["domains"] = OJson::array();
  blocking["blocks"] = OJson::array();
  if (path) {
    auto payload = native_host::derive_payload(*path);
    blocking["domains"] = payload.blocklist;
    for (const auto& block : payload.blocks) blocking["blocks"].push_back(block_json(block));
  }
  blocking["apps"] = OJson::array();
  if (auto watcher = app.state<app_blocking::AppWatcherState>()) {
    std::lock_guard lock(watcher->mutex);
    if (watcher->handle) blocking["apps"] = watcher->handle->current_apps();
  }
  out["current_blocking"] = std::move(blocking);

  OJson app_data;
  app_data["path"] = path ? OJson(path->string()) : OJson(nullptr);
  app_data["pretty_json"] = nullptr;
  app_data["error"] = nullptr;
  if (path) {
    auto bytes = files::read_file(*path, files::Links::Follow);
    if (!bytes) {
      app_data["error"] = bytes.error();
    } else if (auto doc = json::parse(*bytes)) {
      app_data["pretty_json"] = json::dump_pretty(*doc);
    } else {
      app_data["pretty_json"] = *bytes;
    }
  } else {
    app_data["error"] = path.error();
  }
  out["app_data"] = std::move(app_data);
  return out;
}

}  // namespace zorv::commands::diagnostics
