// Files written whole: a temporary file beside the target, flushed, then renamed over it, so a
// reader never sees half a file and a link planted at the target is replaced, never followed.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace zorv::platform::shell {

Status write_whole(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);

}  // namespace zorv::platform::shell
