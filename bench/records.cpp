// Typed read and write of a data file of about 5 MB beside nlohmann's untyped parse and dump of
// the same bytes.
#include "models/records.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>

namespace {

using namespace zorv::models;

AppData generate() {
  AppData data;
  for (int l = 0; l < 280; ++l) {
    Blocklist list;
    list.id = fmt::format("lk{:x}q{}", 1700000000000LL + l * 7919, l);
    list.name = fmt::format("List {} \"focus\" caf\xC3\xA9", l);
    list.mode = l % 3 ? "blocklist" : "allowlist";
    for (int w = 0; w < 300; ++w)
      list.websites.push_back(fmt::format("www.site-{}-{}.example{}.com", l, w, w % 17));
    for (int a = 0; a < 8; ++a) list.apps.push_back(fmt::format("com.maker{}.App{}", a, l));
    if (l % 2) list.color = "#3b82f6";
    if (l % 4 == 0) list.emoji = "\xF0\x9F\x8E\xAF";
    if (l % 5 == 0) {
      list.overrideDifficulty =
          OverrideDifficulty{"random", static_cast<std::uint32_t>(l % 9), std::nullopt, {}};
      list.overrideDifficulty->extra["maxDifficulty"] = 4;
      list.overrideDifficulty->extra["typeBeforeMax"] = "gibberish";
    }
    list.extra["alwaysShowInSchedule"] = l % 2 == 0;
    list.extra["iosScreenTimeSelection"] = {{"tokens", {1.5, -2, "x\ny"}}, {"version", 2}};
    data.blocklists.push_back(std::move(list));
  }
  for (int b = 0; b < 2000; ++b) {
    ActiveBlock block{fmt::format("blk{}", b),
                      fmt::format("lk{}", b % 280),
                      1700000000000ULL + b,
                      1700003600000ULL + b,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      {}};
    if (b % 3 == 0) block.isPaused = false;
    if (b % 7 == 0) block.pauseEndTime = 1700000100000ULL;
    data.activeBlocks.push_back(std::move(block));
  }
  for (int s = 0; s < 1500; ++s) {
    Schedule schedule;
    schedule.id = fmt::format("0b5f{:04x}-7c1e-4c8a-9d2e-5a1b2c3d4e5f", s);
    schedule.blocklistId = fmt::format("lk{}", s % 280);
    for (std::uint32_t k = 0; k < 3; ++k)
      schedule.segments.push_back({8 + k, 0, 12 + k, 30, {0, 1, 2, 3, 4}});
    schedule.repeatType = "weekly";
    schedule.createdAt = 1690000000000ULL + static_cast<std::uint64_t>(s);
    data.schedules.push_back(std::move(schedule));
  }
  data.settings.onboardingComplete = true;
  data.settings.eulaAcceptedRevision = 1;
  data.settings.extra["blockingMethods"] = {{"safari", "extension"}, {"chrome", "automation"}};
  data.settings.extra["uiZoom"] = 1.1;
  return data;
}

const AppData& sample() {
  static const AppData data = generate();
  return data;
}

const std::string& sample_text() {
  static const std::string text = write_pretty(sample());
  return text;
}

void BM_TypedRead(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto data = read_app_data(text);
    if (!data.ok()) {
      state.SkipWithError(data.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_TypedWritePretty(benchmark::State& state) {
  const AppData& data = sample();
  for (auto _ : state) benchmark::DoNotOptimize(write_pretty(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample_text().size()));
}

void BM_TypedWriteCompact(benchmark::State& state) {
  const AppData& data = sample();
  std::size_t size = write_compact(data).size();
  for (auto _ : state) benchmark::DoNotOptimize(write_compact(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannDump(benchmark::State& state) {
  const nlohmann::json value = nlohmann::json::parse(sample_text());
  std::size_t size = value.dump(2).size();
  for (auto _ : state) benchmark::DoNotOptimize(value.dump(2));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_TypedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedWritePretty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedWriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
