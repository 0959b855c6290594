// The shared reading of a 30,000-site data file as the loops ask it: the idle look at an old file,
// the look while a save is still young, and the first look after a save beside the evaluation.
#include "native_host/payload_cache.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/json.h"

namespace {

using zorv::json::Json;
namespace nh = zorv::native_host;

constexpr int kLists = 150;
constexpr int kDomains = 200;

// The system's clock moved by a fixed offset, so that the file's stamps look as old as wanted.
class ShiftedClock final : public nh::Clock {
 public:
  explicit ShiftedClock(std::chrono::system_clock::duration by) : by_(by) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::now() + by_;
  }
  std::optional<nh::LocalTime> to_local(std::uint64_t seconds) const override {
    return nh::system_clock().to_local(seconds);
  }

 private:
  std::chrono::system_clock::duration by_;
};

struct DataFile {
  std::filesystem::path path;
  std::string text;
};

const DataFile& data_file() {
  static const DataFile file = [] {
    Json doc = {{"blocklists", Json::array()},
                {"activeBlocks", Json::array()},
                {"schedules", Json::array()},
                {"settings", {{"onboardingComplete", true}}}};
    for (int l = 0; l < kLists; ++l) {
      Json sites = Json::array();
      for (int d = 0; d < kDomains; ++d)
        sites.push_back("site-" + std::to_string(l) + "-" + std::to_string(d) + ".example");
      doc["blocklists"].push_back({{"id", "list-" + std::to_string(l)},
                                   {"name", "List " + std::to_string(l)},
                                   {"websites", sites}});
      doc["activeBlocks"].push_back({{"id", "block-" + std::to_string(l)},
                                     {"blocklistId", "list-" + std::to_string(l)},
                                     {"startTime", 0},
                                     {"endTime", 99'999'999'999'999ULL}});
    }
    char tmpl[] = "/tmp/zorv-bench-cache-XXXXXX";
    DataFile out{std::filesystem::path(mkdtemp(tmpl)) / "zorv-block-data.json",
                 zorv::json::dump_pretty(doc)};
    std::ofstream(out.path, std::ios::binary) << out.text;
    return out;
  }();
  return file;
}

void look(benchmark::State& state, std::chrono::system_clock::duration clock_shift) {
  const auto& file = data_file();
  const ShiftedClock clock(clock_shift);
  nh::PayloadCache cache(clock);
  const auto first = cache.current(file.path);
  for (auto _ : state) benchmark::DoNotOptimize(cache.current(file.path));
  state.counters["domains"] = static_cast<double>(first->blocklist.size());
  state.counters["file_bytes"] = static_cast<double>(file.text.size());
}

// The stamps an hour old: a stat per look.
void BM_LookAtOldFile(benchmark::State& state) {
  look(state, std::chrono::hours(1));
}
BENCHMARK(BM_LookAtOldFile)->Unit(benchmark::kMicrosecond);

// The stamps in the clock's future, so young throughout: the bytes are compared on each look.
void BM_LookAtYoungFile(benchmark::State& state) {
  look(state, -std::chrono::hours(1));
}
BENCHMARK(BM_LookAtYoungFile)->Unit(benchmark::kMicrosecond);

// What the first look after a save costs beside the evaluation alone: the young file's bytes
// read once more.
void BM_FirstLookAfterASave(benchmark::State& state) {
  const auto& file = data_file();
  const ShiftedClock clock(-std::chrono::hours(1));
  for (auto _ : state) {
    nh::PayloadCache cache(clock);
    benchmark::DoNotOptimize(cache.current(file.path));
  }
}
BENCHMARK(BM_FirstLookAfterASave)->Unit(benchmark::kMillisecond);

void BM_EvaluationAlone(benchmark::State& state) {
  const auto& file = data_file();
  const ShiftedClock clock(-std::chrono::hours(1));
  for (auto _ : state) benchmark::DoNotOptimize(nh::derive_timed_payload(file.path, clock));
}
BENCHMARK(BM_EvaluationAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
