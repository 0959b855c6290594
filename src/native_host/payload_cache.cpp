#include "native_host/payload_cache.h"

#include <sys/stat.h>

namespace zorv::native_host {
namespace {

std::int64_t stat_time_ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::optional<PayloadCache::Identity> PayloadCache::identity_of(const std::filesystem::path& path) {
  // The evaluator reads no link at the last component, so the link itself is what counts.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino, st.st_size, stat_time_ns(st.st_mtim),
                  stat_time_ns(st.st_ctim)};
}

std::shared_ptr<const TimedPayload> PayloadCache::entry(const std::filesystem::path& data_path) {
  // A process reads one or two data files; more means paths that come and go (tests, a moved
  // home), which should not pile up.
  constexpr std::size_t kMaxFiles = 4;
  std::lock_guard lock(mutex_);
  // Taken before the read: a change while it runs shows as a new identity next time.
  auto identity = identity_of(data_path);
  const std::uint64_t now = now_ms(clock_);
  auto found = entries_.find(data_path);
  if (found != entries_.end()) {
    const auto& [held_identity, timed] = found->second;
    if (identity == held_identity && timed->evaluated_at <= now &&
        (!timed->holds_until || now < *timed->holds_until))
      return timed;
  } else if (entries_.size() >= kMaxFiles) {
    entries_.clear();
  }
  auto timed = std::make_shared<const TimedPayload>(derive_timed_payload(data_path, clock_));
  entries_.insert_or_assign(data_path, Entry{identity, timed});
  return timed;
}

std::shared_ptr<const Payload> PayloadCache::current(const std::filesystem::path& data_path) {
  auto held = entry(data_path);
  return {held, &held->payload};
}

std::shared_ptr<const json::Json> PayloadCache::settings(const std::filesystem::path& data_path) {
  auto held = entry(data_path);
  return {held, &held->settings};
}

PayloadCache& shared_payloads() {
  static PayloadCache cache;
  return cache;
}

}  // namespace zorv::native_host
