// The diagnostics report: every section read afresh from its source, in the record's order; a
// source that fails gives a soft value in its own field, never an error.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "support/fs.h"

namespace zorv::commands::diagnostics {

using SystemDiagnostics = nlohmann::ordered_json;

SystemDiagnostics get_system_diagnostics(platform::shell::App& app);

inline constexpr std::size_t kRecentLogLines = 50;

// How a candidate's modification time is read; tests count the reads.
using ModificationTime =
    std::function<std::optional<files::FileTime>(const std::filesystem::path&)>;

// The last lines of the newest ".log" file in our log folder, oldest first.
std::vector<std::string> read_recent_log_lines(
    const ModificationTime& mtime = files::modification_time);
// The last lines of the host mode's log, oldest first.
std::vector<std::string> read_host_log_lines();

}  // namespace zorv::commands::diagnostics
