// The grace period ("settings"."extensionGraceSeconds") the enforcer gives a non-compliant
// browser: 5 to 300 seconds, and only shortened while a block runs.
#pragma once

#include <cstdint>
#include <optional>

#include "commands/data.h"
#include "support/json.h"
#include "support/result.h"

namespace zorv::commands::grace {

inline constexpr std::uint64_t kMinSeconds = 5;
inline constexpr std::uint64_t kMaxSeconds = 300;
inline constexpr std::uint64_t kDefaultSeconds = 60;

std::optional<json::Json> read_data(const data::AppDataDirResolver& app);
std::uint64_t get_extension_grace_seconds(const data::AppDataDirResolver& app);
Result<std::uint64_t> set_extension_grace_seconds(const data::AppDataDirResolver& app,
                                                  std::uint64_t seconds);

}  // namespace zorv::commands::grace
