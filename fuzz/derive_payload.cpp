// The untyped JSON reader as the block evaluator uses it, and `derive_payload` over whatever it
// accepts: never a failure, and a message the browsers can read.
#include <chrono>

#include "fakes/fixed_clock.h"
#include "fuzz_env.h"
#include "native_host/block_evaluator.h"
#include "native_host/frame.h"
#include "support/json.h"
#include "support/temp_dir.h"

using namespace zorv;

namespace {

void check_payload(const native_host::Payload& payload) {
  for (std::size_t i = 1; i < payload.blocklist.size(); ++i)
    fuzz::check(payload.blocklist[i - 1] < payload.blocklist[i], "domains not sorted and distinct");
  for (const auto& block : payload.blocks) {
    fuzz::check(block.source == "activeBlock" || block.source == "schedule", "an unknown source");
    fuzz::check(block.endsAt && block.startedAt, "a block without its window");
  }
  auto message = json::parse(native_host::encode_message(payload));
  fuzz::check(message.ok() && message->is_object(), "the host message is not JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::TempDir dir;
  static const auto file = dir / "zorv-block-data.json";
  const std::string text(fuzz::as_text(data, size));
  testing::write_file(file, text);

  // A Thursday, 12:00 UTC, in the middle of the seeds' blocks and schedules; then one hour
  // west, and a clock that cannot tell the local time.
  testing::FixedClock clock(
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1747310400000)));
  auto payload = native_host::derive_payload(file, clock);
  check_payload(payload);
  if (!json::parse(text))
    fuzz::check(payload.blocks.empty(), "an unreadable file blocks something");

  testing::FixedClock west(clock.now(), std::chrono::hours(-1));
  check_payload(native_host::derive_payload(file, west));
  west.fail_local_time(true);
  check_payload(native_host::derive_payload(file, west));
  return 0;
}
