// Stand-ins until the host-manifest work lands: the identifiers, the executable's path and a
// staleness test that always finds the manifest stale.
#include <filesystem>

#include "native_host_install/native_host_install.h"

namespace zorv::native_host_install {

std::vector<std::string> chromium_extension_ids() {
  return {"aaaabbbbccccddddeeeeffffgggghhhh", "iiiijjjjkkkkllllmmmmnnnnoooopppp"};
}

std::optional<std::string> current_binary_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.string();
}

bool manifest_needs_update(BrowserTarget, std::string_view) {
  return true;
}

}  // namespace zorv::native_host_install
