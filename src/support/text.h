// Small text helpers: debug forms for log lines, lossy UTF-8, Unicode white space and case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv::text {

// The quoted debug form of a string: "..." with \", \\, \n, \r, \t, \0 and \u{..} for other
// control characters, so a value in a log line can never break the line.
std::string debug_quote(std::string_view s);

// "Some(\"...\")" or "None".
std::string debug_optional(const std::optional<std::string>& value);

// Each invalid UTF-8 sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Trims Unicode white space at both ends.
std::string trim(std::string_view s);
// Unicode lower case (locale-independent).
std::string to_lower(std::string_view s);
// ASCII-only lower case, for identifiers and host names.
std::string ascii_lower(std::string_view s);

}  // namespace zorv::text
