// Native-messaging frames as a browser writes and reads them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zorv::testing {

inline std::string length_prefix(std::uint32_t length) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &length, 4);
  return bytes;
}

inline std::string frame(std::string_view text) {
  return length_prefix(static_cast<std::uint32_t>(text.size())) + std::string(text);
}

inline std::uint32_t read_length(std::string_view four_bytes) {
  std::uint32_t length = 0;
  std::memcpy(&length, four_bytes.data(), 4);
  return length;
}

}  // namespace zorv::testing
