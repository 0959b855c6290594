#include "native_host/payload_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/fixed_clock.h"
#include "support/temp_dir.h"

namespace zorv::native_host {
namespace {

using json::Json;
using testing::FixedClock;
using testing::TempDir;
using testing::write_file;

// Monday 2024-01-01 12:00 UTC.
constexpr std::int64_t kNoon = 1'704'110'400'000;
constexpr std::int64_t kHour = 3'600'000;

Json doc(Json active, Json schedules = Json::array()) {
  return Json{{"blocklists",
               {{{"id", "a"}, {"websites", {"a.example"}}},
                {{"id", "b"}, {"websites", {"b.example", "more.example"}}}}},
              {"activeBlocks", std::move(active)},
              {"schedules", std::move(schedules)},
              {"settings", Json::object()}};
}

Json block(const char* list, std::int64_t start, std::int64_t end) {
  return {{"blocklistId", list}, {"startTime", start}, {"endTime", end}};
}

class SharedPayloads : public ::testing::Test {
 protected:
  void save(const Json& d) { write_file(path_, d.dump()); }
  std::vector<std::string> blocked() { return cache_.current(path_)->blocklist; }

  TempDir dir_;
  std::filesystem::path path_ = dir_ / "zorv-block-data.json";
  FixedClock clock_{std::chrono::system_clock::time_point(std::chrono::milliseconds(kNoon))};
  PayloadCache cache_{clock_};
};

TEST_F(SharedPayloads, OneEvaluationWhileNothingChanges) {
  save(doc({block("a", kNoon - kHour, kNoon + kHour)}));
  const auto first = cache_.current(path_);
  clock_.set_now_ms(kNoon + kHour - 1);
  EXPECT_EQ(cache_.current(path_), first);
  EXPECT_EQ(first->blocklist, std::vector<std::string>{"a.example"});
}

TEST_F(SharedPayloads, AChangedFileGivesTheNewAnswerAtOnce) {
  save(doc({block("a", 0, kNoon + kHour)}));
  EXPECT_EQ(blocked(), std::vector<std::string>{"a.example"});
  save(doc({block("b", 0, kNoon + kHour)}));
  EXPECT_EQ(blocked(), (std::vector<std::string>{"b.example", "more.example"}));
  std::filesystem::remove(path_);
  EXPECT_TRUE(blocked().empty());
  save(doc({block("a", 0, kNoon + kHour)}));
  EXPECT_EQ(blocked(), std::vector<std::string>{"a.example"});
}

TEST_F(SharedPayloads, ReadersOfTwoFilesKeepEachTheirOwnAnswer) {
  save(doc({block("a", 0, kNoon + kHour)}));
  const auto other = dir_ / "older-data.json";
  write_file(other, doc({block("b", 0, kNoon + kHour)}).dump());
  const auto first = cache_.current(path_);
  const auto second = cache_.current(other);
  EXPECT_EQ(first->blocklist, std::vector<std::string>{"a.example"});
  EXPECT_EQ(second->blocklist, (std::vector<std::string>{"b.example", "more.example"}));
  EXPECT_EQ(cache_.current(path_), first);
  EXPECT_EQ(cache_.current(other), second);
}

// The file stays the same throughout; only the clock moves.
TEST_F(SharedPayloads, TheClockPassingAnInstantGivesTheNewAnswerAtOnce) {
  const Json schedule = {{"blocklistId", "b"},
                         {"segments",
                          {{{"startHour", 13},
                            {"startMinute", 0},
                            {"endHour", 14},
                            {"endMinute", 0},
                            {"days", {0}}}}}};
  save(doc({block("a", kNoon - kHour, kNoon + kHour)}, {schedule}));
  struct Step {
    std::int64_t at;
    std::vector<std::string> blocked;
  };
  const std::vector<Step> steps = {
      {kNoon, {"a.example"}},
      {kNoon + kHour - 1, {"a.example"}},
      {kNoon + kHour, {"b.example", "more.example"}},  // the block ends, the schedule opens
      {kNoon + 2 * kHour - 1, {"b.example", "more.example"}},
      {kNoon + 2 * kHour, {}},     // the schedule closes
      {kNoon - 1, {"a.example"}},  // the clock set back
      {kNoon - kHour - 1, {}},     // before the block began
  };
  for (const auto& step : steps) {
    clock_.set_now_ms(step.at);
    EXPECT_EQ(blocked(), step.blocked) << step.at;
  }
}

TEST_F(SharedPayloads, APausedScheduleBlocksAgainWhenItsPauseEnds) {
  const Json schedule = {
      {"blocklistId", "a"},
      {"isPaused", true},
      {"pauseEndTime", kNoon + 5000},
      {"segments",
       {{{"startHour", 0}, {"startMinute", 0}, {"endHour", 0}, {"endMinute", 0}, {"days", {0}}}}}};
  save(doc(Json::array(), {schedule}));
  EXPECT_TRUE(blocked().empty());
  clock_.set_now_ms(kNoon + 5000);
  EXPECT_EQ(blocked(), std::vector<std::string>{"a.example"});
}

}  // namespace
}  // namespace zorv::native_host
