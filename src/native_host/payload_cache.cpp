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
  std::lock_guard lock(mutex_);
  // Taken before the read: a change while it runs shows as a new identity next time.
  auto identity = identity_of(data_path);
  const std::uint64_t now = now_ms(clock_);
  if (entry_ && data_path == path_ && identity == identity_ && entry_->evaluated_at <= now &&
      (!entry_->holds_until || now < *entry_->holds_until))
    return entry_;
  entry_ = std::make_shared<const TimedPayload>(derive_timed_payload(data_path, clock_));
  path_ = data_path;
  identity_ = identity;
  return entry_;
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
