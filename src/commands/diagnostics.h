// The diagnostics report. The build, the grace period, what blocks now and the data file are
// filled in; the 1.x residue list, Full Disk Access, the Automation states and the log tail are
// left at their soft values until the report's own work is built.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/shell/shell.h"

namespace zorv::commands::diagnostics {

using SystemDiagnostics = nlohmann::ordered_json;

// Never fails: each source that cannot be read gives a soft value in its own field.
SystemDiagnostics get_system_diagnostics(platform::shell::App& app);

}  // namespace zorv::commands::diagnostics
