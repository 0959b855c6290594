// The host's frame reader over a byte stream, as host mode reads standard input: every length
// prefix and body ends in messages, then the end of input or an error, never a hang or an
// allocation of what a prefix merely claims.
#include <sys/mman.h>
#include <unistd.h>

#include <variant>

#include "fuzz_env.h"
#include "native_host/frame.h"
#include "support/text.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("frames", MFD_CLOEXEC);
  fuzz::check(fd >= 0, "memfd_create");
  fuzz::check(::write(fd, data, size) == static_cast<ssize_t>(size), "write");
  ::lseek(fd, 0, SEEK_SET);

  native_host::FrameReader reader(
      fd, [](std::string_view line) { fuzz::check(!line.empty(), "an empty log line"); });
  // Each message takes at least its 4-byte prefix, so more events than that is a loop.
  for (std::size_t events = 0;; ++events) {
    fuzz::check(events <= size / 4 + 1, "more messages than the input holds");
    auto event = reader.next();
    if (auto* message = std::get_if<native_host::HostEvent::Message>(&event.value)) {
      fuzz::check(message->text.size() <= native_host::kMaxIncomingFrame, "a frame over the limit");
      fuzz::check(text::is_valid_utf8(message->text), "a message that is not UTF-8");
      continue;
    }
    fuzz::check(!std::holds_alternative<native_host::HostEvent::Refresh>(event.value),
                "a refresh from standard input");
    break;
  }
  ::close(fd);
  return 0;
}
