// Untyped JSON documents with the data file's reading rules: exactly one value, no byte-order
// mark, at most 127 nested levels, only white space after the value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace zorv::json {

using Json = nlohmann::json;

inline constexpr int kMaxDepth = 127;

Result<Json> parse(std::string_view text);

// The member `key` of `object`, or nullptr where `object` is no object or has no such member.
const Json* member(const Json& object, const char* key);

// Whether arrays and objects in `value` nest more than `max_depth` levels, `value` itself
// counting as the first. It walks without recursion, so a value of any depth may be asked about
// before anything copies, prints or reads it recursively.
template <class BasicJson>
bool nests_deeper_than(const BasicJson& value, int max_depth) {
  if (!value.is_structured()) return false;
  std::vector<std::pair<const BasicJson*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > max_depth) return true;
    for (const auto& child : *node)
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

// Two-space indentation, sorted keys, no final newline: the form of single-setting edits.
std::string dump_pretty(const Json& value);
// No white space at all, sorted keys.
std::string dump_compact(const Json& value);

}  // namespace zorv::json
