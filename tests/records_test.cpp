#include "models/records.h"

#include <gtest/gtest.h>

#include "support/json.h"

namespace zorv::models {
namespace {

// Unknown keys at every level, known keys out of order, a segment in its array form.
constexpr std::string_view kMixedFile = R"({
  "settings": {
    "themeMode": "dark",
    "blockingMethods": {"safari": "extension", "chrome": "automation"},
    "eulaAcceptedAt": 1700000000000,
    "onboardingComplete": true,
    "uiZoom": 1.0,
    "extensionGraceSeconds": -5,
    "eulaAcceptedRevision": 1
  },
  "futureRootKey": {"dropped": true},
  "schedules": [
    {
      "segments": [
        {"days": [0, 1, 9], "endMinute": 30, "startHour": 99, "note": "dropped", "startMinute": 0, "endHour": 17},
        [22, 0, 6, 0, [5]]
      ],
      "id": "s1",
      "repeatType": "weekly",
      "blocklistId": "b1",
      "color": "#fff",
      "isPaused": false
    }
  ],
  "activeBlocks": [
    {"endTime": 2000, "startTime": 1000, "blocklistId": "b1", "id": "a1", "origin": ["manual", null], "pauseEndTime": null}
  ],
  "blocklists": [
    {
      "showItemDetails": false,
      "websites": ["example.com", "caf\u00e9.dk"],
      "name": "Work \"focus\"",
      "id": "b1",
      "alwaysShowInSchedule": true,
      "overrideDifficulty": {"maxDifficulty": 3, "count": 2, "type": "random"},
      "color": null,
      "emoji": "\ud83c\udfaf"
    }
  ],
  "migrationVersion": 2
}
)";

constexpr std::string_view kMixedFileWritten = R"({
  "blocklists": [
    {
      "id": "b1",
      "name": "Work \"focus\"",
      "mode": "",
      "websites": [
        "example.com",
        "café.dk"
      ],
      "apps": [],
      "emoji": "🎯",
      "overrideDifficulty": {
        "type": "random",
        "count": 2,
        "maxDifficulty": 3
      },
      "showItemDetails": false,
      "alwaysShowInSchedule": true
    }
  ],
  "activeBlocks": [
    {
      "id": "a1",
      "blocklistId": "b1",
      "startTime": 1000,
      "endTime": 2000,
      "origin": [
        "manual",
        null
      ]
    }
  ],
  "schedules": [
    {
      "id": "s1",
      "blocklistId": "b1",
      "segments": [
        {
          "startHour": 99,
          "startMinute": 0,
          "endHour": 17,
          "endMinute": 30,
          "days": [
            0,
            1,
            9
          ]
        },
        {
          "startHour": 22,
          "startMinute": 0,
          "endHour": 6,
          "endMinute": 0,
          "days": [
            5
          ]
        }
      ],
      "repeatType": "weekly",
      "createdAt": 0,
      "isPaused": false,
      "color": "#fff"
    }
  ],
  "settings": {
    "onboardingComplete": true,
    "eulaAcceptedRevision": 1,
    "eulaAcceptedAt": 1700000000000,
    "blockingMethods": {
      "chrome": "automation",
      "safari": "extension"
    },
    "extensionGraceSeconds": -5,
    "themeMode": "dark",
    "uiZoom": 1.0
  },
  "migrationVersion": 2
})";

AppData read_ok(std::string_view text) {
  auto result = read_app_data(text);
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? std::move(result).value() : AppData{};
}

TEST(RecordsRoundTrip, KeepsCarriedKeysAndWritesRecordOrder) {
  AppData data = read_ok(kMixedFile);
  EXPECT_EQ(write_pretty(data), kMixedFileWritten);

  // The written file reads back to the same records, and compact differs only in white space.
  EXPECT_EQ(read_ok(kMixedFileWritten), data);
  EXPECT_EQ(write_compact(data), nlohmann::ordered_json::parse(kMixedFileWritten).dump());

  // The already parsed value reads to the same records.
  auto parsed = json::parse(kMixedFile);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  auto from_value = read_app_data(*parsed);
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, data);
}

TEST(RecordsRoundTrip, MinimalFileIsEmptyAndWrittenInFull) {
  AppData data = read_ok(R"({"blocklists":[],"activeBlocks":[],"settings":{}})");
  EXPECT_EQ(data, AppData{});
  EXPECT_EQ(write_compact(data),
            R"({"blocklists":[],"activeBlocks":[],"schedules":[],"settings":)"
            R"({"onboardingComplete":false,"eulaAcceptedRevision":null,"eulaAcceptedAt":null}})");
  EXPECT_EQ(write_pretty(data), R"({
  "blocklists": [],
  "activeBlocks": [],
  "schedules": [],
  "settings": {
    "onboardingComplete": false,
    "eulaAcceptedRevision": null,
    "eulaAcceptedAt": null
  }
})");
}

TEST(RecordsRoundTrip, NullOptionalsAreUnsetAndDefaultsApply) {
  AppData data = read_ok(R"({"blocklists":[{"id":"b","name":"n","color":null,"emoji":null,
    "overrideDifficulty":null}],"activeBlocks":[{"id":"a","blocklistId":"b","startTime":1,
    "endTime":2,"isPaused":null,"pauseEndTime":null,"isAlwaysOn":null}],"settings":
    {"eulaAcceptedRevision":null,"eulaAcceptedAt":null},"migrationVersion":null})");
  EXPECT_EQ(write_compact(data),
            R"({"blocklists":[{"id":"b","name":"n","mode":"","websites":[],"apps":[],)"
            R"("showItemDetails":true}],"activeBlocks":[{"id":"a","blocklistId":"b","startTime":1,)"
            R"("endTime":2}],"schedules":[],"settings":{"onboardingComplete":false,)"
            R"("eulaAcceptedRevision":null,"eulaAcceptedAt":null}})");
}

