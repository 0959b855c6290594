// The hosts-file rules of the 1.x clean-up: the managed-section strip and the "localhost" entry
// check, over bytes that need not be UTF-8.
#include <string>
#include <vector>

#include "commands/migration.h"
#include "fuzz_env.h"

using namespace zorv;

namespace {

// Lines as the strip sees them: split at line feeds, a carriage return before one dropped.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view hosts = fuzz::as_text(data, size);
  const std::string stripped = commands::migration::strip_managed_sections(hosts);
  (void)commands::migration::has_localhost_entry(hosts);
  (void)commands::migration::has_localhost_entry(stripped);

  // The strip only leaves lines out: what it keeps is the input's lines, in their order.
  fuzz::check(stripped.empty() || stripped.back() == '\n', "a kept line without its line feed");
  const auto in = lines(hosts);
  std::size_t at = 0;
  for (std::string_view kept : lines(stripped)) {
    // A last line without a line feed keeps a carriage return of its own, which the added line
    // feed turns into a line ending.
    auto same = [&](std::string_view line) {
      return line == kept ||
             (line.size() == kept.size() + 1 && line.starts_with(kept) && line.back() == '\r');
    };
    while (at < in.size() && !same(in[at])) ++at;
    fuzz::check(at < in.size(), "the strip changed or invented a line");
    ++at;
  }
  return 0;
}
