// A strict reader of JSON text that knows where it stopped: the data file's typed reader and the
// untyped parse both drive it, so their syntax messages and positions agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zorv::json {

using Json = nlohmann::json;

// Thrown inside the readers and turned into an error text at their entry points. `index` is the
// byte offset that the position suffix is computed from; kNoPosition for errors from a value.
struct ReadError {
  static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
  std::string message;
  std::size_t index = kNoPosition;
};

[[noreturn]] void fail_without_position(std::string message);

// Length of the well-formed UTF-8 sequence at p (p < end), or 0 when it is not one.
int utf8_length(const char* p, const char* end);

// " at line L column C" for the byte offset: the line counted from 1, the column as the number of
// bytes between the start of that line and the offset.
std::string position_suffix(std::string_view text, std::size_t index);

// A number as read: integers keep their integer form; fractions, exponents, "-0" and integers too
// large for 64 bits are floating point.
struct Number {
  enum class Kind { kUnsigned, kSigned, kFloat };
  Kind kind = Kind::kUnsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// How "invalid type" and "invalid value" messages name what they found.
std::string describe(const Number& n);
std::string describe(const Json& value);
std::string describe(const nlohmann::ordered_json& value);
// A float as the messages show it: every digit before the point, never an exponent, always a
// point ("8.0", "18446744073709552000.0").
std::string float_display(double value);

// Empty when the number is an unsigned integer no larger than `max`, else the error text naming
// `expected` ("u32", "u64").
std::string unsigned_problem(const Number& n, std::uint64_t max, std::string_view expected);

class TextReader {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kMaxDepth = 127;

  explicit TextReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // The next byte after white space, or kEnd.
  int peek() {
    while (p_ != end_) {
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c > ' ') return c;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++p_;
    }
    return kEnd;
  }
  void eat() { ++p_; }
  std::size_t index() const { return static_cast<std::size_t>(p_ - begin_); }

  // Errors where reading stopped, or at the byte ahead (the one that could not be taken).
  [[noreturn]] void fail(std::string message) const;
  [[noreturn]] void fail_ahead(std::string message) const;

  // Call at an opening bracket, before eating it; leave() after its closing one.
  void enter() {
    if (--remaining_depth_ == 0) fail_ahead("recursion limit exceeded");
  }
  void leave() { ++remaining_depth_; }

  // The rest of null, true or false after its first letter was eaten.
  void keyword(const char* rest);

  // After the opening quote: the string's UTF-8 bytes. The view lasts until the next string.
  std::string_view string() {
    const char* start = p_;
    while (p_ != end_ && kPlain[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ != end_ && *p_ == '"') {
      ++p_;
      return {start, static_cast<std::size_t>(p_ - 1 - start)};
    }
    return string_slow(start);
  }

  // At '-' or a digit.
  Number number();

  // A whole value, kept or only checked.
  Json value();
  void skip();

  // Array and object steps. next_element leaves the reader at the element's first byte;
  // next_key reads the key, and the caller goes on with colon() and the value. Both answer false
  // at the closing bracket without eating it; end_array/end_object eat it.
  bool next_element(bool& first) {
    int c = peek();
    if (c == ']') return false;
    if (c == ',' && !first) {
      eat();
      c = peek();
    } else if (c == kEnd) {
      fail_ahead("EOF while parsing a list");
    } else if (first) {
      first = false;
    } else {
      fail_ahead("expected `,` or `]`");
    }
    if (c == ']') fail_ahead("trailing comma");
    if (c == kEnd) fail_ahead("EOF while parsing a value");
    return true;
  }

  bool next_key(bool& first, std::string_view& key) {
    int c = peek();
    if (c == '}') return false;
    if (c == ',' && !first) {
      eat();
      c = peek();
    } else if (c == kEnd) {
      fail_ahead("EOF while parsing an object");
    } else if (first) {
      first = false;
    } else {
      fail_ahead("expected `,` or `}`");
    }
    if (c == '"') {
      eat();
      key = string();
      return true;
    }
    if (c == '}') fail_ahead("trailing comma");
    if (c == kEnd) fail_ahead("EOF while parsing a value");
    fail_ahead("key must be a string");
  }

  void colon() {
    int c = peek();
    if (c == ':') {
      eat();
      return;
    }
    fail_ahead(c == kEnd ? "EOF while parsing an object" : "expected `:`");
  }

  void end_array();
  void end_object();
  // Only white space may follow the root value.
  void finish();

  // The value ahead is of the wrong kind: reads it far enough to name it, then fails.
  [[noreturn]] void invalid_type(std::string_view expected);

 private:
  // Bytes a string can hold that need no further look: printable ASCII but the quote and the
  // backslash.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
    return table;
  }();

  std::string_view string_slow(const char* start);
  void escape();
  std::uint32_t hex4();

  const char* begin_;
  const char* p_;
  const char* end_;
  int remaining_depth_ = kMaxDepth + 1;
  std::string scratch_;
};

}  // namespace zorv::json
