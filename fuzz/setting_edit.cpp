// The single-setting edits that read then write the data file (here the grace period): any bytes
// in the file answer a value or an error; an edit that succeeds keeps every other value, and one
// that fails leaves the file byte for byte.
#include "commands/grace.h"
#include "fuzz_env.h"
#include "support/data_env.h"
#include "support/json.h"
#include "support/temp_dir.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::DataEnv env;
  const std::string input(fuzz::as_text(data, size));
  testing::write_file(env.per_user_file(), input);

  const std::uint64_t got = commands::grace::get_extension_grace_seconds(env.app);
  fuzz::check(got >= commands::grace::kMinSeconds && got <= commands::grace::kMaxSeconds,
              "a grace period outside its range");

  // Both directions: a shortening is always allowed, a lengthening only without a running block.
  const std::uint64_t wanted =
      size % 2 ? commands::grace::kMinSeconds : commands::grace::kMaxSeconds;
  auto set = commands::grace::set_extension_grace_seconds(env.app, wanted);
  const std::string after = testing::read_file(env.per_user_file());
  if (!set) {
    fuzz::check(after == input, "a failed edit changed the file");
    return 0;
  }
  fuzz::check(*set == wanted, "an edit answered another value");
  auto before = json::parse(input);
  auto written = json::parse(after);
  fuzz::check(written.ok() && written->is_object(), "an edit wrote what does not read back");
  fuzz::check(commands::grace::get_extension_grace_seconds(env.app) == wanted,
              "an edit's value does not read back");
  if (before.ok()) {
    json::Json expected = *before;
    expected["settings"]["extensionGraceSeconds"] = wanted;
    fuzz::check(*written == expected, "an edit changed other values");
  }
  return 0;
}
