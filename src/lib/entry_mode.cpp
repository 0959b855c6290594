#include "lib/entry_mode.h"

#include "commands/migration.h"
#include "extension_install/extension_install.h"
#include "native_host/host.h"
#include "native_host_install/native_host_install.h"

namespace zorv::lib {

Mode choose_mode(std::span<const std::string> argv) {
  if (native_host::is_native_host_invocation(argv)) return Mode::NativeHost;
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (argv[i] == "--uninstall") return Mode::Uninstall;
  return Mode::Desktop;
}

void run_cleanup() {
  // Both always succeed; they log what fails themselves.
  (void)native_host_install::uninstall();
  (void)extension_install::uninstall();
  // Each answers whether the 1.x clean-up ran, and logs its own failures. The second asks again
  // only when the first left the migration pending.
  commands::migration::strip_hosts_markers_sync();
  commands::migration::uninstall_legacy_helper_sync();
  commands::migration::purge_legacy_backups_sync(std::nullopt);
}

}  // namespace zorv::lib
