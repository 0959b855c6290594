// Any text put into an AppleScript string expression by our literal builder reads back, by the
// small reader here, as exactly that text, in exactly one expression: quoted pieces joined by
// " & ", nothing else outside the quotes, and no "&" inside a piece.
#include <optional>
#include <string>

#include "../fuzz_env.h"
#include "web_automation/url_text.h"

using namespace zorv;

namespace {

// AppleScript's string literal: a backslash escapes the quote, itself and the letters n, r, t.
std::optional<std::string> read_expression(std::string_view script) {
  std::string value;
  std::size_t i = 0;
  for (;;) {
    if (i == script.size() || script[i] != '"') return std::nullopt;
    for (++i;; ++i) {
      if (i == script.size()) return std::nullopt;  // unterminated
      const char c = script[i];
      if (c == '"') break;
      if (c == '&') return std::nullopt;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (++i == script.size()) return std::nullopt;
      switch (script[i]) {
        case '"':
        case '\\':
          value += script[i];
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        default:
          return std::nullopt;
      }
    }
    ++i;
    if (i == script.size()) return value;
    static constexpr std::string_view kJoin = " & ";
    if (script.substr(i, kJoin.size()) != kJoin) return std::nullopt;
    i += kJoin.size();
    // The joiner's own "&" is the one-character literal "&".
    if (script.substr(i, 3) == "\"&\"") {
      value += '&';
      i += 3;
      if (i == script.size()) return value;
      if (script.substr(i, kJoin.size()) != kJoin) return std::nullopt;
      i += kJoin.size();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::string script = web_automation::applescript_literal(text);
  auto back = read_expression(script);
  fuzz::check(back.has_value(), "not one string expression");
  fuzz::check(*back == text, "the expression reads back as other text");
  return 0;
}
