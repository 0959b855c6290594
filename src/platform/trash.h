// The user's Trash: "<home>/.Trash", into which an item is moved by a rename.
#pragma once

#include <filesystem>

#include "support/result.h"

namespace zorv::platform::trash {

// Renames `item` into "<home>/.Trash" under its own name; when that name is taken, " 2", " 3", ...
// go before its extension ("Zorv Block 2.app"). The folder is made (0700) when missing. Answers
// the new path, or the system's text of what failed (another file system, ".Trash" not a folder).
Result<std::filesystem::path> move_to_trash(const std::filesystem::path& item);

}  // namespace zorv::platform::trash
