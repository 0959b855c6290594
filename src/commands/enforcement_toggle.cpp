#include "commands/enforcement_toggle.h"

#include "commands/setting_edit.h"
#include "support/log.h"

namespace zorv::commands::enforcement_toggle {
namespace {

using json::Json;

constexpr std::string_view kLogTarget = "zorv_block_lib::commands::enforcement_toggle";

}  // namespace

std::optional<Json> read_data(const data::AppDataDirResolver& app) {
  return setting_edit::read_document(app);
}

bool get_enforcement_enabled(const data::AppDataDirResolver& app) {
  const auto settings = setting_edit::read_settings(app);
  if (!settings->is_object()) return false;
  auto value = settings->find("enforcementEnabled");
  return value != settings->end() && value->is_boolean() && value->get<bool>();
}

Result<bool> set_enforcement_enabled(const data::AppDataDirResolver& app,
                                     const ScheduleCheck& schedules, bool enabled) {
  auto written = setting_edit::edit(
      app, [&](const std::filesystem::path& path, Json& root, Json& settings) -> Status {
        if (!enabled && (setting_edit::any_block_running(root, setting_edit::OpenEnd::Runs) ||
                         schedules.schedule_blocks_now(path)))
          return make_error("Can't turn off browser enforcement while a block is active.");
        settings["enforcementEnabled"] = enabled;
        return ok_status();
      });
  if (!written) return make_error(written.error());
  log::info(kLogTarget, "enforcement_toggle: set enforcementEnabled = {}", enabled);
  return enabled;
}

}  // namespace zorv::commands::enforcement_toggle
