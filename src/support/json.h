// Untyped JSON documents with the data file's reading rules: exactly one value, no byte-order
// mark, at most 127 nested levels, only white space after the value.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "support/result.h"

namespace zorv::json {

using Json = nlohmann::json;

inline constexpr int kMaxDepth = 127;

Result<Json> parse(std::string_view text);

// Two-space indentation, sorted keys, no final newline: the form of single-setting edits.
std::string dump_pretty(const Json& value);
// No white space at all, sorted keys.
std::string dump_compact(const Json& value);

}  // namespace zorv::json
