// Property lists (XML or binary) from outside files. The parser recurses once per nested level
// with no limit of its own, so every list is measured first, without recursion, and one that
// nests deeper than any real file is refused before the parser sees it.
#pragma once

#include <plist/plist.h>

#include <memory>
#include <string_view>

#include "support/result.h"

namespace zorv::plist {

// Arrays and dictionaries open at once; real lists stay under 10.
inline constexpr int kMaxDepth = 512;

using Node = std::unique_ptr<void, void (*)(plist_t)>;

enum class Nesting { Within, TooDeep, Malformed };

// How `bytes` nests, read as the parser will read it: binary when it starts with "bplist00",
// XML otherwise. Malformed: the parser would refuse it anyway (a binary list whose objects
// point outside the file or at themselves, XML whose markup does not close).
Nesting nesting(std::string_view bytes, int max_depth = kMaxDepth);

// The root, or "not a property list (XML or binary)", or "nested more than 512 levels deep".
Result<Node> parse(std::string_view bytes);

}  // namespace zorv::plist
