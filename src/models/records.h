// The data file's records. Member names are the file's keys; `extra` keeps keys a record does
// not name, so a save never loses what the front end or a newer version stored.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace zorv::models {

using Json = nlohmann::json;  // objects keep their keys sorted
using Extra = std::map<std::string, Json>;

struct OverrideDifficulty {
  std::string type;
  std::uint32_t count = 0;
  std::optional<std::string> customText;
  Extra extra;
  bool operator==(const OverrideDifficulty&) const = default;
};

struct Blocklist {
  std::string id;
  std::string name;
  std::string mode;
  std::vector<std::string> websites;
  std::vector<std::string> apps;
  std::optional<std::string> color;
  std::optional<std::string> emoji;
  std::optional<OverrideDifficulty> overrideDifficulty;
  bool showItemDetails = true;
  Extra extra;
  bool operator==(const Blocklist&) const = default;
};

struct ActiveBlock {
  std::string id;
  std::string blocklistId;
  std::uint64_t startTime = 0;
  std::uint64_t endTime = 0;
  std::optional<bool> isPaused;
  std::optional<std::uint64_t> pauseEndTime;
  std::optional<bool> isAlwaysOn;
  Extra extra;
  bool operator==(const ActiveBlock&) const = default;
};

struct ScheduleSegment {
  std::uint32_t startHour = 0;
  std::uint32_t startMinute = 0;
  std::uint32_t endHour = 0;
  std::uint32_t endMinute = 0;
  std::vector<std::uint32_t> days;  // 0 is Monday ... 6 is Sunday
  bool operator==(const ScheduleSegment&) const = default;
};

struct Schedule {
  std::string id;
  std::string blocklistId;
  std::vector<ScheduleSegment> segments;
  std::string repeatType;
  std::optional<std::string> repeatDate;
  std::uint64_t createdAt = 0;
  std::optional<bool> isPaused;
  std::optional<std::uint64_t> pauseEndTime;
  Extra extra;
  bool operator==(const Schedule&) const = default;
};

struct Settings {
  bool onboardingComplete = false;
  std::optional<std::uint32_t> eulaAcceptedRevision;
  std::optional<std::uint64_t> eulaAcceptedAt;
  Extra extra;  // core-owned settings, migration stamps and the front end's preferences
  bool operator==(const Settings&) const = default;
};

struct AppData {
  std::vector<Blocklist> blocklists;
  std::vector<ActiveBlock> activeBlocks;
  std::vector<Schedule> schedules;
  Settings settings;
  std::optional<std::uint32_t> migrationVersion;
  bool operator==(const AppData&) const = default;
};

// Strict typed reading. From text every error ends with " at line L column C".
Result<AppData> read_app_data(std::string_view text);
// From a value: the same rules and messages, without the position. Extra values are stored
// sorted either way.
Result<AppData> read_app_data(const Json& value);
Result<AppData> read_app_data(const nlohmann::ordered_json& value);
// Text, not a JSON string value: a std::string or literal converts to both parameter types.
inline Result<AppData> read_app_data(const std::string& text) {
  return read_app_data(std::string_view(text));
}
inline Result<AppData> read_app_data(const char* text) {
  return read_app_data(std::string_view(text));
}

// Pretty: two-space indentation, no final newline. Compact: no whitespace at all.
std::string write_pretty(const AppData& data);
std::string write_compact(const AppData& data);

}  // namespace zorv::models
