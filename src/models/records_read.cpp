// The strict typed reader, from text and from a parsed value. Both take an object's members in
// order, stop at the first fault and test required keys when the object ends, so that the
// earliest fault in the document is the one reported.
#include <fmt/format.h>

#include "models/records.h"
#include "support/json.h"
#include "support/json_reader.h"

namespace zorv::models {
namespace {

using json::Number;
using json::TextReader;

std::string invalid_length(std::size_t index, std::string_view record) {
  return fmt::format("invalid length {}, expected struct {} with 5 elements", index, record);
}

class TextRecords {
 public:
  explicit TextRecords(TextReader& reader) : r_(reader) {}

  void read(AppData& out) {
    if (r_.peek() == '[') {
      sequence("AppData", [&](auto&& element) {
        element(out.blocklists, false);
        element(out.activeBlocks, false);
        element(out.schedules, true);
        element(out.settings, false);
        element(out.migrationVersion, false);
      });
      return;
    }
    bool blocklists = false, active = false, schedules = false, settings = false, migration = false;
    object("struct AppData", [&](std::string_view key) {
      field(key, "blocklists", blocklists, out.blocklists) ||
          field(key, "activeBlocks", active, out.activeBlocks) ||
          field(key, "schedules", schedules, out.schedules) ||
          field(key, "settings", settings, out.settings) ||
          field(key, "migrationVersion", migration, out.migrationVersion) || skip();
    });
    require(blocklists, "blocklists");
    require(active, "activeBlocks");
    require(settings, "settings");
  }

 private:
  void read(std::string& out) {
    if (r_.peek() != '"') r_.invalid_type("a string");
    r_.eat();
    out.assign(r_.string());
  }

  void read(bool& out) {
    int c = r_.peek();
    if (c == 't') {
      r_.eat();
      r_.keyword("rue");
      out = true;
    } else if (c == 'f') {
      r_.eat();
      r_.keyword("alse");
      out = false;
    } else {
      r_.invalid_type("a boolean");
    }
  }

  void read(std::uint32_t& out) {
    out = static_cast<std::uint32_t>(read_unsigned(UINT32_MAX, "u32"));
  }
  void read(std::uint64_t& out) { out = read_unsigned(UINT64_MAX, "u64"); }

  template <class T>
  void read(std::optional<T>& out) {
    if (r_.peek() == 'n') {
      r_.eat();
      r_.keyword("ull");
      out.reset();
      return;
    }
    read(out.emplace());
  }

  template <class T>
  void read(std::vector<T>& out) {
    if (r_.peek() != '[') r_.invalid_type("a sequence");
    r_.enter();
    r_.eat();
    out.clear();
    bool first = true;
    while (r_.next_element(first)) read(out.emplace_back());
    r_.end_array();
    r_.leave();
  }

  void read(Blocklist& out) {
    bool id = false, name = false, mode = false, websites = false, apps = false, color = false,
         emoji = false, difficulty = false, details = false;
    object("struct Blocklist", [&](std::string_view key) {
      field(key, "id", id, out.id) || field(key, "name", name, out.name) ||
          field(key, "mode", mode, out.mode) || field(key, "websites", websites, out.websites) ||
          field(key, "apps", apps, out.apps) || field(key, "color", color, out.color) ||
          field(key, "emoji", emoji, out.emoji) ||
          field(key, "overrideDifficulty", difficulty, out.overrideDifficulty) ||
          field(key, "showItemDetails", details, out.showItemDetails) || extra(out.extra, key);
    });
    require(id, "id");
    require(name, "name");
  }

  void read(OverrideDifficulty& out) {
    bool type = false, count = false, custom = false;
    object("struct OverrideDifficulty", [&](std::string_view key) {
      field(key, "type", type, out.type) || field(key, "count", count, out.count) ||
          field(key, "customText", custom, out.customText) || extra(out.extra, key);
    });
    require(type, "type");
  }

