// The two written forms share one writer; only the white space differs.
#include <algorithm>
#include <initializer_list>

#include "models/records.h"
#include "support/json_writer.h"

namespace zorv::models {
namespace {

using json::Writer;

void value(Writer& w, const std::string& s) { w.string(s); }
void value(Writer& w, bool b) { w.boolean(b); }
void value(Writer& w, std::uint32_t n) { w.number(static_cast<std::uint64_t>(n)); }
void value(Writer& w, std::uint64_t n) { w.number(n); }
void value(Writer& w, const OverrideDifficulty& d);
void value(Writer& w, const Blocklist& b);
void value(Writer& w, const ActiveBlock& b);
void value(Writer& w, const ScheduleSegment& s);
void value(Writer& w, const Schedule& s);
void value(Writer& w, const Settings& s);

template <class T>
void value(Writer& w, const std::vector<T>& items) {
  w.begin_array();
  for (const T& item : items) value(w, item);
  w.end_array();
}

template <class T>
void put(Writer& w, std::string_view key, const T& v) {
  w.key(key);
  value(w, v);
}

template <class T>
void put_if_set(Writer& w, std::string_view key, const std::optional<T>& v) {
  if (v) put(w, key, *v);
}

template <class T>
void put_or_null(Writer& w, std::string_view key, const std::optional<T>& v) {
  w.key(key);
  if (v) {
    value(w, *v);
  } else {
    w.null();
  }
}

// An entry that repeats a named key is left out: written twice, the key would make the file
// unreadable on the next load.
void put_extra(Writer& w, const Extra& extra, std::initializer_list<std::string_view> named) {
  for (const auto& [key, v] : extra) {
    if (std::find(named.begin(), named.end(), key) != named.end()) continue;
    w.key(key);
    w.value(v);
  }
}

void value(Writer& w, const OverrideDifficulty& d) {
  w.begin_object();
  put(w, "type", d.type);
  put(w, "count", d.count);
  put_if_set(w, "customText", d.customText);
  put_extra(w, d.extra, {"type", "count", "customText"});
  w.end_object();
}

void value(Writer& w, const Blocklist& b) {
  w.begin_object();
  put(w, "id", b.id);
  put(w, "name", b.name);
  put(w, "mode", b.mode);
  put(w, "websites", b.websites);
  put(w, "apps", b.apps);
  put_if_set(w, "color", b.color);
  put_if_set(w, "emoji", b.emoji);
  put_if_set(w, "overrideDifficulty", b.overrideDifficulty);
  put(w, "showItemDetails", b.showItemDetails);
  put_extra(w, b.extra,
            {"id", "name", "mode", "websites", "apps", "color", "emoji", "overrideDifficulty",
             "showItemDetails"});
  w.end_object();
}

void value(Writer& w, const ActiveBlock& b) {
  w.begin_object();
  put(w, "id", b.id);
  put(w, "blocklistId", b.blocklistId);
  put(w, "startTime", b.startTime);
  put(w, "endTime", b.endTime);
  put_if_set(w, "isPaused", b.isPaused);
  put_if_set(w, "pauseEndTime", b.pauseEndTime);
  put_if_set(w, "isAlwaysOn", b.isAlwaysOn);
  put_extra(w, b.extra,
            {"id", "blocklistId", "startTime", "endTime", "isPaused", "pauseEndTime", "isAlwaysOn"});
  w.end_object();
}

void value(Writer& w, const ScheduleSegment& s) {
  w.begin_object();
  put(w, "startHour", s.startHour);
  put(w, "startMinute", s.startMinute);
  put(w, "endHour", s.endHour);
  put(w, "endMinute", s.endMinute);
  put(w, "days", s.days);
  w.end_object();
}

void value(Writer& w, const Schedule& s) {
  w.begin_object();
  put(w, "id", s.id);
  put(w, "blocklistId", s.blocklistId);
  put(w, "segments", s.segments);
  put(w, "repeatType", s.repeatType);
  put_if_set(w, "repeatDate", s.repeatDate);
  put(w, "createdAt", s.createdAt);
  put_if_set(w, "isPaused", s.isPaused);
  put_if_set(w, "pauseEndTime", s.pauseEndTime);
  put_extra(w, s.extra,
            {"id", "blocklistId", "segments", "repeatType", "repeatDate", "createdAt", "isPaused",
             "pauseEndTime"});
  w.end_object();
}

void value(Writer& w, const Settings& s) {
  w.begin_object();
  put(w, "onboardingComplete", s.onboardingComplete);
  put_or_null(w, "eulaAcceptedRevision", s.eulaAcceptedRevision);
  put_or_null(w, "eulaAcceptedAt", s.eulaAcceptedAt);
  put_extra(w, s.extra, {"onboardingComplete", "eulaAcceptedRevision", "eulaAcceptedAt"});
  w.end_object();
}

std::string write(const AppData& data, bool pretty) {
  Writer w(pretty);
  w.begin_object();
  put(w, "blocklists", data.blocklists);
  put(w, "activeBlocks", data.activeBlocks);
  put(w, "schedules", data.schedules);
  put(w, "settings", data.settings);
  put_if_set(w, "migrationVersion", data.migrationVersion);
  w.end_object();
  return w.take();
}

}  // namespace

std::string write_pretty(const AppData& data) { return write(data, true); }
std::string write_compact(const AppData& data) { return write(data, false); }

}  // namespace zorv::models
