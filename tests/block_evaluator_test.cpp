#include "native_host/block_evaluator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "fakes/fixed_clock.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zorv::native_host {
namespace {

using json::Json;
using testing::FixedClock;
using testing::TempDir;
using testing::write_file;

// Monday 2024-01-01 00:00 in a zone two hours ahead of UTC.
constexpr std::int64_t kMondayMidnight = 1'704'060'000;
constexpr auto kZone = std::chrono::hours(2);

std::int64_t local_ms(int day, int hour, int minute) {
  return (kMondayMidnight + day * 86400 + hour * 3600 + minute * 60) * 1000;
}

Json work_list() {
  return Json{{"id", "work"},
              {"name", "Work"},
              {"emoji", "💼"},
              {"color", "#ff0000"},
              {"websites", {"News.example", "mail.example"}}};
}

Json doc_with(Json blocklists, Json active = Json::array(), Json schedules = Json::array()) {
  return Json{{"blocklists", std::move(blocklists)},
              {"activeBlocks", std::move(active)},
              {"schedules", std::move(schedules)},
              {"settings", Json::object()}};
}

class Evaluator : public ::testing::Test {
 protected:
  Payload derive_text(const std::string& text) {
    write_file(path_, text);
    return derive_payload(path_, clock_);
  }
  Payload derive(const Json& doc) { return derive_text(doc.dump()); }

  TempDir dir_;
  std::filesystem::path path_ = dir_ / "zorv-block-data.json";
  FixedClock clock_{
      std::chrono::system_clock::time_point(std::chrono::milliseconds(local_ms(0, 12, 0))), kZone};
};

class UnreadableFile : public Evaluator, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableFile, BlocksNothing) {
  EXPECT_EQ(derive_text(GetParam()), Payload{});
}

INSTANTIATE_TEST_SUITE_P(
    Contents, UnreadableFile,
    ::testing::Values(
        "", "{", "not json", "\xEF\xBB\xBF{\"blocklists\":[]}", "[1,2]", "null",
        R"({"blocklists":{},"activeBlocks":[{"blocklistId":"w","endTime":99999999999999}]})",
        R"({"blocklists":[{"id":"w","websites":["a.example"]}],"activeBlocks":[{"blocklistId":"w","endTime":99999999999999}]} trailing)"));

TEST_F(Evaluator, MissingFileAndFolderBlockNothing) {
  EXPECT_EQ(derive_payload(dir_ / "absent.json", clock_), Payload{});
  EXPECT_EQ(derive_payload(dir_.path(), clock_), Payload{});
}

TEST_F(Evaluator, FileTheTypedReaderRefusesIsStillEvaluated) {
  Json list = work_list();
  list["overrideDifficulty"] = {{"type", "typing"}, {"count", 2.5}};
  Json doc = {{"blocklists", {list}},
              {"activeBlocks", {{{"blocklistId", "work"}, {"endTime", local_ms(0, 13, 0)}}}}};
  Payload p = derive(doc);
  EXPECT_EQ(p.blocklist, (std::vector<std::string>{"mail.example", "news.example"}));
  ASSERT_EQ(p.blocks.size(), 1u);
  EXPECT_EQ(p.blocks[0], (BlockInfo{"work",
                                    "Work",
                                    "💼",
                                    "#ff0000",
                                    {"news.example", "mail.example"},
                                    "activeBlock",
                                    static_cast<std::uint64_t>(local_ms(0, 13, 0)),
                                    0}));
}

struct ActiveCase {
  const char* name;
  Json block;  // "blocklistId" is added as "work" unless present
  bool runs;
};
void PrintTo(const ActiveCase& c, std::ostream* os) {
  *os << c.name;
}

class ActiveBlocks : public Evaluator, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(ActiveBlocks, RunOnlyInsideTheirTimes) {
  Json block = GetParam().block;
  if (!block.contains("blocklistId")) block["blocklistId"] = "work";
  Payload p = derive(doc_with({work_list()}, {block}));
  EXPECT_EQ(p.blocks.size(), GetParam().runs ? 1u : 0u);
  EXPECT_EQ(p.blocklist.size(), GetParam().runs ? 2u : 0u);
}

