// What is blocked at this moment, and why, derived from the data file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace zorv::native_host {

// One running block or one open schedule window.
struct BlockInfo {
  std::string blocklistId;
  std::optional<std::string> name;
  std::optional<std::string> emoji;
  std::optional<std::string> color;
  std::vector<std::string> domains;        // as FoundBlocklist::websites, in order, duplicates kept
  std::string source;                      // "activeBlock" or "schedule"
  std::optional<std::uint64_t> endsAt;     // ms since the Unix epoch
  std::optional<std::uint64_t> startedAt;  // ms since the Unix epoch
  bool operator==(const BlockInfo&) const = default;
};

struct Payload {
  std::vector<std::string> blocklist;  // distinct domains in byte order
  std::vector<BlockInfo> blocks;       // by end time, stable
  bool operator==(const Payload&) const = default;
};

struct LocalTime {
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned weekday = 0;  // Sunday is 0
};

// The wall clock and the time zone, injected so that evaluations can be replayed.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
  // The local time of day and weekday `seconds` after the epoch; none when it cannot be told.
  virtual std::optional<LocalTime> to_local(std::uint64_t seconds) const = 0;
};

// The real clock in the system's time zone.
const Clock& system_clock();
// The clock's time in ms since the Unix epoch; 0 before it.
std::uint64_t now_ms(const Clock& clock);

// Never fails: a file that cannot be read or parsed blocks nothing.
Payload derive_payload(const std::filesystem::path& data_path);
Payload derive_payload(const std::filesystem::path& data_path, const Clock& clock);

// A payload and the time over which it holds while the data file stays the same.
struct TimedPayload {
  Payload payload;
  std::uint64_t evaluated_at = 0;  // ms since the Unix epoch
  // The first instant after `evaluated_at` at which the answer may differ; none when it never does.
  std::optional<std::uint64_t> holds_until;
  // The file's "settings" member as it stands, null without one, for readers of the same file.
  json::Json settings;
};
TimedPayload derive_timed_payload(const std::filesystem::path& data_path, const Clock& clock);
// The same from the file's bytes; an error when they are no JSON document.
Result<TimedPayload> evaluate_data_text(std::string_view text, const Clock& clock);

// A stored website as the host a browser reports for it: Unicode white space trimmed, its IDNA
// ASCII form (else its lower case when it has none), one final "." dropped.
std::string stored_domain(std::string_view website);

struct FoundBlocklist {
  std::optional<std::string> name;
  std::optional<std::string> emoji;
  std::optional<std::string> color;
  // Each its stored_domain, without those that are empty, of a single label, protected, longer
  // than a host name can be or refused by IDNA.
  std::vector<std::string> websites;
};

// The first element of `blocklists` whose "id" is the string `id`.
std::optional<FoundBlocklist> find_blocklist_for_block(const json::Json& blocklists,
                                                       std::string_view id);

}  // namespace zorv::native_host
