#include "lib/entry_mode.h"

#include "native_host/host.h"

namespace zorv::lib {

Mode choose_mode(std::span<const std::string> argv) {
  if (native_host::is_native_host_invocation(argv)) return Mode::NativeHost;
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (argv[i] == "--uninstall") return Mode::Uninstall;
  return Mode::Desktop;
}

}  // namespace zorv::lib
