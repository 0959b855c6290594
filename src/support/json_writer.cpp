#include "support/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "support/json_reader.h"

namespace zorv::json {
namespace {

// The shortest decimal digits of a finite double and the power of ten just above its first digit:
// value = 0.digits * 10^point.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

Decimal shortest(double value) {
  std::array<char, 40> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  Decimal d;
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  d.point = exponent + 1;
  return d;
}

constexpr std::array<const char*, 32> kControlEscapes = [] {
  std::array<const char*, 32> table{};
  constexpr const char* kHex[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int i = 0; i < 32; ++i) table[i] = kHex[i];
  return table;
}();

}  // namespace

std::string float_display(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  Decimal d = shortest(value);
  std::string out = d.negative ? "-" : "";
  auto length = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point < length) {
    out.append(d.digits, 0, static_cast<std::size_t>(d.point));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.point));
  } else {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.point - length), '0');
    out += ".0";
  }
  return out;
}

void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  Decimal d = shortest(value);
  if (d.negative) out += '-';
  auto length = static_cast<int>(d.digits.size());
  int point = d.point;
  if (length <= point && point <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out.append(d.digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += d.digits;
  } else {
    out += d.digits[0];
    if (length > 1) {
      out += '.';
      out.append(d.digits, 1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
}

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  const char* run = s.data();
  const char* end = s.data() + s.size();
  for (const char* p = run; p != end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += kControlEscapes[c];
    }
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

Writer::Writer(bool pretty, std::size_t expected_size) : pretty_(pretty) { out_.reserve(expected_size); }

void Writer::newline_indent(std::size_t depth) {
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void Writer::separate() {
  if (empty_.back()) {
    empty_.back() = false;
  } else {
    out_ += ',';
  }
  if (pretty_) newline_indent(empty_.size());
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  empty_.push_back(true);
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  empty_.push_back(true);
}

void Writer::end_object() {
  bool empty = empty_.back();
  empty_.pop_back();
  if (pretty_ && !empty) newline_indent(empty_.size());
  out_ += '}';
}

void Writer::end_array() {
  bool empty = empty_.back();
  empty_.pop_back();
  if (pretty_ && !empty) newline_indent(empty_.size());
  out_ += ']';
}

void Writer::key(std::string_view name) {
  separate();
  append_quoted(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::number(std::uint64_t n) {
  before_value();
  std::array<char, 24> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n).ptr;
  out_.append(buffer.data(), end);
}

void Writer::number(std::int64_t n) {
  before_value();
  std::array<char, 24> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n).ptr;
  out_.append(buffer.data(), end);
}

void Writer::number(double d) {
  before_value();
  append_float(out_, d);
}

void Writer::value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: null(); return;
    case Json::value_t::boolean: boolean(v.get<bool>()); return;
    case Json::value_t::number_unsigned: number(v.get<std::uint64_t>()); return;
    case Json::value_t::number_integer: number(v.get<std::int64_t>()); return;
    case Json::value_t::number_float: number(v.get<double>()); return;
    case Json::value_t::string: string(v.get_ref<const std::string&>()); return;
    case Json::value_t::array:
      begin_array();
      for (const Json& item : v) value(item);
      end_array();
      return;
    case Json::value_t::object:
      begin_object();
      for (const auto& [name, item] : v.get_ref<const Json::object_t&>()) {
        key(name);
        value(item);
      }
      end_object();
      return;
    case Json::value_t::binary:
      begin_array();
      for (std::uint8_t byte : v.get_binary()) number(static_cast<std::uint64_t>(byte));
      end_array();
      return;
  }
}

}  // namespace zorv::json