  void read(ActiveBlock& out) {
    bool id = false, list = false, start = false, end = false, paused = false, pause_end = false,
         always = false;
    object("struct ActiveBlock", [&](std::string_view key) {
      field(key, "id", id, out.id) || field(key, "blocklistId", list, out.blocklistId) ||
          field(key, "startTime", start, out.startTime) ||
          field(key, "endTime", end, out.endTime) || field(key, "isPaused", paused, out.isPaused) ||
          field(key, "pauseEndTime", pause_end, out.pauseEndTime) ||
          field(key, "isAlwaysOn", always, out.isAlwaysOn) || extra(out.extra, key);
    });
    require(id, "id");
    require(list, "blocklistId");
    require(start, "startTime");
    require(end, "endTime");
  }

  void read(Schedule& out) {
    bool id = false, list = false, segments = false, repeat = false, date = false, created = false,
         paused = false, pause_end = false;
    object("struct Schedule", [&](std::string_view key) {
      field(key, "id", id, out.id) || field(key, "blocklistId", list, out.blocklistId) ||
          field(key, "segments", segments, out.segments) ||
          field(key, "repeatType", repeat, out.repeatType) ||
          field(key, "repeatDate", date, out.repeatDate) ||
          field(key, "createdAt", created, out.createdAt) ||
          field(key, "isPaused", paused, out.isPaused) ||
          field(key, "pauseEndTime", pause_end, out.pauseEndTime) || extra(out.extra, key);
    });
    require(id, "id");
    require(list, "blocklistId");
    require(segments, "segments");
    require(repeat, "repeatType");
  }

  void read(ScheduleSegment& out) {
    if (r_.peek() == '[') {
      sequence("ScheduleSegment", [&](auto&& element) {
        element(out.startHour, false);
        element(out.startMinute, false);
        element(out.endHour, false);
        element(out.endMinute, false);
        element(out.days, false);
      });
      return;
    }
    bool start_hour = false, start_minute = false, end_hour = false, end_minute = false,
         days = false;
    object("struct ScheduleSegment", [&](std::string_view key) {
      field(key, "startHour", start_hour, out.startHour) ||
          field(key, "startMinute", start_minute, out.startMinute) ||
          field(key, "endHour", end_hour, out.endHour) ||
          field(key, "endMinute", end_minute, out.endMinute) ||
          field(key, "days", days, out.days) || skip();
    });
    require(start_hour, "startHour");
    require(start_minute, "startMinute");
    require(end_hour, "endHour");
    require(end_minute, "endMinute");
    require(days, "days");
  }

  void read(Settings& out) {
    bool onboarding = false, revision = false, accepted_at = false;
    object("struct Settings", [&](std::string_view key) {
      field(key, "onboardingComplete", onboarding, out.onboardingComplete) ||
          field(key, "eulaAcceptedRevision", revision, out.eulaAcceptedRevision) ||
          field(key, "eulaAcceptedAt", accepted_at, out.eulaAcceptedAt) || extra(out.extra, key);
    });
  }

  std::uint64_t read_unsigned(std::uint64_t max, std::string_view expected) {
    int c = r_.peek();
    if (c != '-' && (c < '0' || c > '9')) r_.invalid_type(expected);
    Number n = r_.number();
    if (n.kind == Number::Kind::kUnsigned && n.u <= max) return n.u;
    r_.fail(json::unsigned_problem(n, max, expected));
  }

  template <class Member>
  void object(std::string_view expected, Member member) {
    if (r_.peek() != '{') r_.invalid_type(expected);
    r_.enter();
    r_.eat();
    bool first = true;
    std::string_view key;
    while (r_.next_key(first, key)) member(key);
    r_.end_object();
    r_.leave();
  }

