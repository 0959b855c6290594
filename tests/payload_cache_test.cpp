#include "native_host/payload_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "fakes/fixed_clock.h"
#include "support/eventually.h"
#include "support/fs.h"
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
constexpr std::int64_t kMsNs = 1'000'000;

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
  ~SharedPayloads() override { files::set_read_interrupt_for_tests(nullptr); }

  void save(const Json& d) { write_file(path_, d.dump()); }
  std::vector<std::string> blocked() { return cache_.current(path_)->blocklist; }
  // Counts whole-file reads from here on, failing those `fail` answers an errno for.
  void count_reads(std::function<int(int read)> fail = nullptr) {
    reads_ = 0;
    files::set_read_interrupt_for_tests([this, fail](const std::filesystem::path&) {
      const int read = ++reads_;
      return fail ? fail(read) : 0;
    });
  }

  TempDir dir_;
  std::filesystem::path path_ = dir_ / "zorv-block-data.json";
  FixedClock clock_{std::chrono::system_clock::time_point(std::chrono::milliseconds(kNoon))};
  std::vector<std::string> warnings_;
  PayloadCache::Warn warn_ = [this](std::string_view message) { warnings_.emplace_back(message); };
  PayloadCache cache_{clock_, nullptr, warn_};
  std::atomic<int> reads_ = 0;
};

const std::vector<std::string> kA = {"a.example"};
const std::vector<std::string> kB = {"b.example", "more.example"};

TEST_F(SharedPayloads, OneEvaluationWhileNothingChanges) {
  save(doc({block("a", kNoon - kHour, kNoon + kHour)}));
  const auto first = cache_.current(path_);
  clock_.set_now_ms(kNoon + kHour - 1);
  EXPECT_EQ(cache_.current(path_), first);
  EXPECT_EQ(first->blocklist, std::vector<std::string>{"a.example"});
}

TEST_F(SharedPayloads, AChangedFileGivesTheNewAnswerAtOnce) {
  save(doc({block("a", 0, kNoon + kHour)}));
  EXPECT_EQ(blocked(), kA);
  save(doc({block("b", 0, kNoon + kHour)}));
  EXPECT_EQ(blocked(), kB);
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

// As the host saw it with its descriptors used up for a moment: the file stays the same throughout.
TEST_F(SharedPayloads, AReadThatFailsOnceIsNotKept) {
  save(doc({block("a", 0, kNoon + kHour)}));
  PayloadCache cache{clock_, nullptr, warn_};
  count_reads([](int read) { return read == 1 ? EMFILE : 0; });
  EXPECT_TRUE(cache.current(path_)->blocklist.empty());
  // The file is unchanged: the next reader reads it again and gets its list.
  EXPECT_EQ(cache.current(path_)->blocklist, kA);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find(path_.string()), std::string::npos) << warnings_[0];
}

TEST_F(SharedPayloads, WhatCannotBeReadIsReportedAndTriedAgainButNothingThereIsKept) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* warning;  // none for the normal empty state
  };
  const std::vector<Case> cases = {
      {"missing", [](const auto&) {}, nullptr},
      {"folder", [](const auto& p) { std::filesystem::create_directory(p); }, "Is a directory"},
      {"not json", [](const auto& p) { write_file(p, R"({"blocklists": [)"); }, "cannot parse"},
      {"failing disk",
       [this](const auto& p) {
         write_file(p, doc({block("a", 0, kNoon + kHour)}).dump());
         count_reads([](int) { return EIO; });
       },
       "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    warnings_.clear();
    TempDir dir;
    const auto path = dir / "zorv-block-data.json";
    c.make(path);
    PayloadCache cache{clock_, nullptr, warn_};
    const auto first = cache.current(path);
    EXPECT_TRUE(first->blocklist.empty());
    const auto second = cache.current(path);
    EXPECT_TRUE(second->blocklist.empty());
    // A lasting failure is read again by every reader but reported once.
    EXPECT_EQ(first == second, c.warning == nullptr);
    if (c.warning) {
      ASSERT_EQ(warnings_.size(), 1u);
      EXPECT_NE(warnings_[0].find(c.warning), std::string::npos) << warnings_[0];
    } else {
      EXPECT_TRUE(warnings_.empty());
    }
    files::set_read_interrupt_for_tests(nullptr);
  }
}