TEST(RecordsRoundTrip, ArrayFormsReadLikeObjects) {
  AppData from_arrays = read_ok(R"([[], [], [{"id":"s","blocklistId":"b","repeatType":"once",
    "segments":[[9, 0, 17, 0, [0, 1, 2, 3, 4]]]}], {}, 7])");
  AppData from_objects = read_ok(R"({"blocklists":[],"activeBlocks":[],"schedules":[{"id":"s",
    "blocklistId":"b","repeatType":"once","segments":[{"startHour":9,"startMinute":0,
    "endHour":17,"endMinute":0,"days":[0,1,2,3,4]}]}],"settings":{},"migrationVersion":7})");
  EXPECT_EQ(from_arrays, from_objects);
  EXPECT_EQ(from_arrays.schedules.at(0).segments.at(0).days,
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(read_ok("[[],[],[],{},null]").migrationVersion, std::nullopt);
}

TEST(RecordsRoundTrip, LaterDuplicateExtraKeyWinsAndWhiteSpaceMayFollow) {
  AppData data =
      read_ok("\t{\"blocklists\":[],\"activeBlocks\":[],\"settings\":{\"x\":1,\"x\":[true]}}\r\n ");
  EXPECT_EQ(data.settings.extra.at("x"), Json::parse("[true]"));
}

TEST(RecordsRoundTrip, ValueFormAcceptsSignedIntegersThatFit) {
  // A value built in code holds small integers as signed ones.
  Json value = {
      {"blocklists", Json::array()},
      {"activeBlocks", {{{"id", "a"}, {"blocklistId", "b"}, {"startTime", 5}, {"endTime", 6}}}},
      {"settings", {{"eulaAcceptedRevision", 1}}}};
  auto data = read_app_data(value);
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(data->activeBlocks.at(0).startTime, 5u);
  EXPECT_EQ(data->settings.eulaAcceptedRevision, 1u);
}

TEST(RecordsWrite, ExtraNeverRepeatsANamedKey) {
  AppData data;
  data.settings.extra["onboardingComplete"] = "shadow";
  data.settings.extra["language"] = "da";
  std::string written = write_compact(data);
  EXPECT_EQ(written.find("shadow"), std::string::npos);
  EXPECT_TRUE(read_app_data(written).ok()) << written;
}

TEST(RecordsWrite, InvalidUtf8IsWrittenAsReplacement) {
  AppData data;
  Blocklist list;
  list.id = "b";
  list.name =
      "a\xFF"
      "b\xE2\x82";
  data.blocklists.push_back(list);
  std::string written = write_compact(data);
  EXPECT_NE(written.find("\"a\xEF\xBF\xBD"
                         "b\xEF\xBF\xBD\""),
            std::string::npos)
      << written;
  EXPECT_TRUE(read_app_data(written).ok());
}

// Strings and numbers of kept values, as written back.
struct WrittenCase {
  std::string in;   // a JSON value in the file
  std::string out;  // as written
};
void PrintTo(const WrittenCase& c, std::ostream* os) {
  *os << c.in;
}

class WrittenValue : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenValue, ComesBackInItsCanonicalForm) {
  std::string prefix =
      R"({"blocklists":[],"activeBlocks":[],"schedules":[],"settings":{"onboardingComplete":false,"eulaAcceptedRevision":null,"eulaAcceptedAt":null,"v":)";
  AppData data = read_ok(prefix + GetParam().in + "}}");
  EXPECT_EQ(write_compact(data), prefix + GetParam().out + "}}");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenValue,
    ::testing::Values(WrittenCase{"1.0", "1.0"}, WrittenCase{"2.50", "2.5"},
                      WrittenCase{"1e2", "100.0"}, WrittenCase{"1E15", "1000000000000000.0"},
                      WrittenCase{"1e16", "1e16"}, WrittenCase{"1.5e300", "1.5e300"},
                      WrittenCase{"0.00001", "0.00001"}, WrittenCase{"0.000001", "1e-6"},
                      WrittenCase{"-1.25e-7", "-1.25e-7"}, WrittenCase{"0.1", "0.1"},
                      WrittenCase{"-0", "-0.0"}, WrittenCase{"1e-400", "0.0"},
                      WrittenCase{"18446744073709551615", "18446744073709551615"},
                      WrittenCase{"18446744073709551616", "1.8446744073709552e19"},
                      WrittenCase{"-9223372036854775808", "-9223372036854775808"},
                      WrittenCase{"-9223372036854775809", "-9.223372036854776e18"},
                      WrittenCase{R"("a\/b \u00e9 \ud83d\ude00")",
                                  "\"a/b \xC3\xA9 \xF0\x9F\x98\x80\""},
                      WrittenCase{R"("\"\\\b\f\n\r\t\u0000\u001f\u007f")",
                                  "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0000\\u001f\x7f\""},
                      WrittenCase{R"({"b":{},"a":[],"C":[{}]})", R"({"C":[{}],"a":[],"b":{}})"}));

}  // namespace
}  // namespace zorv::models
