#include "support/json_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "support/json_writer.h"
#include "support/text.h"

namespace zorv::json {
namespace {

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a literal that the float parser could not hold is too large rather than too small:
// the power of ten of its first non-zero digit plus its exponent tells.
bool too_large(std::string_view literal) {
  std::size_t i = literal[0] == '-' ? 1 : 0;
  long long int_digits = 0, digits = 0, first_nonzero = 0;
  bool seen_nonzero = false, fraction = false;
  for (; i < literal.size(); ++i) {
    char c = literal[i];
    if (c == '.') {
      fraction = true;
      continue;
    }
    if (!is_digit(c)) break;
    if (!seen_nonzero && c != '0') {
      first_nonzero = digits;
      seen_nonzero = true;
    }
    ++digits;
    if (!fraction) ++int_digits;
  }
  long long exponent = 0;
  bool negative = false;
  if (i < literal.size()) {
    ++i;
    if (literal[i] == '+' || literal[i] == '-') negative = literal[i++] == '-';
    for (; i < literal.size(); ++i)
      exponent = std::min(exponent * 10 + (literal[i] - '0'), 1'000'000'000LL);
  }
  return int_digits - 1 - first_nonzero + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

int utf8_length(const char* p, const char* end) {
  int n = text::utf8_sequence(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
  return n > 0 ? n : 0;
}

void fail_without_position(std::string message) {
  throw ReadError{std::move(message)};
}

std::string position_suffix(std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  std::string_view head = text.substr(0, index);
  std::size_t newline = head.rfind('\n');
  std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  auto line =
      1 + std::count(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
  return fmt::format(" at line {} column {}", line, index - line_start);
}

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::kUnsigned:
      return fmt::format("integer `{}`", n.u);
    case Number::Kind::kSigned:
      return fmt::format("integer `{}`", n.i);
    case Number::Kind::kFloat:
      break;
  }
  return "floating point `" + float_display(n.f) + "`";
}

namespace {

template <class J>
std::string describe_value(const J& value) {
  switch (value.type()) {
    case J::value_t::boolean:
      return value.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case J::value_t::number_unsigned:
      return describe(Number{Number::Kind::kUnsigned, value.template get<std::uint64_t>()});
    case J::value_t::number_integer:
      return describe(Number{Number::Kind::kSigned, 0, value.template get<std::int64_t>()});
    case J::value_t::number_float:
      return describe(Number{Number::Kind::kFloat, 0, 0, value.template get<double>()});
    case J::value_t::string:
      return "string " + text::debug_quote(value.template get_ref<const std::string&>());
    case J::value_t::array:
      return "sequence";
    case J::value_t::object:
      return "map";
    case J::value_t::binary:
      return "byte array";
    case J::value_t::null:
    case J::value_t::discarded:
      break;
  }
  return "null";
}

}  // namespace

std::string describe(const Json& value) {
  return describe_value(value);
}
std::string describe(const nlohmann::ordered_json& value) {
  return describe_value(value);
}

std::string unsigned_problem(const Number& n, std::uint64_t max, std::string_view expected) {
  switch (n.kind) {
    case Number::Kind::kUnsigned:
      if (n.u <= max) return {};
      [[fallthrough]];
    case Number::Kind::kSigned:
      return fmt::format("invalid value: {}, expected {}", describe(n), expected);
    case Number::Kind::kFloat:
      break;
  }
  return fmt::format("invalid type: {}, expected {}", describe(n), expected);
}

void TextReader::fail(std::string message) const {
  throw ReadError{std::move(message), index()};
}

void TextReader::fail_ahead(std::string message) const {
  throw ReadError{std::move(message),
                  std::min(index() + 1, static_cast<std::size_t>(end_ - begin_))};
}

void TextReader::keyword(const char* rest) {
  for (; *rest; ++rest) {
    if (p_ == end_) fail("EOF while parsing a value");
    if (*p_++ != *rest) fail("expected ident");
  }
}

std::string_view TextReader::string_slow(const char* start) {
  bool copied = false;
  bool malformed = false;  // reported at the closing quote, after any syntax fault
  for (;;) {
    while (p_ != end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ == end_) fail("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      std::string_view out;
      if (copied) {
        scratch_.append(start, p_);
        out = scratch_;
      } else {
        out = {start, static_cast<std::size_t>(p_ - start)};
      }
      ++p_;
      if (malformed) fail("invalid unicode code point");
      return out;
    }
    if (c == '\\') {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      scratch_.append(start, p_);
      ++p_;
      escape();
      start = p_;
    } else if (c >= 0x80) {
      int n = utf8_length(p_, end_);
      if (n == 0) {
        malformed = true;
        n = 1;
      }
      p_ += n;
    } else {
      ++p_;
      fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
  }
}

void TextReader::escape() {
  if (p_ == end_) fail("EOF while parsing a string");
  switch (*p_++) {
    case '"':
      scratch_.push_back('"');
      return;
    case '\\':
      scratch_.push_back('\\');
      return;
    case '/':
      scratch_.push_back('/');
      return;
    case 'b':
      scratch_.push_back('\b');
      return;
    case 'f':
      scratch_.push_back('\f');
      return;
    case 'n':
      scratch_.push_back('\n');
      return;
    case 'r':
      scratch_.push_back('\r');
      return;
    case 't':
      scratch_.push_back('\t');
      return;
    case 'u':
      break;
    default:
      fail("invalid escape");
  }
  std::uint32_t cp = hex4();
  // Strings must be well-formed UTF-8, so a surrogate escape must be half of a pair.
  if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (char expected : {'\\', 'u'}) {
      if (p_ == end_) fail("EOF while parsing a string");
      if (*p_++ != expected) fail("unexpected end of hex escape");
    }
    std::uint32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(scratch_, cp);
}

std::uint32_t TextReader::hex4() {
  if (end_ - p_ < 4) {
    p_ = end_;
    fail("EOF while parsing a string");
  }
  std::uint32_t n = 0;
  for (int k = 0; k < 4; ++k) {
    int v = hex_value(*p_++);
    if (v < 0) fail("invalid escape");
    n = (n << 4) | static_cast<std::uint32_t>(v);
  }
  return n;
}

Number TextReader::number() {
  const char* start = p_;
  bool negative = *p_ == '-';
  if (negative) {
    ++p_;
    if (p_ == end_) fail("EOF while parsing a value");
  }
  char first = *p_++;
  std::uint64_t significand = 0;
  bool overflow = false;
  if (first == '0') {
    if (p_ != end_ && is_digit(*p_)) fail_ahead("invalid number");
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    constexpr std::uint64_t kMax = UINT64_MAX;
    for (; p_ != end_ && is_digit(*p_); ++p_) {
      auto digit = static_cast<std::uint64_t>(*p_ - '0');
      if (overflow || significand > (kMax - digit) / 10) {
        overflow = true;
      } else {
        significand = significand * 10 + digit;
      }
    }
  } else {
    fail("invalid number");
  }
  bool integral = !overflow;
  if (p_ != end_ && *p_ == '.') {
    integral = false;
    ++p_;
    if (p_ == end_) fail_ahead("EOF while parsing a value");
    if (!is_digit(*p_)) fail_ahead("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) fail("EOF while parsing a value");
    if (!is_digit(*p_++)) fail("invalid number");
    while (p_ != end_ && is_digit(*p_)) ++p_;
  }

  Number n;
  if (integral && !negative) {
    n.u = significand;
    return n;
  }
  constexpr auto kMinMagnitude = static_cast<std::uint64_t>(INT64_MAX) + 1;
  if (integral && significand != 0 && significand <= kMinMagnitude) {
    n.kind = Number::Kind::kSigned;
    n.i = significand == kMinMagnitude ? INT64_MIN : -static_cast<std::int64_t>(significand);
    return n;
  }
  n.kind = Number::Kind::kFloat;
  auto [end, error] = std::from_chars(start, p_, n.f);
  if (error == std::errc::result_out_of_range) {
    std::string_view literal(start, static_cast<std::size_t>(p_ - start));
    if (too_large(literal)) fail("number out of range");
    n.f = negative ? -0.0 : 0.0;
  }
  return n;
}

Json TextReader::value() {
  int c = peek();
  switch (c) {
    case kEnd:
      fail_ahead("EOF while parsing a value");
    case 'n':
      eat();
      keyword("ull");
      return nullptr;
    case 't':
      eat();
      keyword("rue");
      return true;
    case 'f':
      eat();
      keyword("alse");
      return false;
    case '"':
      eat();
      return std::string(string());
    case '[': {
      enter();
      eat();
      Json result = Json::array();
      auto& items = result.get_ref<Json::array_t&>();
      bool first = true;
      while (next_element(first)) items.push_back(value());
      end_array();
      leave();
      return result;
    }
    case '{': {
      enter();
      eat();
      Json result = Json::object();
      auto& members = result.get_ref<Json::object_t&>();
      bool first = true;
      std::string_view key;
      while (next_key(first, key)) {
        std::string name(key);
        colon();
        members.insert_or_assign(std::move(name), value());  // a later duplicate wins
      }
      end_object();
      leave();
      return result;
    }
    default:
      break;
  }
  if (c != '-' && !is_digit(c)) fail_ahead("expected value");
  Number n = number();
  switch (n.kind) {
    case Number::Kind::kUnsigned:
      return n.u;
    case Number::Kind::kSigned:
      return n.i;
    case Number::Kind::kFloat:
      break;
  }
  return n.f;
}

void TextReader::skip() {
  int c = peek();
  switch (c) {
    case kEnd:
      fail_ahead("EOF while parsing a value");
    case 'n':
      eat();
      keyword("ull");
      return;
    case 't':
      eat();
      keyword("rue");
      return;
    case 'f':
      eat();
      keyword("alse");
      return;
    case '"':
      eat();
      string();
      return;
    case '[': {
      enter();
      eat();
      bool first = true;
      while (next_element(first)) skip();
      end_array();
      leave();
      return;
    }
    case '{': {
      enter();
      eat();
      bool first = true;
      std::string_view key;
      while (next_key(first, key)) {
        colon();
        skip();
      }
      end_object();
      leave();
      return;
    }
    default:
      break;
  }
  if (c != '-' && !is_digit(c)) fail_ahead("expected value");
  number();
}

void TextReader::end_array() {
  int c = peek();
  if (c == ']') {
    eat();
    return;
  }
  if (c == ',') {
    eat();
    fail_ahead(peek() == ']' ? "trailing comma" : "trailing characters");
  }
  fail_ahead(c == kEnd ? "EOF while parsing a list" : "trailing characters");
}

void TextReader::end_object() {
  int c = peek();
  if (c == '}') {
    eat();
    return;
  }
  if (c == ',') fail_ahead("trailing comma");
  fail_ahead(c == kEnd ? "EOF while parsing an object" : "trailing characters");
}

void TextReader::finish() {
  if (peek() != kEnd) fail_ahead("trailing characters");
}

void TextReader::invalid_type(std::string_view expected) {
  int c = peek();
  std::string found;
  switch (c) {
    case kEnd:
      fail_ahead("EOF while parsing a value");
    case 'n':
      eat();
      keyword("ull");
      found = "null";
      break;
    case 't':
      eat();
      keyword("rue");
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      keyword("alse");
      found = "boolean `false`";
      break;
    case '"':
      eat();
      found = "string " + text::debug_quote(string());
      break;
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (c != '-' && !is_digit(c)) fail_ahead("expected value");
      found = describe(number());
  }
  fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

}  // namespace zorv::json
