// The self-uninstall. Only the wipe of the user data is carried out so far; the login item, the
// launch agents, the host manifests, the Trash and the process end belong to the uninstall's own
// work and are left undone, so the process keeps running.
#pragma once

#include <optional>

#include "platform/shell/shell.h"
#include "support/result.h"

namespace zorv::commands::uninstall {

Status uninstall_self_macos(platform::shell::App& app, std::optional<bool> delete_user_data);

}  // namespace zorv::commands::uninstall
