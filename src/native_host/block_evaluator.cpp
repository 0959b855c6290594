#include "native_host/block_evaluator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "support/fs.h"
#include "support/identity.h"
#include "support/text.h"

namespace zorv::native_host {
namespace {

using json::Json;

constexpr std::uint64_t kDayMs = 86'400'000;
constexpr std::uint64_t kMinuteMs = 60'000;

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now();
  }
  std::optional<LocalTime> to_local(std::uint64_t seconds) const override {
    if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max()))
      return std::nullopt;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return LocalTime{static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                     static_cast<unsigned>(tm.tm_sec), static_cast<unsigned>(tm.tm_wday)};
  }
};

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json& array_or_empty(const Json& object, const char* key) {
  static const Json kEmpty = Json::array();
  const Json* value = member(object, key);
  return value && value->is_array() ? *value : kEmpty;
}

std::optional<std::uint64_t> uint_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

bool flag_set(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

const std::string* string_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> optional_string(const Json& object, const char* key) {
  if (const std::string* s = string_member(object, key)) return *s;
  return std::nullopt;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// DNS caps a name at 253 bytes and a label at 63; a longer entry names no host.
bool within_dns_lengths(std::string_view domain) {
  constexpr std::size_t kMaxName = 253;
  constexpr std::size_t kMaxLabel = 63;
  if (domain.size() > kMaxName) return false;
  for (std::size_t start = 0;;) {
    std::size_t dot = domain.find('.', start);
    std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
    if (end - start > kMaxLabel) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A name of one label ("com", "localdomain") would block a whole top-level domain or every
// address ending in it; trailing dots add no label.
bool is_single_label(std::string_view domain) {
  while (domain.ends_with('.')) domain.remove_suffix(1);
  return domain.find('.') == std::string_view::npos;
}

// The stored_domain of a website that a browser could ever report and that may be blocked.
std::optional<std::string> blockable_domain(std::string_view website) {
  std::string domain = stored_domain(website);
  // Only a name IDNA refused keeps letters outside ASCII.
  if (domain.empty() || is_single_label(domain) || !is_ascii(domain) ||
      !within_dns_lengths(domain) || identity::is_protected_domain(domain))
    return std::nullopt;
  return domain;
}

struct Window {
  std::uint64_t start;
  std::uint64_t end;
};

struct Today {
  unsigned today;  // Monday 0 ... Sunday 6
  unsigned yesterday;
  std::uint64_t day_start;
  std::uint64_t yesterday_start;
  std::uint32_t now_minute;
  std::uint64_t next_minute;  // when the local minute turns, ms since the epoch
};

std::optional<Today> today_at(std::uint64_t now, const Clock& clock) {
  std::uint64_t seconds = now / 1000;
  auto local = clock.to_local(seconds);
  if (!local) return std::nullopt;
  Today t{};
  t.today = local->weekday == 0 ? 6 : local->weekday - 1;
  t.yesterday = (t.today + 6) % 7;
  std::int64_t into_day =
      static_cast<std::int64_t>(local->hour) * 3600 + local->minute * 60 + local->second;
  std::int64_t start_secs = static_cast<std::int64_t>(seconds) - into_day;
  t.day_start = start_secs < 0 ? 0 : static_cast<std::uint64_t>(start_secs) * 1000;
  t.yesterday_start = t.day_start < kDayMs ? 0 : t.day_start - kDayMs;
  t.now_minute = local->hour * 60 + local->minute;
  t.next_minute = (seconds + 60 - local->second % 60) * 1000;
  return t;
}

std::uint32_t low32(const Json& segment, const char* key) {
  return static_cast<std::uint32_t>(uint_member(segment, key).value_or(0));
}

std::optional<Window> segment_window(const Json& segment, const Today& t) {
  std::uint32_t s = low32(segment, "startHour") * 60u + low32(segment, "startMinute");
  std::uint32_t e = low32(segment, "endHour") * 60u + low32(segment, "endMinute");
  bool on_today = false;
  bool on_yesterday = false;
  for (const Json& day : array_or_empty(segment, "days")) {
    if (!day.is_number_unsigned()) continue;
    unsigned d = static_cast<std::uint8_t>(day.get<std::uint64_t>());
    on_today = on_today || d == t.today;
    on_yesterday = on_yesterday || d == t.yesterday;
  }
  std::uint64_t s_ms = static_cast<std::uint64_t>(s) * kMinuteMs;
  std::uint64_t e_ms = static_cast<std::uint64_t>(e) * kMinuteMs;
  if (s == e) {
    if (on_today) return Window{t.day_start, t.day_start + kDayMs};
  } else if (s < e) {
    if (on_today && s <= t.now_minute && t.now_minute < e)
      return Window{t.day_start + s_ms, t.day_start + e_ms};
  } else {
    if (on_today && t.now_minute >= s)
      return Window{t.day_start + s_ms, t.day_start + e_ms + kDayMs};
    if (on_yesterday && t.now_minute < e)
      return Window{t.yesterday_start + s_ms, t.day_start + e_ms};
  }
  return std::nullopt;
}

class Evaluation {
 public:
  Evaluation(const Json& document, const Clock& clock) : doc_(document), clock_(clock) {}

  TimedPayload run() {
    now_ = now_ms(clock_);
    const Json& blocklists = array_or_empty(doc_, "blocklists");
    for (const Json& block : array_or_empty(doc_, "activeBlocks"))
      add_active_block(blocklists, block);
    for (const Json& schedule : array_or_empty(doc_, "schedules"))
      add_schedule(blocklists, schedule);

    std::stable_sort(payload_.blocks.begin(), payload_.blocks.end(),
                     [](const BlockInfo& a, const BlockInfo& b) {
                       constexpr auto kLast = std::numeric_limits<std::uint64_t>::max();
                       return a.endsAt.value_or(kLast) < b.endsAt.value_or(kLast);
                     });
    std::vector<std::string_view> domains;
    for (const BlockInfo& block : payload_.blocks)
      domains.insert(domains.end(), block.domains.begin(), block.domains.end());
    std::sort(domains.begin(), domains.end());
    domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
    payload_.blocklist.assign(domains.begin(), domains.end());
    return TimedPayload{std::move(payload_), now_, holds_until_, nullptr};
  }

 private:
  void add_active_block(const Json& blocklists, const Json& block) {
    std::uint64_t start = uint_member(block, "startTime").value_or(0);
    std::uint64_t end = uint_member(block, "endTime").value_or(0);
    if (flag_set(block, "isPaused")) return;
    if (now_ < start) changes_at(start);
    if (!(start <= now_ && now_ < end)) return;
    changes_at(end);
    add_entry(blocklists, block, "activeBlock", Window{start, end});
  }

  void add_schedule(const Json& blocklists, const Json& schedule) {
    if (flag_set(schedule, "isPaused")) {
      auto pause_end = uint_member(schedule, "pauseEndTime");
      if (pause_end && *pause_end > now_) {
        changes_at(*pause_end);
        return;
      }
    }
    const Json* segments = member(schedule, "segments");
    if (!segments || !segments->is_array() || segments->empty()) return;
    const Today* t = today();
    // Windows open and close on local minutes; a time that cannot be told is asked again soon.
    changes_at(t ? t->next_minute : now_ + 1000);
    if (!t) return;
    for (const Json& segment : *segments) {
      if (auto window = segment_window(segment, *t)) {
        add_entry(blocklists, schedule, "schedule", *window);
        return;
      }
    }
  }

  void add_entry(const Json& blocklists, const Json& owner, const char* source, Window window) {
    const std::string* id = string_member(owner, "blocklistId");
    if (!id) return;
    auto list = find_blocklist_for_block(blocklists, *id);
    if (!list) return;
    payload_.blocks.push_back(BlockInfo{*id, std::move(list->name), std::move(list->emoji),
                                        std::move(list->color), std::move(list->websites), source,
                                        window.end, window.start});
  }

  void changes_at(std::uint64_t instant) {
    if (!holds_until_ || instant < *holds_until_) holds_until_ = instant;
  }

  // The local time is taken once per call, on the first schedule that needs it.
  const Today* today() {
    if (!today_known_) {
      today_ = today_at(now_, clock_);
      today_known_ = true;
    }
    return today_ ? &*today_ : nullptr;
  }

  const Json& doc_;
  const Clock& clock_;
  std::uint64_t now_ = 0;
  bool today_known_ = false;
  std::optional<Today> today_;
  Payload payload_;
  std::optional<std::uint64_t> holds_until_;
};

// ASCII white space as Unicode's White_Space property has it.
bool ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

std::uint64_t now_ms(const Clock& clock) {
  auto since = clock.now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string stored_domain(std::string_view website) {
  // For ASCII the trim is of ASCII white space and the IDNA mapping is lower case alone: one
  // copy, without the conversions.
  if (is_ascii(website)) {
    while (!website.empty() && ascii_space(website.front())) website.remove_prefix(1);
    while (!website.empty() && ascii_space(website.back())) website.remove_suffix(1);
    if (website.ends_with('.')) website.remove_suffix(1);
    std::string domain(website);
    for (char& c : domain)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return domain;
  }
  std::string domain = text::trim(website);
  if (is_ascii(domain)) {
    domain = text::ascii_lower(domain);
  } else if (auto ascii = text::idna_to_ascii(domain)) {
    domain = std::move(*ascii);
  } else {
    domain = text::to_lower(domain);
  }
  if (domain.ends_with('.')) domain.pop_back();
  return domain;
}

std::optional<FoundBlocklist> find_blocklist_for_block(const Json& blocklists,
                                                       std::string_view id) {
  if (!blocklists.is_array()) return std::nullopt;
  for (const Json& list : blocklists) {
    const std::string* list_id = string_member(list, "id");
    if (!list_id || *list_id != id) continue;
    FoundBlocklist found{optional_string(list, "name"),
                         optional_string(list, "emoji"),
                         optional_string(list, "color"),
                         {}};
    const Json& websites = array_or_empty(list, "websites");
    found.websites.reserve(websites.size());
    for (const Json& site : websites)
      if (site.is_string())
        if (auto domain = blockable_domain(site.get_ref<const std::string&>()))
          found.websites.push_back(std::move(*domain));
    return found;
  }
  return std::nullopt;
}

Payload derive_payload(const std::filesystem::path& data_path) {
  return derive_payload(data_path, system_clock());
}

Payload derive_payload(const std::filesystem::path& data_path, const Clock& clock) {
  return derive_timed_payload(data_path, clock).payload;
}

Result<TimedPayload> evaluate_data_text(std::string_view text, const Clock& clock) {
  auto document = json::parse(text);
  if (!document) return make_error(document.error());
  TimedPayload timed = Evaluation(*document, clock).run();
  if (const Json* settings = member(*document, "settings")) timed.settings = *settings;
  return timed;
}

TimedPayload derive_timed_payload(const std::filesystem::path& data_path, const Clock& clock) {
  if (auto text = files::read_file(data_path))
    if (auto timed = evaluate_data_text(*text, clock)) return std::move(*timed);
  return {{}, now_ms(clock), std::nullopt, nullptr};
}

}  // namespace zorv::native_host
