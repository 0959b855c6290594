// Web addresses and AppleScript text as plain strings, by simple exact rules (no normalisation):
// the tab loop decides with them and the block page reads the query they write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorv::web_automation {

// Every byte but ASCII letters, digits and "-._~" as %XX (upper-case hex).
std::string pct_encode(std::string_view text);
// %XX decoded, "+" as a space; a "%" without two hex digits stands; invalid UTF-8 becomes U+FFFD.
std::string pct_decode(std::string_view text);
// The authority's host in ASCII lower case, without user information, port, brackets or one
// final "."; nothing when there is no "://" or the host is empty.
std::optional<std::string> hostname_of(std::string_view url);
// The host is the domain or one of its subdomains; an empty or single-label domain ("com",
// "com.") matches nothing.
bool host_matches_domain(std::string_view host, std::string_view domain);
// Begins with "http://" or "https://", in any ASCII case.
bool is_http_url(std::string_view url);
// The decoded "u" of a block-page address: the first pair keyed exactly "u" decides.
std::optional<std::string> blocked_url_of(std::string_view url);
// "file://" and each non-empty path piece percent-encoded outside a small kept set.
std::string path_to_file_url(const std::filesystem::path& path);
// An AppleScript expression whose value is `text`: quoted pieces split at every "&" and joined
// by the one-character string "&", so no "&" ever stands inside a literal.
std::string applescript_literal(std::string_view text);
// U+0000 to U+001F or U+007F anywhere.
bool has_control_character(std::string_view text);

}  // namespace zorv::web_automation
