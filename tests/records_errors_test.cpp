// One table of malformed data files and the exact message each gives.
#include <gtest/gtest.h>

#include "models/records.h"
#include "support/json.h"

namespace zorv::models {
namespace {

struct Malformed {
  std::string name;
  std::string text;
  std::string message;  // from text, with the position
};
void PrintTo(const Malformed& c, std::ostream* os) {
  *os << c.name;
}

// A file around one value in "settings" or one block list, active block or schedule.
std::string with_setting(const std::string& value) {
  return R"({"blocklists":[],"activeBlocks":[],"settings":{"x":)" + value + "}}";
}
std::string with_blocklist(const std::string& members) {
  return R"({"blocklists":[{"id":"b","name":"n",)" + members +
         R"(}],"activeBlocks":[],"settings":{}})";
}
std::string with_block(const std::string& members) {
  return R"({"blocklists":[],"activeBlocks":[{)" + members + R"(}],"settings":{}})";
}
std::string with_segment(const std::string& segment) {
  return R"({"blocklists":[],"activeBlocks":[],"schedules":[{"id":"s","blocklistId":"b","repeatType":"w","segments":[)" +
         segment + R"(]}],"settings":{}})";
}
std::string nested(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

class MalformedFile : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedFile, FailsWithTheMessageOfItsEarliestFault) {
  auto result = read_app_data(GetParam().text);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFile,
    ::testing::Values(
        // Records and values.
        Malformed{"MissingFirstRequiredKey", R"({"activeBlocks":[]})",
                  "missing field `blocklists` at line 1 column 19"},
        Malformed{"DuplicateRootKey",
                  R"({"settings":{},"blocklists":[],"activeBlocks":[],"settings":{}})",
                  "duplicate field `settings` at line 1 column 59"},
        Malformed{"DuplicateKeyBeforeBadValue", with_block(R"("id":"a","id":5)"),
                  "duplicate field `id` at line 1 column 47"},
        Malformed{"ModeNull", with_blocklist(R"("mode":null)"),
                  "invalid type: null, expected a string at line 1 column 47"},
        Malformed{"EarliestFaultFirst",
                  with_blocklist(R"("mode":null,"overrideDifficulty":{"count":2.5})"),
                  "invalid type: null, expected a string at line 1 column 47"},
        Malformed{"CountFloat", with_blocklist(R"("overrideDifficulty":{"type":"t","count":2.5})"),
                  "invalid type: floating point `2.5`, expected u32 at line 1 column 80"},
        Malformed{"CountNegative",
                  with_blocklist(R"("overrideDifficulty":{"count":-1,"type":"t"})"),
                  "invalid value: integer `-1`, expected u32 at line 1 column 68"},
        Malformed{"CountTooWide", with_blocklist(R"("overrideDifficulty":{"count":4294967296})"),
                  "invalid value: integer `4294967296`, expected u32 at line 1 column 76"},
        Malformed{"TypeMissing", with_blocklist(R"("overrideDifficulty":{"count":1})"),
                  "missing field `type` at line 1 column 68"},
        Malformed{"DetailsNotBoolean", with_blocklist(R"("showItemDetails":1)"),
                  "invalid type: integer `1`, expected a boolean at line 1 column 55"},
        Malformed{"WebsitesNotArray", with_blocklist(R"("websites":"a.com")"),
                  "invalid type: string \"a.com\", expected a sequence at line 1 column 54"},
        Malformed{"BlocklistIsString", R"({"blocklists":["x\ty"],"activeBlocks":[],"settings":{}})",
                  "invalid type: string \"x\\ty\", expected struct Blocklist at line 1 column 21"},
        Malformed{"BlocklistsIsObject", R"({"blocklists":{},"activeBlocks":[],"settings":{}})",
                  "invalid type: map, expected a sequence at line 1 column 14"},
        Malformed{"SettingsIsArray", R"({"blocklists":[],"activeBlocks":[],"settings":[]})",
                  "invalid type: sequence, expected struct Settings at line 1 column 46"},
        Malformed{"BlockMissingIdAndEnd", with_block(R"("blocklistId":"b","startTime":1)"),
                  "missing field `id` at line 1 column 66"},
        Malformed{"BlockMissingStart", with_block(R"("id":"a","blocklistId":"b","endTime":2)"),
                  "missing field `startTime` at line 1 column 73"},
        Malformed{"PauseEndString", with_block(R"("pauseEndTime":"soon")"),
                  "invalid type: string \"soon\", expected u64 at line 1 column 55"},
        Malformed{"StartTimeBeyond64Bits", with_block(R"("startTime":18446744073709551616)"),
                  "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 "
                  "column 66"},
        Malformed{"SegmentHourFloat", with_segment(R"({"startHour":8.0})"),
                  "invalid type: floating point `8.0`, expected u32 at line 1 column 121"},
        Malformed{
            "SegmentMissingDays",
            with_segment(R"({"startHour":8,"startMinute":0,"endHour":9,"endMinute":0,"x":1})"),
            "missing field `days` at line 1 column 168"},
        Malformed{"SegmentArrayShort", with_segment("[9, 0]"),
                  "invalid length 2, expected struct ScheduleSegment with 5 elements at line 1 "
                  "column 111"},
        Malformed{"SegmentArrayLong", with_segment("[9,0,17,0,[],1]"),
                  "trailing characters at line 1 column 119"},
        Malformed{
            "SegmentIsString", with_segment(R"("9-17")"),
            "invalid type: string \"9-17\", expected struct ScheduleSegment at line 1 column 111"},
        Malformed{"RootArrayShort", "[[],[]]",
                  "invalid length 3, expected struct AppData with 5 elements at line 1 column 7"},
        Malformed{"RootArrayEmpty", "[ ]",
                  "invalid length 0, expected struct AppData with 5 elements at line 1 column 3"},
        Malformed{"RootArrayLong", "[[],[],[],{},null,1]",
                  "trailing characters at line 1 column 19"},
        Malformed{"RootArrayTrailingComma", "[[],[],[],{},null,]",
                  "trailing comma at line 1 column 19"},
        Malformed{"RootIsNumber", "5",
                  "invalid type: integer `5`, expected struct AppData at line 1 column 1"},
        // Syntax.
        Malformed{"Empty", "", "EOF while parsing a value at line 1 column 0"},
        Malformed{"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Malformed{"TrailingText", R"({"blocklists":[],"activeBlocks":[],"settings":{}} x)",
                  "trailing characters at line 1 column 51"},
        Malformed{"TrailingCommaInObject", R"({"blocklists":[],})",
                  "trailing comma at line 1 column 18"},
        Malformed{"CommaMissing", R"({"blocklists":[] "activeBlocks":[]})",
                  "expected `,` or `}` at line 1 column 18"},
        Malformed{"ColonMissing", R"({"blocklists" []})", "expected `:` at line 1 column 15"},
        Malformed{"KeyNotString", R"({blocklists:[]})", "key must be a string at line 1 column 2"},
        Malformed{"EndInList", R"({"blocklists":[)",
                  "EOF while parsing a list at line 1 column 15"},
        Malformed{"EndInObject", R"({"blocklists":[])",
                  "EOF while parsing an object at line 1 column 16"},
        Malformed{"EndAfterColon", R"({"blocklists":)",
                  "EOF while parsing a value at line 1 column 14"},
        Malformed{"ListCommaMissing", with_setting("[1 2]"),
                  "expected `,` or `]` at line 1 column 55"},
        Malformed{"ListTrailingComma", with_setting("[1,]"), "trailing comma at line 1 column 55"},
        Malformed{"MissingValue", with_setting("[,1]"), "expected value at line 1 column 53"},
        Malformed{"BadKeyword", with_setting("tru"), "expected ident at line 1 column 55"},
        Malformed{"LeadingZero", with_setting("01"), "invalid number at line 1 column 53"},
        Malformed{"BareMinus", with_setting("-x"), "invalid number at line 1 column 53"},
        Malformed{"FractionWithoutDigits", with_setting("1.}"),
                  "invalid number at line 1 column 54"},
        Malformed{"ExponentWithoutDigits", with_setting("1e+}"),
                  "invalid number at line 1 column 55"},
        Malformed{"NumberOutOfRange", with_setting("-1e400"),
                  "number out of range at line 1 column 57"},
        Malformed{"InvalidEscape", with_setting(R"("a\q")"), "invalid escape at line 1 column 55"},
        Malformed{"LoneTrailingSurrogate", with_setting(R"("\udc00")"),
                  "lone leading surrogate in hex escape at line 1 column 58"},
        Malformed{"UnpairedLeadingSurrogate", with_setting(R"("\ud800x")"),
                  "unexpected end of hex escape at line 1 column 59"},
        Malformed{"LeadingSurrogateThenOther", with_setting(R"("\ud800\u0041")"),
                  "lone leading surrogate in hex escape at line 1 column 64"},
        Malformed{"BadHexDigit", with_setting(R"("\u12g4")"), "invalid escape at line 1 column 57"},
        Malformed{"InvalidUtf8",
                  with_setting("\"a\xFF"
                               "b\""),
                  "invalid unicode code point at line 1 column 56"},
        Malformed{
            "RawControlCharacter", with_setting("\"a\tb\""),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 54"},
        Malformed{"EndInString", R"({"blocklists":[],"activeBlocks":[],"settings":{"x":"abc)",
                  "EOF while parsing a string at line 1 column 55"},
        Malformed{"EndInKey", R"({"blockl)", "EOF while parsing a string at line 1 column 8"},
        // Nesting: the root and "settings" are two levels, so 125 more reach 127.
        Malformed{"Level128", with_setting(nested(126)),
                  "recursion limit exceeded at line 1 column 177"},
        Malformed{"Level128InSkippedKey", R"({"k":)" + nested(127) + "}",
                  "recursion limit exceeded at line 1 column 132"},
        // Positions count lines and the bytes within the line.
        Malformed{"PositionOnLaterLine",
                  "{\n  \"blocklists\": [],\n  \"activeBlocks\": [],\n  \"settings\": {\n    "
                  "\"onboardingComplete\": \"yes\"\n  }\n}",
                  "invalid type: string \"yes\", expected a boolean at line 5 column 31"}),
    [](const auto& info) { return info.param.name; });

TEST(MalformedFile, NestingUpTo127LevelsReads) {
  auto result = read_app_data(R"({"blocklists":[],"activeBlocks":[],"settings":{"x":)" +
                              nested(125) + R"(},"k":)" + nested(126) + "}");
  EXPECT_TRUE(result.ok()) << result.error();
}

// The form that reads an already parsed value gives the same texts without a position.
struct MalformedValue {
  std::string name;
  std::string text;  // parsed first, then read
  std::string message;
};
void PrintTo(const MalformedValue& c, std::ostream* os) {
  *os << c.name;
}

class MalformedValueRead : public ::testing::TestWithParam<MalformedValue> {};

TEST_P(MalformedValueRead, FailsWithoutPosition) {
  auto parsed = json::parse(GetParam().text);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  auto result = read_app_data(*parsed);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedValueRead,
    ::testing::Values(
        MalformedValue{"MissingFirstRequiredKey", R"({"activeBlocks":[]})",
                       "missing field `blocklists`"},
        MalformedValue{"ModeNull", with_blocklist(R"("mode":null)"),
                       "invalid type: null, expected a string"},
        MalformedValue{"CountFloat",
                       with_blocklist(R"("overrideDifficulty":{"type":"t","count":2.5})"),
                       "invalid type: floating point `2.5`, expected u32"},
        MalformedValue{"CountNegative",
                       with_blocklist(R"("overrideDifficulty":{"type":"t","count":-1})"),
                       "invalid value: integer `-1`, expected u32"},
        MalformedValue{"CountTooWide",
                       with_blocklist(R"("overrideDifficulty":{"type":"t","count":4294967296})"),
                       "invalid value: integer `4294967296`, expected u32"},
        MalformedValue{"BlocklistIsString",
                       R"({"blocklists":["x"],"activeBlocks":[],"settings":{}})",
                       "invalid type: string \"x\", expected struct Blocklist"},
        MalformedValue{"BlockMissingIdAndEnd", with_block(R"("blocklistId":"b","startTime":1)"),
                       "missing field `id`"},
        MalformedValue{"SettingsIsArray", R"({"blocklists":[],"activeBlocks":[],"settings":[]})",
                       "invalid type: sequence, expected struct Settings"},
        MalformedValue{"SegmentArrayShort", with_segment("[9, 0]"),
                       "invalid length 2, expected struct ScheduleSegment with 5 elements"},
        MalformedValue{"SegmentArrayLong", with_segment("[9,0,17,0,[],1]"),
                       "invalid length 6, expected fewer elements in array"},
        MalformedValue{"RootArrayShort", "[[],[]]",
                       "invalid length 3, expected struct AppData with 5 elements"},
        MalformedValue{"RootArrayLong", "[[],[],[],{},null,1]",
                       "invalid length 6, expected fewer elements in array"},
        MalformedValue{"RootIsBoolean", "true",
                       "invalid type: boolean `true`, expected struct AppData"}),
    [](const auto& info) { return info.param.name; });

// The value reader keeps the file reader's nesting limit, wherever the deepest point lies and in
// either value type, so a save cannot write what the next load refuses.
struct Nesting {
  const char* place;
  std::string (*document)(int depth);  // deepest point `depth` levels down, the root counting
};
void PrintTo(const Nesting& c, std::ostream* os) {
  *os << c.place;
}

const Nesting kNestings[] = {
    {"SettingsValue", [](int d) { return with_setting(nested(d - 2)); }},
    {"SkippedRootKey",
     [](int d) {
       return R"({"blocklists":[],"activeBlocks":[],"settings":{},"k":)" + nested(d - 1) + "}";
     }},
    {"BlocklistExtra", [](int d) { return with_blocklist(R"("x":)" + nested(d - 3)); }},
    {"DifficultyExtra",
     [](int d) {
       return with_blocklist(R"("overrideDifficulty":{"type":"t","x":)" + nested(d - 4) + "}");
     }},
    {"SegmentSkippedKey",
     [](int d) {
       return with_segment(
           R"({"startHour":1,"startMinute":0,"endHour":2,"endMinute":0,"days":[],"k":)" +
           nested(d - 5) + "}");
     }},
};

class NestingLimit : public ::testing::TestWithParam<std::tuple<Nesting, int>> {};

TEST_P(NestingLimit, ValueReadersAgreeWithTheFileReader) {
  const auto& [place, depth] = GetParam();
  const std::string text = place.document(depth);
  const auto from_text = read_app_data(text);
  const auto sorted = read_app_data(nlohmann::json::parse(text));
  const auto ordered = read_app_data(nlohmann::ordered_json::parse(text));
  if (depth <= 127) {
    ASSERT_TRUE(from_text.ok()) << from_text.error();
    ASSERT_TRUE(sorted.ok()) << sorted.error();
    ASSERT_TRUE(ordered.ok()) << ordered.error();
    EXPECT_EQ(*sorted, *from_text);
    EXPECT_EQ(*ordered, *from_text);
    EXPECT_EQ(write_pretty(*sorted), write_pretty(*from_text));
    return;
  }
  ASSERT_FALSE(from_text.ok());
  EXPECT_EQ(from_text.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u)
      << from_text.error();
  ASSERT_FALSE(sorted.ok());
  EXPECT_EQ(sorted.error(), "recursion limit exceeded");
  ASSERT_FALSE(ordered.ok());
  EXPECT_EQ(ordered.error(), "recursion limit exceeded");
}

INSTANTIATE_TEST_SUITE_P(Levels, NestingLimit,
                         ::testing::Combine(::testing::ValuesIn(kNestings),
                                            ::testing::Values(126, 127, 128)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).place) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(NestingLimit, FarTooDeepValuesAreRefusedWithoutRunningTheStackOut) {
  for (int depth : {5'000, 100'000}) {
    nlohmann::ordered_json value = nlohmann::ordered_json::array();
    for (int i = 1; i < depth; ++i) value = nlohmann::ordered_json::array({std::move(value)});
    nlohmann::ordered_json data = {{"blocklists", nlohmann::ordered_json::array()},
                                   {"activeBlocks", nlohmann::ordered_json::array()}};
    data["settings"]["x"] = std::move(value);
    EXPECT_EQ(read_app_data(data).error(), "recursion limit exceeded") << depth;
  }
}

}  // namespace
}  // namespace zorv::models
