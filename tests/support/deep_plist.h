// Property lists nested far past any real one, and binary lists built object by object, for the
// nesting check and the roads that read outside property lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorv::testing {

// Depths that overflowed the parser's stack.
inline constexpr int kDeepBinaryLevels = 100'000;
inline constexpr int kDeepXmlLevels = 200'000;

// A binary list whose objects are all arrays: object i holds references to `arrays[i]`. The top
// object is the first.
std::string binary_plist_of_arrays(const std::vector<std::vector<std::uint32_t>>& arrays);

// `levels` arrays, each the only item of the one around it.
std::string deep_binary_plist(int levels);
std::string deep_xml_plist(int levels);

}  // namespace zorv::testing
