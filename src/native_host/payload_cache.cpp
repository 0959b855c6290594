#include "native_host/payload_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "support/fs.h"
#include "support/json.h"
#include "support/log.h"

namespace zorv::native_host {
namespace {

constexpr std::string_view kCacheLogTarget = "zorv_block_lib::native_host::payload_cache";

// A later rewrite may carry the same stamps as one made this close to the moment the file was
// looked at: file systems stamp on a coarse tick (a second on some, a few ms on Linux's ext4,
// unknown on network and FUSE mounts).
constexpr std::int64_t kStampGrainNs = 2'000'000'000;

std::int64_t stat_time_ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t clock_ns(const Clock& clock) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch())
      .count();
}

bool young(const PayloadCache::FileIdentity& identity, std::int64_t looked_ns) {
  return std::max(identity.mtime_ns, identity.ctime_ns) > looked_ns - kStampGrainNs;
}

}  // namespace

PayloadCache::PayloadCache(const Clock& clock, StatFile stat, Warn warn)
    : clock_(clock),
      stat_(stat ? std::move(stat) : StatFile(lstat_identity)),
      warn_(warn ? std::move(warn) : Warn([](std::string_view message) {
        log::warn(kCacheLogTarget, "{}", message);
      })) {}

std::optional<PayloadCache::FileIdentity> PayloadCache::lstat_identity(
    const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, stat_time_ns(st.st_mtim),
                      stat_time_ns(st.st_ctim)};
}

const PayloadCache::Entry* PayloadCache::usable(const std::filesystem::path& data_path,
                                                const std::optional<FileIdentity>& identity,
                                                std::uint64_t now) const {
  auto found = entries_.find(data_path);
  if (found == entries_.end() || found->second.identity != identity) return nullptr;
  const TimedPayload& timed = *found->second.timed;
  if (timed.evaluated_at > now || (timed.holds_until && now >= *timed.holds_until)) return nullptr;
  return &found->second;
}

bool PayloadCache::claim(std::unique_lock<std::mutex>& lock,
                         const std::filesystem::path& data_path) {
  if (evaluating_.contains(data_path)) {
    published_.wait(lock, [&] { return !evaluating_.contains(data_path); });
    return false;
  }
  evaluating_.insert(data_path);
  return true;
}

std::shared_ptr<const TimedPayload> PayloadCache::entry(const std::filesystem::path& data_path) {
  for (;;) {
    // Taken before the stat, and the stat before any read: a change while they run shows as a
    // new identity or new bytes next time.
    const std::int64_t looked_ns = clock_ns(clock_);
    const auto identity = stat_(data_path);
    const std::uint64_t now = now_ms(clock_);
    Entry held;
    {
      std::unique_lock lock(mutex_);
      if (const Entry* found = usable(data_path, identity, now)) {
        if (!found->young_bytes) return found->timed;
        held = *found;
      } else if (!claim(lock, data_path)) {
        continue;
      }
    }
    if (held.timed) {
      // Compared outside the lock: readers of an answer trusted alone need not wait for it.
      if (auto same = unchanged(data_path, held, *identity, looked_ns)) return same;
      std::unique_lock lock(mutex_);
      const Entry* found = usable(data_path, identity, now);
      // Another reader evaluated the change meanwhile, or is evaluating it.
      if (!found || found->timed != held.timed || !claim(lock, data_path)) continue;
    }
    Fresh fresh;
    try {
      fresh = evaluate(data_path, identity, looked_ns);
    } catch (...) {
      std::lock_guard lock(mutex_);
      evaluating_.erase(data_path);
      published_.notify_all();
      throw;
    }
    return publish(data_path, std::move(fresh));
  }
}

std::shared_ptr<const TimedPayload> PayloadCache::unchanged(const std::filesystem::path& data_path,
                                                            const Entry& held,
                                                            const FileIdentity& identity,
                                                            std::int64_t looked_ns) {
  auto bytes = files::read_file(data_path);
  if (!bytes || *bytes != *held.young_bytes) return nullptr;
  if (!young(identity, looked_ns)) {
    // Old enough now: a rewrite after this look would carry other stamps, so the identity alone
    // tells from here on.
    std::lock_guard lock(mutex_);
    auto found = entries_.find(data_path);
    if (found != entries_.end() && found->second.timed == held.timed)
      found->second.young_bytes.reset();
  }
  return held.timed;
}

PayloadCache::Fresh PayloadCache::evaluate(const std::filesystem::path& data_path,
                                           const std::optional<FileIdentity>& identity,
                                           std::int64_t looked_ns) const {
  Fresh fresh;
  fresh.entry.identity = identity;
  const auto nothing = [&] {
    return std::make_shared<const TimedPayload>(
        TimedPayload{{}, now_ms(clock_), std::nullopt, nullptr});
  };
  // Nothing at the path is the normal empty state, kept like any answer.
  if (!identity) {
    fresh.entry.timed = nothing();
    return fresh;
  }
  const auto fail = [&](std::string failure) {
    fresh.entry.timed = nothing();
    fresh.keep = false;
    fresh.failure = std::move(failure);
    return fresh;
  };
  int errnum = 0;
  auto bytes = files::read_file(data_path, files::Links::Refuse, &errnum);
  if (!bytes) {
    // Gone since the stat: the next look finds nothing at the path and keeps that.
    if (errnum == ENOENT) return fail(std::string());
    return fail(fmt::format("cannot read {}: {}", data_path.string(), bytes.error()));
  }
  auto timed = evaluate_data_text(*bytes, clock_);
  if (!timed) return fail(fmt::format("cannot parse {}: {}", data_path.string(), timed.error()));
  fresh.entry.timed = std::make_shared<const TimedPayload>(std::move(*timed));
  if (young(*identity, looked_ns))
    fresh.entry.young_bytes = std::make_shared<const std::string>(std::move(*bytes));
  return fresh;
}

std::shared_ptr<const TimedPayload> PayloadCache::publish(const std::filesystem::path& data_path,
                                                          Fresh fresh) {
  // A process reads one or two data files; more means paths that come and go (tests, a moved
  // home), which should not pile up.
  constexpr std::size_t kMaxFiles = 4;
  bool report = false;
  {
    std::lock_guard lock(mutex_);
    evaluating_.erase(data_path);
    if (!entries_.contains(data_path) && entries_.size() >= kMaxFiles) {
      entries_.clear();
      reported_.clear();
    }
    if (fresh.keep) {
      entries_.insert_or_assign(data_path, fresh.entry);
      reported_.erase(data_path);
    } else {
      entries_.erase(data_path);
      if (!fresh.failure.empty()) {
        auto [at, added] = reported_.try_emplace(data_path, fresh.failure);
        report = added || at->second != fresh.failure;
        at->second = fresh.failure;
      }
    }
    published_.notify_all();
  }
  if (report) warn_(fmt::format("{}; taken as empty and read again next time", fresh.failure));
  return fresh.entry.timed;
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