const std::int64_t kNow = local_ms(0, 12, 0);
INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveBlocks,
    ::testing::Values(
        ActiveCase{"starts_now", {{"startTime", kNow}, {"endTime", kNow + 1}}, true},
        ActiveCase{"ends_now", {{"startTime", 0}, {"endTime", kNow}}, false},
        ActiveCase{"starts_later", {{"startTime", kNow + 1}, {"endTime", kNow + 10}}, false},
        ActiveCase{"no_end_never_runs", {{"startTime", 0}}, false},
        ActiveCase{"no_start_runs_from_epoch", {{"endTime", kNow + 1}}, true},
        ActiveCase{
            "fractional_start_counts_as_zero", {{"startTime", 1.5}, {"endTime", kNow + 1}}, true},
        ActiveCase{"negative_end_counts_as_zero", {{"startTime", 0}, {"endTime", -5}}, false},
        ActiveCase{"text_end_counts_as_zero", {{"endTime", "99999999999999"}}, false},
        ActiveCase{"paused_with_past_pause_end_stays_skipped",
                   {{"endTime", kNow + 1}, {"isPaused", true}, {"pauseEndTime", kNow - 1000}},
                   false},
        ActiveCase{"paused_only_when_true", {{"endTime", kNow + 1}, {"isPaused", "true"}}, true},
        ActiveCase{"unknown_list", {{"blocklistId", "gone"}, {"endTime", kNow + 1}}, false},
        ActiveCase{"list_id_not_text", {{"blocklistId", 7}, {"endTime", kNow + 1}}, false},
        ActiveCase{
            "always_on_counts_by_its_times", {{"endTime", kNow - 1}, {"isAlwaysOn", true}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PauseCase {
  const char* name;
  Json pause;
  bool applies;
};
void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.name;
}

class SchedulePause : public Evaluator, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(SchedulePause, SkipsOnlyWhilePauseEndIsAhead) {
  Json schedule = {
      {"blocklistId", "work"},
      {"segments",
       {{{"startHour", 0}, {"startMinute", 0}, {"endHour", 0}, {"endMinute", 0}, {"days", {0}}}}}};
  schedule.update(GetParam().pause);
  Payload p = derive(doc_with({work_list()}, Json::array(), {schedule}));
  EXPECT_EQ(p.blocks.size(), GetParam().applies ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulePause,
    ::testing::Values(
        PauseCase{"pause_ends_in_one_ms", {{"isPaused", true}, {"pauseEndTime", kNow + 1}}, false},
        PauseCase{"pause_ends_now", {{"isPaused", true}, {"pauseEndTime", kNow}}, true},
        PauseCase{"paused_without_end", {{"isPaused", true}}, true},
        PauseCase{"pause_end_not_integer", {{"isPaused", true}, {"pauseEndTime", "later"}}, true},
        PauseCase{"pause_end_without_flag", {{"pauseEndTime", kNow + 1000}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct SegmentCase {
  const char* name;
  Json segment;
  std::int64_t at;
  std::optional<std::pair<std::int64_t, std::int64_t>> window;
};
void PrintTo(const SegmentCase& c, std::ostream* os) {
  *os << c.name;
}

Json segment(Json start_hour, Json start_minute, Json end_hour, Json end_minute, Json days) {
  return {{"startHour", start_hour},
          {"startMinute", start_minute},
          {"endHour", end_hour},
          {"endMinute", end_minute},
          {"days", days}};
}

class Segments : public Evaluator, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(Segments, OpenTheirWindows) {
  const SegmentCase& c = GetParam();
  clock_.set_now_ms(c.at);
  Payload p = derive(doc_with({work_list()}, Json::array(),
                              {{{"blocklistId", "work"}, {"segments", {c.segment}}}}));
  if (!c.window) {
    EXPECT_TRUE(p.blocks.empty());
    EXPECT_TRUE(p.blocklist.empty());
    return;
  }
  ASSERT_EQ(p.blocks.size(), 1u);
  EXPECT_EQ(p.blocks[0].source, "schedule");
  EXPECT_EQ(p.blocks[0].startedAt, static_cast<std::uint64_t>(c.window->first));
  EXPECT_EQ(p.blocks[0].endsAt, static_cast<std::uint64_t>(c.window->second));
}

const Json kMonday = {0};
INSTANTIATE_TEST_SUITE_P(
    Cases, Segments,
    ::testing::Values(
        SegmentCase{"same_day_at_start", segment(9, 0, 17, 0, kMonday), local_ms(0, 9, 0),
                    std::pair{local_ms(0, 9, 0), local_ms(0, 17, 0)}},
        SegmentCase{"same_day_at_end", segment(9, 0, 17, 0, kMonday), local_ms(0, 17, 0),
                    std::nullopt},
        SegmentCase{"same_day_before_start", segment(9, 0, 17, 0, kMonday), local_ms(0, 8, 59),
                    std::nullopt},
        SegmentCase{"same_day_other_weekday", segment(9, 0, 17, 0, kMonday), local_ms(1, 10, 0),
                    std::nullopt},
        SegmentCase{"overnight_evening", segment(22, 0, 6, 0, kMonday), local_ms(0, 23, 0),
                    std::pair{local_ms(0, 22, 0), local_ms(1, 6, 0)}},
        SegmentCase{"overnight_morning_after", segment(22, 0, 6, 0, kMonday), local_ms(1, 5, 59),
                    std::pair{local_ms(0, 22, 0), local_ms(1, 6, 0)}},
        SegmentCase{"overnight_at_end", segment(22, 0, 6, 0, kMonday), local_ms(1, 6, 0),
                    std::nullopt},
        SegmentCase{"overnight_next_evening", segment(22, 0, 6, 0, kMonday), local_ms(1, 23, 0),
                    std::nullopt},
        SegmentCase{"overnight_morning_of_start_day", segment(22, 0, 6, 0, kMonday),
                    local_ms(0, 5, 0), std::nullopt},
        SegmentCase{"whole_day", segment(13, 37, 13, 37, kMonday), local_ms(0, 0, 0),
                    std::pair{local_ms(0, 0, 0), local_ms(1, 0, 0)}},
        SegmentCase{"whole_day_other_weekday", segment(0, 0, 0, 0, kMonday), local_ms(1, 12, 0),
                    std::nullopt},
        SegmentCase{"sunday_is_six", segment(0, 0, 0, 0, {6}), local_ms(6, 12, 0),
                    std::pair{local_ms(6, 0, 0), local_ms(7, 0, 0)}},
        SegmentCase{"sunday_night_into_monday", segment(23, 0, 1, 0, {6}), local_ms(7, 0, 30),
                    std::pair{local_ms(6, 23, 0), local_ms(7, 1, 0)}},
        SegmentCase{"day_seven_never", segment(0, 0, 0, 0, {7}), local_ms(0, 12, 0), std::nullopt},
        SegmentCase{"day_256_is_monday", segment(0, 0, 0, 0, {256}), local_ms(0, 12, 0),
                    std::pair{local_ms(0, 0, 0), local_ms(1, 0, 0)}},
        SegmentCase{"days_of_other_kinds_skipped", segment(0, 0, 0, 0, {"0", -7, 0.0, nullptr}),
                    local_ms(0, 12, 0), std::nullopt},
        SegmentCase{"days_not_an_array", segment(0, 0, 0, 0, 0), local_ms(0, 12, 0), std::nullopt},
        SegmentCase{"odd_hours_count_as_zero", segment("9", -1, 10, 0.5, kMonday),
                    local_ms(0, 9, 0), std::pair{local_ms(0, 0, 0), local_ms(0, 10, 0)}},
        SegmentCase{"hours_wrap_at_32_bits", segment(4294967296ULL + 9, 0, 17, 0, kMonday),
                    local_ms(0, 9, 30), std::pair{local_ms(0, 9, 0), local_ms(0, 17, 0)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Evaluator, FirstMatchingSegmentDecides) {
  clock_.set_now_ms(local_ms(0, 10, 0));
  Json schedule = {{"blocklistId", "work"},
                   {"segments",
                    {segment(11, 0, 12, 0, kMonday), segment(9, 0, 17, 0, kMonday),
                     segment(0, 0, 0, 0, kMonday)}}};
  Payload p = derive(doc_with({work_list()}, Json::array(), {schedule}));
  ASSERT_EQ(p.blocks.size(), 1u);
  EXPECT_EQ(p.blocks[0].startedAt, static_cast<std::uint64_t>(local_ms(0, 9, 0)));
}

TEST_F(Evaluator, MatchingScheduleNamingNoListContributesNothing) {
  Json schedules = {{{"blocklistId", "gone"}, {"segments", {segment(0, 0, 0, 0, kMonday)}}},
                    {{"segments", {segment(0, 0, 0, 0, kMonday)}}},
                    {{"blocklistId", "work"}, {"segments", Json::array()}},
                    {{"blocklistId", "work"}, {"segments", segment(0, 0, 0, 0, kMonday)}},
                    "not a schedule"};
  EXPECT_EQ(derive(doc_with({work_list()}, Json::array(), schedules)), Payload{});
}

TEST_F(Evaluator, FailedLocalTimeStopsSchedulesButNotBlocks) {
  clock_.fail_local_time(true);
  Json active = {{{"blocklistId", "work"}, {"endTime", kNow + 1}}};
  Json schedules = {{{"blocklistId", "work"}, {"segments", {segment(0, 0, 0, 0, kMonday)}}}};
  Payload p = derive(doc_with({work_list()}, active, schedules));
  ASSERT_EQ(p.blocks.size(), 1u);
  EXPECT_EQ(p.blocks[0].source, "activeBlock");
}

TEST_F(Evaluator, ClockBeforeTheEpochReadsAsZero) {
  clock_.set_now_ms(-5000);
  Json active = {{{"blocklistId", "work"}, {"startTime", 0}, {"endTime", 1}}};
  EXPECT_EQ(derive(doc_with({work_list()}, active)).blocks.size(), 1u);
}

TEST_F(Evaluator, WebsitesAreLowerCasedAndDomainsSortedOnce) {
  Json other = {{"id", "other"},
                {"websites",
                 {"ÉCOLE.example", " Spaced.Example ", "b.example", 42, "B.example", "a.example"}}};
  Json active = {{{"blocklistId", "other"}, {"endTime", kNow + 5}},
                 {{"blocklistId", "work"}, {"endTime", kNow + 5}}};
  Json schedules = {{{"blocklistId", "work"}, {"segments", {segment(0, 0, 0, 0, kMonday)}}}};
  Payload p = derive(doc_with({work_list(), other}, active, schedules));
  EXPECT_EQ(p.blocklist,
            (std::vector<std::string>{"a.example", "b.example", "mail.example", "news.example",
                                      "spaced.example", "xn--cole-9oa.example"}));
  ASSERT_EQ(p.blocks.size(), 3u);
  EXPECT_EQ(p.blocks[0].domains, (std::vector<std::string>{"xn--cole-9oa.example", "spaced.example",
                                                           "b.example", "b.example", "a.example"}));
  EXPECT_FALSE(p.blocks[0].name || p.blocks[0].emoji || p.blocks[0].color);
  EXPECT_EQ(p.blocks[1].blocklistId, "work");
  EXPECT_EQ(p.blocks[2].blocklistId, "work");
  EXPECT_EQ(p.blocks[2].source, "schedule");
}

struct StoredCase {
  const char* name;
  std::string stored;
  std::string domain;
};
void PrintTo(const StoredCase& c, std::ostream* os) {
  *os << c.name;
}

class StoredDomain : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredDomain, IsTheHostABrowserReports) {
  EXPECT_EQ(stored_domain(GetParam().stored), GetParam().domain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredDomain,
    ::testing::Values(
        StoredCase{"ascii_lower_case", "Reddit.COM", "reddit.com"},
        StoredCase{"unicode_to_ascii", "bücher.de", "xn--bcher-kva.de"},
        StoredCase{"unicode_upper_case", "BLÅBÆR.DK", "xn--blbr-roah.dk"},
        StoredCase{"non_transitional_sharp_s", "straße.de", "xn--strae-oqa.de"},
        StoredCase{"punycode_stays", "xn--e1afmkfd.XN--P1AI", "xn--e1afmkfd.xn--p1ai"},
        StoredCase{"white_space_and_dot", "\u3000 Reddit.com.\u00a0\t", "reddit.com"},
        StoredCase{"one_dot_only", "reddit.com..", "reddit.com."},
        StoredCase{"ideographic_dot", "bücher。de。", "xn--bcher-kva.de"},
        StoredCase{"hyphens_as_browsers_allow", "-Bücher-.de", "xn---bcher--o2a.de"},
        StoredCase{"no_valid_ascii_form_stays_lower", "A\u200dÄ.example", "a\u200dä.example"},
        StoredCase{"empty", " ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ASCII sites take a path of their own; it must agree with the general one on every byte.
TEST(StoredDomain, AsciiAgreesWithTheUnicodePath) {
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string c(1, static_cast<char>(byte));
    const std::string site = c + "Ab.C" + c + "." + c;
    std::string want = text::ascii_lower(text::trim(site));
    if (want.ends_with('.')) want.pop_back();
    EXPECT_EQ(stored_domain(site), want) << "byte " << byte;
  }
}

TEST_F(Evaluator, EntriesSortByEndKeepingBlocksBeforeSchedulesOnTies) {
  clock_.set_now_ms(local_ms(0, 10, 0));
  Json lists = {work_list(), {{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}};
  Json active = {{{"blocklistId", "a"}, {"endTime", local_ms(0, 18, 0)}},
                 {{"blocklistId", "b"}, {"endTime", local_ms(0, 17, 0)}}};
  Json schedules = {{{"blocklistId", "work"}, {"segments", {segment(9, 0, 17, 0, kMonday)}}},
                    {{"blocklistId", "c"}, {"segments", {segment(9, 0, 17, 0, kMonday)}}}};
  Payload p = derive(doc_with(lists, active, schedules));
  std::vector<std::string> order;
  for (const auto& b : p.blocks) order.push_back(b.blocklistId + "/" + b.source);
  EXPECT_EQ(order, (std::vector<std::string>{"b/activeBlock", "work/schedule", "c/schedule",
                                             "a/activeBlock"}));
}

TEST(FindBlocklist, FirstListWithTheIdAndStringFieldsOnly) {
  Json lists = {
      "junk",
      {{"id", 5}, {"name", "number id"}},
      {{"id", "x"}, {"name", 3}, {"emoji", nullptr}, {"color", "blue"}, {"websites", "a.example"}},
      {{"id", "x"}, {"name", "second"}}};
  auto found = find_blocklist_for_block(lists, "x");
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->name);
  EXPECT_FALSE(found->emoji);
  EXPECT_EQ(found->color, "blue");
  EXPECT_TRUE(found->websites.empty());
  EXPECT_FALSE(find_blocklist_for_block(lists, "X"));
  EXPECT_FALSE(find_blocklist_for_block(Json::object(), "x"));
}

// Entries no browser host can ever be, and the sites no list may block, whatever the file holds.
TEST(FindBlocklist, LeavesOutWhatMustNeverBeBlocked) {
  const std::string label63(63, 'a');
  const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(longest.size(), 253u);
  Json websites = {"",
                   " ",
                   ".",
                   "\uff0e",
                   "\u3002",
                   "\u00ad",
                   "rarazivid.com",
                   "www.rarazivid.com",
                   "RaraZivid.COM.",
                   "\uff52\uff41\uff52\uff41\uff5a\uff49\uff56\uff49\uff44.com",
                   "rarazivid\uff0ecom",
                   "static.rarazivid.com",
                   "\uff4c\uff4f\uff43\uff41\uff4c\uff48\uff4f\uff53\uff54",
                   "127.0.0.1",
                   "::1",
                   "0" + std::string(1'100'000, 'a'),
                   longest + "b",
                   std::string(64, 'a') + ".example",
                   "A\u200d\u00c4.example",
                   "com.",
                   "COM",
                   "\uff43\uff4f\uff4d",
                   "com\u3002",
                   "com..",
                   "localdomain",
                   "1",
                   "sub.rarazivid.com",
                   longest,
                   label63 + ".example",
                   "b\u00fccher.de"};
  // The Unicode label of 3,000 "ä" that ICU gives up on.
  std::string umlauts;
  for (int i = 0; i < 3'000; ++i) umlauts += "\xc3\xa4";
  websites.push_back(umlauts + ".example");
  Json lists = {{{"id", "x"}, {"websites", websites}}};
  auto found = find_blocklist_for_block(lists, "x");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->websites, (std::vector<std::string>{"sub.rarazivid.com", longest,
                                                       label63 + ".example", "xn--bcher-kva.de"}));
}

TEST(SystemClock, ConvertsInTheSystemTimeZone) {
  // A rule string rather than a zone name, so no zone database is needed.
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  auto winter = system_clock().to_local(1'704'103'200);  // 2024-01-01 10:00 UTC, a Monday
  ASSERT_TRUE(winter);
  EXPECT_EQ(winter->hour, 11u);
  EXPECT_EQ(winter->weekday, 1u);
  auto summer = system_clock().to_local(1'719'828'000);  // 2024-07-01 10:00 UTC
  ASSERT_TRUE(summer);
  EXPECT_EQ(summer->hour, 12u);
  EXPECT_EQ(summer->minute, 0u);
}

}  // namespace
}  // namespace zorv::native_host
