// The block evaluator's answer shared by every reader in the process: evaluated again only when
// the data file has changed or the clock has passed the instant the answer held until. The file's
// settings come with it, so that the loops read no more of the file between changes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "native_host/block_evaluator.h"

namespace zorv::native_host {

class PayloadCache {
 public:
  explicit PayloadCache(const Clock& clock = system_clock()) : clock_(clock) {}

  // Safe from any thread; the same object while the answer stays the same.
  std::shared_ptr<const Payload> current(const std::filesystem::path& data_path);
  // The same file's "settings" member, null without one.
  std::shared_ptr<const json::Json> settings(const std::filesystem::path& data_path);

 private:
  // What stat tells of the file; none when there is nothing at the path.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> identity_of(const std::filesystem::path& path);
  std::shared_ptr<const TimedPayload> entry(const std::filesystem::path& data_path);

  struct Entry {
    std::optional<Identity> identity;
    std::shared_ptr<const TimedPayload> timed;
  };

  const Clock& clock_;
  std::mutex mutex_;
  // By path: readers of two files never make each other evaluate again.
  std::map<std::filesystem::path, Entry> entries_;
};

// The process's one cache, on the system clock.
PayloadCache& shared_payloads();

}  // namespace zorv::native_host
