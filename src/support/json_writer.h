// JSON text in the data file's written forms: pretty (two-space indentation, ": ", no final
// newline) or compact (no white space at all).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::json {

using Json = nlohmann::json;

// The shortest text that reads back to the same double and always holds a point or an exponent:
// "1.0", "0.001", "1e-7", "1.5e300". Non-finite values have no JSON form and are written null.
void append_float(std::string& out, double value);
// Quoted, escaping only the quote, the backslash and U+0000 to U+001F; each invalid UTF-8
// sequence becomes U+FFFD.
void append_quoted(std::string& out, std::string_view s);

class Writer {
 public:
  explicit Writer(bool pretty, std::size_t expected_size = 0);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void string(std::string_view s) {
    before_value();
    append_quoted(out_, s);
  }
  void boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
  }
  void null() {
    before_value();
    out_ += "null";
  }
  void number(std::uint64_t n);
  void number(std::int64_t n);
  void number(double d);
  // Objects come out with their keys in byte order, as the value holds them.
  void value(const Json& v);

  std::string take() { return std::move(out_); }

 private:
  void before_value() {
    if (after_key_) {
      after_key_ = false;
    } else if (!empty_.empty()) {
      separate();
    }
  }
  void separate();
  void newline_indent(std::size_t depth);

  std::string out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<bool> empty_;  // per open bracket: nothing written inside yet
};

}  // namespace zorv::json