  // The array form: `body` calls element(target, has_default) for each value in key order.
  template <class Body>
  void sequence(std::string_view record, Body body) {
    r_.enter();
    r_.eat();
    bool first = true;
    std::size_t index = 0;
    auto element = [&](auto& target, bool has_default) {
      if (r_.next_element(first)) {
        read(target);
      } else if (!has_default) {
        r_.end_array();
        r_.fail(invalid_length(index, record));
      }
      ++index;
    };
    body(element);
    r_.end_array();
    r_.leave();
  }

  // Reads the value when `key` is `name`; a named key met twice fails before its value is read.
  template <class T>
  bool field(std::string_view key, std::string_view name, bool& seen, T& out) {
    if (key != name) return false;
    if (seen) r_.fail(fmt::format("duplicate field `{}`", name));
    seen = true;
    r_.colon();
    read(out);
    return true;
  }

  bool extra(Extra& out, std::string_view key) {
    std::string name(key);  // the key's view does not outlast the next string
    r_.colon();
    out.insert_or_assign(std::move(name), r_.value());
    return true;
  }

  bool skip() {
    r_.colon();
    r_.skip();
    return true;
  }

  void require(bool seen, std::string_view name) {
    if (!seen) r_.fail(fmt::format("missing field `{}`", name));
  }

  TextReader& r_;
};

// J is the sorting value type of the file's untyped readers or the order-keeping one of the
// shell's call arguments; objects are taken in J's member order.
template <class J>
class ValueRecords {
 public:
  void read(const J& v, AppData& out) {
    if (v.is_array()) {
      sequence(v, "AppData", [&](auto&& element) {
        element(out.blocklists, false);
        element(out.activeBlocks, false);
        element(out.schedules, true);
        element(out.settings, false);
        element(out.migrationVersion, false);
      });
      return;
    }
    bool blocklists = false, active = false, schedules = false, settings = false, migration = false;
    object(v, "struct AppData", [&](const std::string& key, const J& value) {
      field(key, "blocklists", blocklists, value, out.blocklists) ||
          field(key, "activeBlocks", active, value, out.activeBlocks) ||
          field(key, "schedules", schedules, value, out.schedules) ||
          field(key, "settings", settings, value, out.settings) ||
          field(key, "migrationVersion", migration, value, out.migrationVersion) || skip(value);
    });
    require(blocklists, "blocklists");
    require(active, "activeBlocks");
    require(settings, "settings");
  }

 private:
  [[noreturn]] static void invalid_type(const J& v, std::string_view expected) {
    json::fail_without_position(
        fmt::format("invalid type: {}, expected {}", json::describe(v), expected));
  }

  void read(const J& v, std::string& out) {
    if (!v.is_string()) invalid_type(v, "a string");
    out = v.template get_ref<const std::string&>();
  }

  void read(const J& v, bool& out) {
    if (!v.is_boolean()) invalid_type(v, "a boolean");
    out = v.template get<bool>();
  }

  void read(const J& v, std::uint32_t& out) {
    out = static_cast<std::uint32_t>(read_unsigned(v, UINT32_MAX, "u32"));
  }
  void read(const J& v, std::uint64_t& out) { out = read_unsigned(v, UINT64_MAX, "u64"); }

  template <class T>
  void read(const J& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    read(v, out.emplace());
  }

  template <class T>
  void read(const J& v, std::vector<T>& out) {
    if (!v.is_array()) invalid_type(v, "a sequence");
    Nest nest(*this);
    out.clear();
    out.reserve(v.size());
    for (const J& item : v) read(item, out.emplace_back());
  }

  void read(const J& v, Blocklist& out) {
    bool id = false, name = false, mode = false, websites = false, apps = false, color = false,
         emoji = false, difficulty = false, details = false;
    object(v, "struct Blocklist", [&](const std::string& key, const J& value) {
      field(key, "id", id, value, out.id) || field(key, "name", name, value, out.name) ||
          field(key, "mode", mode, value, out.mode) ||
          field(key, "websites", websites, value, out.websites) ||
          field(key, "apps", apps, value, out.apps) ||
          field(key, "color", color, value, out.color) ||
          field(key, "emoji", emoji, value, out.emoji) ||
          field(key, "overrideDifficulty", difficulty, value, out.overrideDifficulty) ||
          field(key, "showItemDetails", details, value, out.showItemDetails) ||
          extra(out.extra, key, value);
    });
    require(id, "id");
    require(name, "name");
  }

