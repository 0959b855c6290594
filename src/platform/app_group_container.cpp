#include "platform/app_group_container.h"

#include "platform/paths.h"

namespace zorv::platform {

std::optional<std::filesystem::path> app_group_container(std::string_view group_id) {
  auto home = home_dir();
  if (!home || group_id.empty()) return std::nullopt;
  return *home / "Library" / "Group Containers" / std::filesystem::path(group_id);
}

}  // namespace zorv::platform
