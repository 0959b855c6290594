// Small text helpers: debug forms for log lines, lossy UTF-8, Unicode white space and case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::text {

// Length of the valid UTF-8 sequence at s[i], or the length of its longest valid prefix
// (at least 1) negated, following the "maximal subpart" rule.
inline int utf8_sequence(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -k;
    unsigned char b = byte(i + k);
    if (b < lo || b > hi) return -k;
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

// The debug form of a string without its quotes: \", \\, \n, \r, \t, \0; \u{..} (lower-case
// hex) for other controls (C0, DEL, C1), line and paragraph separators, format and unassigned
// characters; \x.. for each byte of an invalid UTF-8 sequence; printable text as it is. Outside
// text (process, profile and file names, URLs, titles) goes through it into log lines, which it
// can then never break or disguise.
std::string debug_escape(std::string_view s);
// The same in double quotes.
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
// A domain name's ASCII form by UTS #46 processing, non-transitional and without the hyphen,
// STD3 and DNS-length checks, as browsers turn a typed host into the one they report; none when
// the name has no valid ASCII form.
std::optional<std::string> idna_to_ascii(std::string_view name);

// Lines split at line feeds, without their endings: a carriage return before a line feed belongs
// to the ending, and a final line feed gives no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace zorv::text