  void read(const J& v, OverrideDifficulty& out) {
    bool type = false, count = false, custom = false;
    object(v, "struct OverrideDifficulty", [&](const std::string& key, const J& value) {
      field(key, "type", type, value, out.type) || field(key, "count", count, value, out.count) ||
          field(key, "customText", custom, value, out.customText) || extra(out.extra, key, value);
    });
    require(type, "type");
  }

  void read(const J& v, ActiveBlock& out) {
    bool id = false, list = false, start = false, end = false, paused = false, pause_end = false,
         always = false;
    object(v, "struct ActiveBlock", [&](const std::string& key, const J& value) {
      field(key, "id", id, value, out.id) ||
          field(key, "blocklistId", list, value, out.blocklistId) ||
          field(key, "startTime", start, value, out.startTime) ||
          field(key, "endTime", end, value, out.endTime) ||
          field(key, "isPaused", paused, value, out.isPaused) ||
          field(key, "pauseEndTime", pause_end, value, out.pauseEndTime) ||
          field(key, "isAlwaysOn", always, value, out.isAlwaysOn) || extra(out.extra, key, value);
    });
    require(id, "id");
    require(list, "blocklistId");
    require(start, "startTime");
    require(end, "endTime");
  }

  void read(const J& v, Schedule& out) {
    bool id = false, list = false, segments = false, repeat = false, date = false, created = false,
         paused = false, pause_end = false;
    object(v, "struct Schedule", [&](const std::string& key, const J& value) {
      field(key, "id", id, value, out.id) ||
          field(key, "blocklistId", list, value, out.blocklistId) ||
          field(key, "segments", segments, value, out.segments) ||
          field(key, "repeatType", repeat, value, out.repeatType) ||
          field(key, "repeatDate", date, value, out.repeatDate) ||
          field(key, "createdAt", created, value, out.createdAt) ||
          field(key, "isPaused", paused, value, out.isPaused) ||
          field(key, "pauseEndTime", pause_end, value, out.pauseEndTime) ||
          extra(out.extra, key, value);
    });
    require(id, "id");
    require(list, "blocklistId");
    require(segments, "segments");
    require(repeat, "repeatType");
  }

  void read(const J& v, ScheduleSegment& out) {
    if (v.is_array()) {
      sequence(v, "ScheduleSegment", [&](auto&& element) {
        element(out.startHour, false);
        element(out.startMinute, false);
        element(out.endHour, false);
        element(out.endMinute, false);
        element(out.days, false);
      });
      return;
    }
    bool start_hour = false, start_minute = false, end_hour = false, end_minute = false,
         days = false;
    object(v, "struct ScheduleSegment", [&](const std::string& key, const J& value) {
      field(key, "startHour", start_hour, value, out.startHour) ||
          field(key, "startMinute", start_minute, value, out.startMinute) ||
          field(key, "endHour", end_hour, value, out.endHour) ||
          field(key, "endMinute", end_minute, value, out.endMinute) ||
          field(key, "days", days, value, out.days) || skip(value);
    });
    require(start_hour, "startHour");
    require(start_minute, "startMinute");
    require(end_hour, "endHour");
    require(end_minute, "endMinute");
    require(days, "days");
  }

  void read(const J& v, Settings& out) {
    bool onboarding = false, revision = false, accepted_at = false;
    object(v, "struct Settings", [&](const std::string& key, const J& value) {
      field(key, "onboardingComplete", onboarding, value, out.onboardingComplete) ||
          field(key, "eulaAcceptedRevision", revision, value, out.eulaAcceptedRevision) ||
          field(key, "eulaAcceptedAt", accepted_at, value, out.eulaAcceptedAt) ||
          extra(out.extra, key, value);
    });
  }

