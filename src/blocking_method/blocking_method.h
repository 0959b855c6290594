// The blocking method per browser, as "settings"."blockingMethods" of the data file says.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "commands/data.h"

namespace zorv::blocking_method {

enum class BlockingMethod { Automation, Extension };

using MethodMap = std::map<std::string, std::string>;

MethodMap read_map(const commands::data::AppDataDirResolver& app);
MethodMap read_map_from_path(const std::filesystem::path& data_file);
// The core's one place for a browser's method. Firefox always uses the extension.
BlockingMethod method_for_key_at_path(const std::filesystem::path& data_file, std::string_view key);

}  // namespace zorv::blocking_method
