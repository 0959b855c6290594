// The Info line announced before an access to another application's files:
// "tcc-probe: about to <operation> (<context>) <path>", then " [browser=<name>]" when one is named.
#pragma once

#include <filesystem>
#include <string_view>

namespace zorv::probe {

void about_to(std::string_view target, std::string_view operation, std::string_view context,
              const std::filesystem::path& path, std::string_view browser = {});

}  // namespace zorv::probe