  static std::uint64_t read_unsigned(const J& v, std::uint64_t max, std::string_view expected) {
    Number n;
    switch (v.type()) {
      case J::value_t::number_unsigned:
        n.u = v.template get<std::uint64_t>();
        break;
      case J::value_t::number_integer:
        if (v.template get<std::int64_t>() >= 0) {
          n.u = static_cast<std::uint64_t>(v.template get<std::int64_t>());
        } else {
          n.kind = Number::Kind::kSigned;
          n.i = v.template get<std::int64_t>();
        }
        break;
      case J::value_t::number_float:
        n.kind = Number::Kind::kFloat;
        n.f = v.template get<double>();
        break;
      default:
        invalid_type(v, expected);
    }
    if (n.kind == Number::Kind::kUnsigned && n.u <= max) return n.u;
    json::fail_without_position(json::unsigned_problem(n, max, expected));
  }

  template <class Member>
  void object(const J& v, std::string_view expected, Member member) {
    if (!v.is_object()) invalid_type(v, expected);
    Nest nest(*this);
    for (const auto& [key, value] : v.template get_ref<const typename J::object_t&>())
      member(key, value);
  }

  template <class Body>
  void sequence(const J& v, std::string_view record, Body body) {
    Nest nest(*this);
    const auto& items = v.template get_ref<const typename J::array_t&>();
    std::size_t index = 0;
    auto element = [&](auto& target, bool has_default) {
      if (index < items.size()) {
        read(items[index], target);
      } else if (!has_default) {
        json::fail_without_position(invalid_length(index, record));
      }
      ++index;
    };
    body(element);
    if (items.size() > index)
      json::fail_without_position(
          fmt::format("invalid length {}, expected fewer elements in array", items.size()));
  }

  template <class T>
  bool field(std::string_view key, std::string_view name, bool& seen, const J& value, T& out) {
    if (key != name) return false;
    seen = true;
    read(value, out);
    return true;
  }

  bool extra(Extra& out, const std::string& key, const J& value) {
    skip(value);
    out.insert_or_assign(key, Json(value));
    return true;
  }

  // A value held as it is or skipped still keeps to the nesting limit, as it does from text.
  bool skip(const J& value) {
    if (json::nests_deeper_than(value, TextReader::kMaxDepth - depth_))
      json::fail_without_position("recursion limit exceeded");
    return true;
  }

  // One level of arrays and objects, the root counting as the first.
  class Nest {
   public:
    explicit Nest(ValueRecords& records) : records_(records) {
      if (++records_.depth_ > TextReader::kMaxDepth)
        json::fail_without_position("recursion limit exceeded");
    }
    ~Nest() { --records_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    ValueRecords& records_;
  };

  int depth_ = 0;

  static void require(bool seen, std::string_view name) {
    if (!seen) json::fail_without_position(fmt::format("missing field `{}`", name));
  }
};

}  // namespace

Result<AppData> read_app_data(std::string_view text) {
  TextReader reader(text);
  try {
    AppData data;
    TextRecords(reader).read(data);
    reader.finish();
    return data;
  } catch (const json::ReadError& e) {
    return make_error(e.message + json::position_suffix(text, e.index));
  }
}

namespace {

template <class J>
Result<AppData> read_value(const J& value) {
  try {
    AppData data;
    ValueRecords<J>().read(value, data);
    return data;
  } catch (const json::ReadError& e) {
    return make_error(e.message);
  }
}

}  // namespace

Result<AppData> read_app_data(const Json& value) {
  return read_value(value);
}
Result<AppData> read_app_data(const nlohmann::ordered_json& value) {
  return read_value(value);
}

}  // namespace zorv::models
