// The enforcement switch ("settings"."enforcementEnabled"), which cannot be turned off while
// anything blocks.
#pragma once

#include <filesystem>
#include <optional>

#include "commands/data.h"
#include "support/json.h"
#include "support/result.h"

namespace zorv::commands::enforcement_toggle {

// The one verdict of the block evaluator this module needs; the dispatcher hands in the evaluator.
class ScheduleCheck {
 public:
  virtual ~ScheduleCheck() = default;
  // True when evaluating the data file now lists a block whose source is "schedule".
  virtual bool schedule_blocks_now(const std::filesystem::path& data_file) const = 0;
};

std::optional<json::Json> read_data(const data::AppDataDirResolver& app);
bool get_enforcement_enabled(const data::AppDataDirResolver& app);
Result<bool> set_enforcement_enabled(const data::AppDataDirResolver& app,
                                     const ScheduleCheck& schedules, bool enabled);

}  // namespace zorv::commands::enforcement_toggle
