#include "commands/uninstall.h"

#include "commands/data.h"
#include "lib/shell_adapters.h"
#include "support/log.h"

namespace zorv::commands::uninstall {

Status uninstall_self_macos(platform::shell::App& app, std::optional<bool> delete_user_data) {
  if (delete_user_data.value_or(false)) data::wipe_user_data(lib::ShellDataDir(app));
  log::warn("zorv_block_lib::commands::uninstall",
            "uninstall: removing the application is not available here; the process keeps running");
  return ok_status();
}

}  // namespace zorv::commands::uninstall
