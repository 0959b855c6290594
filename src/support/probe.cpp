#include "support/probe.h"

#include "support/log.h"

namespace zorv::probe {

void about_to(std::string_view target, std::string_view operation, std::string_view context,
              const std::filesystem::path& path, std::string_view browser) {
  if (browser.empty())
    log::info(target, "tcc-probe: about to {} ({}) {}", operation, context, path.string());
  else
    log::info(target, "tcc-probe: about to {} ({}) {} [browser={}]", operation, context,
              path.string(), browser);
}

}  // namespace zorv::probe
