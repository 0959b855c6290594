// The typed data-file reader: any bytes answer a record or an error, and a record it accepts is
// written back (both forms) as text that reads as the same record.
#include "fuzz_env.h"
#include "models/records.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = models::read_app_data(fuzz::as_text(data, size));
  if (!read) {
    fuzz::check(!read.error().empty(), "an error without a message");
    return 0;
  }
  for (const std::string& written : {models::write_pretty(*read), models::write_compact(*read)}) {
    auto again = models::read_app_data(written);
    fuzz::check(again.ok(), "a written record does not read back");
    fuzz::check(*again == *read, "a written record reads back as another record");
  }
  return 0;
}