// A file system that stamps every save alike, as one with a coarse tick does for quick saves.
class CoarseStamps : public SharedPayloads {
 protected:
  std::optional<PayloadCache::FileIdentity> stat(const std::filesystem::path& path) const {
    auto identity = PayloadCache::lstat_identity(path);
    if (identity) identity->mtime_ns = identity->ctime_ns = stamp_ms_ * kMsNs;
    return identity;
  }

  std::int64_t stamp_ms_ = kNoon;
  PayloadCache coarse_{clock_, [this](const auto& path) { return stat(path); }, warn_};
};

TEST_F(CoarseStamps, SavesOfEqualSizeWithTheSameStampsGiveEachItsAnswer) {
  save(doc({block("a", 0, kNoon + kHour)}));
  const auto identity = stat(path_);
  for (const char* list : {"a", "b", "a"}) {
    save(doc({block(list, 0, kNoon + kHour)}));
    ASSERT_EQ(stat(path_), identity);  // rewritten in place: nothing stat tells has moved
    EXPECT_EQ(coarse_.current(path_)->blocklist, *list == 'a' ? kA : kB) << list;
  }
}

// The 30,000-site list's idle cost: once its stamps are clearly older than a look, the file is
// only stat'ed.
TEST_F(CoarseStamps, TheBytesAreComparedOnlyWhileTheStampsAreYoung) {
  save(doc({block("a", 0, kNoon + kHour)}));
  const auto first = coarse_.current(path_);
  struct Step {
    std::int64_t at;
    int reads;
  };
  const std::vector<Step> steps = {
      {kNoon, 1},         // as young as the answer: compared
      {kNoon + 1000, 1},  // within the file system's tick
      {kNoon + 3000, 1},  // old now: compared once more, then trusted
      {kNoon + 3000, 0}, {kNoon + kHour - 1, 0},
  };
  for (const auto& step : steps) {
    clock_.set_now_ms(step.at);
    count_reads();
    EXPECT_EQ(coarse_.current(path_), first) << step.at;
    EXPECT_EQ(reads_, step.reads) << step.at;
  }

  // An old file is evaluated from one read.
  stamp_ms_ = kNoon - kHour;
  count_reads();
  EXPECT_EQ(coarse_.current(path_)->blocklist, kA);
  EXPECT_EQ(reads_, 1);
}

TEST_F(SharedPayloads, AReaderOfAFreshAnswerIsNotHeldByAnotherFilesEvaluation) {
  const auto other = dir_ / "older-data.json";
  write_file(other, doc({block("b", 0, kNoon + kHour)}).dump());
  const auto fresh = cache_.current(other);
  save(doc({block("a", 0, kNoon + kHour)}));

  std::mutex m;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  files::set_read_interrupt_for_tests([&](const std::filesystem::path& path) {
    if (path != path_) return 0;
    std::unique_lock lock(m);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return 0;
  });
  std::thread evaluation([&] { EXPECT_EQ(cache_.current(path_)->blocklist, kA); });
  {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return held; });
  }
  std::atomic<bool> answered = false;
  std::thread reader([&] {
    EXPECT_EQ(cache_.current(other), fresh);
    answered = true;
  });
  EXPECT_TRUE(testing::eventually([&] { return answered.load(); }));
  {
    std::lock_guard lock(m);
    released = true;
    changed.notify_all();
  }
  reader.join();
  evaluation.join();
}

}  // namespace
}  // namespace zorv::native_host
