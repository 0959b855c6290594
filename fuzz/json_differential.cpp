// Our strict JSON reader against nlohmann's parser: both take the same texts as JSON and read
// them as the same value, except where our rules are meant to differ (a byte-order mark, more
// than 127 nested levels, and a NUL byte, which nlohmann reads as the end), which this target
// checks as rules of their own.
#include <nlohmann/json.hpp>

#include "fuzz_env.h"
#include "support/json.h"

using namespace zorv;

namespace {

// nlohmann's verdict and the deepest nesting of what it accepted, without building a value.
struct DepthSax : nlohmann::json_sax<nlohmann::json> {
  int depth = 0;
  int deepest = 0;
  bool open() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto ours = json::parse(text);
  if (!ours) fuzz::check(!ours.error().empty(), "a rejection without a message");

  DepthSax sax;
  const bool theirs = nlohmann::json::sax_parse(text.begin(), text.end(), &sax,
                                                nlohmann::json::input_format_t::json, true);
  if (text.starts_with("\xEF\xBB\xBF")) {
    fuzz::check(!ours, "a byte-order mark was accepted");
    return 0;
  }
  // nlohmann takes a NUL byte for the end of its input and accepts what came before; JSON
  // allows the byte nowhere.
  if (text.find('\0') != std::string_view::npos) {
    fuzz::check(!ours, "a NUL byte was accepted");
    return 0;
  }
  if (theirs && sax.deepest > json::kMaxDepth) {
    fuzz::check(!ours, "more than 127 nested levels were accepted");
    return 0;
  }
  if (ours.ok() != theirs)
    fuzz::fail(theirs ? "valid JSON was rejected" : "invalid JSON was accepted");
  if (ours.ok()) {
    fuzz::check(*ours == nlohmann::json::parse(text), "the readers disagree on the value");
    // What we read, we write back as text that reads as the same value.
    auto again = json::parse(json::dump_compact(*ours));
    fuzz::check(again.ok() && *again == *ours, "a value does not survive writing");
  }
  return 0;
}
