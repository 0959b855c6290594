// The App Group container shared with the Safari extension. Here it is the group's folder under
// "Library/Group Containers" of the home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorv::platform {

// The container folder for the group identifier, or nothing when there is no home folder.
std::optional<std::filesystem::path> app_group_container(std::string_view group_id);

}  // namespace zorv::platform
