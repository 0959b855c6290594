// The block evaluator's answer shared by every reader in the process: evaluated again only when
// the data file has changed or the clock has passed the instant the answer held until. The file's
// settings come with it, so that the loops read no more of the file between changes. A file that
// cannot be read or parsed is never kept; while the file's stamps are too young to tell a rewrite
// by, its bytes are compared before the answer is reused.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "native_host/block_evaluator.h"

namespace zorv::native_host {

class PayloadCache {
 public:
  // What stat tells of the file.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  // None when there is nothing at the path.
  using StatFile = std::function<std::optional<FileIdentity>(const std::filesystem::path&)>;
  // Where a data file that cannot be read or parsed is reported.
  using Warn = std::function<void(std::string_view message)>;

  // Without `stat` the link at the path is stat'ed; without `warn` the process log takes the
  // report at Warn.
  explicit PayloadCache(const Clock& clock = system_clock(), StatFile stat = nullptr,
                        Warn warn = nullptr);

  // Safe from any thread; the same object while the answer stays the same. A file that cannot be
  // read or parsed blocks nothing for that call and is read again by the next.
  std::shared_ptr<const Payload> current(const std::filesystem::path& data_path);
  // The same file's "settings" member, null without one.
  std::shared_ptr<const json::Json> settings(const std::filesystem::path& data_path);

  // The evaluator reads no link at the last component, so the link itself is what counts.
  static std::optional<FileIdentity> lstat_identity(const std::filesystem::path& path);

 private:
  struct Entry {
    std::optional<FileIdentity> identity;
    std::shared_ptr<const TimedPayload> timed;
    // The bytes evaluated, kept while the identity is too young to tell every rewrite apart.
    std::shared_ptr<const std::string> young_bytes;
  };
  struct Fresh {
    Entry entry;
    bool keep = true;     // false when the file could not be read or parsed
    std::string failure;  // what to report; empty for a file that went away meanwhile
  };

  std::shared_ptr<const TimedPayload> entry(const std::filesystem::path& data_path);
  // The held entry for this identity when its answer holds at `now`; null otherwise.
  const Entry* usable(const std::filesystem::path& data_path,
                      const std::optional<FileIdentity>& identity, std::uint64_t now) const;
  // Makes this reader the one that evaluates the file; false after waiting for another
  // reader's evaluation instead, which the caller then looks at.
  bool claim(std::unique_lock<std::mutex>& lock, const std::filesystem::path& data_path);
  // The held answer when the file still holds the bytes it was evaluated from.
  std::shared_ptr<const TimedPayload> unchanged(const std::filesystem::path& data_path,
                                                const Entry& held, const FileIdentity& identity,
                                                std::int64_t looked_ns);
  Fresh evaluate(const std::filesystem::path& data_path,
                 const std::optional<FileIdentity>& identity, std::int64_t looked_ns) const;
  std::shared_ptr<const TimedPayload> publish(const std::filesystem::path& data_path, Fresh fresh);

  const Clock& clock_;
  StatFile stat_;
  Warn warn_;
  std::mutex mutex_;
  std::condition_variable published_;
  // By path: readers of two files never make each other evaluate again.
  std::map<std::filesystem::path, Entry> entries_;
  // The files a reader is evaluating outside the lock; other readers of them wait for its answer.
  std::set<std::filesystem::path> evaluating_;
  // The failure last reported for each file, so that a lasting one is not logged on every pass.
  std::map<std::filesystem::path, std::string> reported_;
};

// The process's one cache, on the system clock.
PayloadCache& shared_payloads();

}  // namespace zorv::native_host
