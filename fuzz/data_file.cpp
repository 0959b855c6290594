// The typed data-file reader: any bytes answer a record or an error, and a record it accepts is
// written back (both forms) as text that reads as the same record.
#include <algorithm>
#include <cctype>

#include "fuzz_env.h"
#include "models/records.h"

using namespace zorv;

namespace {

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// "<message> at line L column C", the line counted from 1.
bool has_position(std::string_view error) {
  const auto at = error.rfind(" at line ");
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view rest = error.substr(at + 9);
  const auto column = rest.find(" column ");
  if (column == std::string_view::npos) return false;
  const std::string_view line = rest.substr(0, column);
  return digits(line) && line.front() != '0' && digits(rest.substr(column + 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = models::read_app_data(fuzz::as_text(data, size));
  if (!read) {
    // Every error from text says where reading stopped.
    fuzz::check(has_position(read.error()), "an error without its position");
    return 0;
  }
  for (const std::string& written : {models::write_pretty(*read), models::write_compact(*read)}) {
    auto again = models::read_app_data(written);
    fuzz::check(again.ok(), "a written record does not read back");
    fuzz::check(*again == *read, "a written record reads back as another record");
  }
  return 0;
}
