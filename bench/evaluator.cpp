// The block evaluator on a large data file, and the host message built from its result.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native_host/block_evaluator.h"
#include "native_host/frame.h"
#include "support/json.h"

namespace {

using zorv::json::Json;
namespace nh = zorv::native_host;

struct DataFile {
  std::filesystem::path path;
  std::size_t bytes = 0;
};

// `lists` block lists of `domains` websites each, `blocks` running blocks and `schedules`
// schedules of which every other one is open all week.
DataFile make_data_file(int lists, int domains, int blocks, int schedules) {
  Json doc = {{"blocklists", Json::array()},
              {"activeBlocks", Json::array()},
              {"schedules", Json::array()},
              {"settings", {{"onboardingComplete", true}}}};
  for (int l = 0; l < lists; ++l) {
    Json sites = Json::array();
    for (int d = 0; d < domains; ++d)
      sites.push_back("Site-" + std::to_string(l) + "-" + std::to_string(d) + ".example");
    doc["blocklists"].push_back({{"id", "list-" + std::to_string(l)},
                                 {"name", "List " + std::to_string(l)},
                                 {"mode", "blocklist"},
                                 {"websites", sites},
                                 {"apps", Json::array()},
                                 {"emoji", "🌿"},
                                 {"color", "#22aa66"},
                                 {"showItemDetails", true}});
  }
  for (int b = 0; b < blocks; ++b)
    doc["activeBlocks"].push_back({{"id", "block-" + std::to_string(b)},
                                   {"blocklistId", "list-" + std::to_string(b * 2 % lists)},
                                   {"startTime", 0},
                                   {"endTime", 99'999'999'999'999ULL - static_cast<unsigned>(b)}});
  for (int s = 0; s < schedules; ++s) {
    bool open = s % 2 == 0;
    Json segment = {{"startHour", 0},
                    {"startMinute", 0},
                    {"endHour", 0},
                    {"endMinute", 0},
                    {"days", open ? Json{0, 1, 2, 3, 4, 5, 6} : Json::array()}};
    doc["schedules"].push_back({{"id", "schedule-" + std::to_string(s)},
                                {"blocklistId", "list-" + std::to_string((s * 2 + 1) % lists)},
                                {"segments", {segment}},
                                {"repeatType", "weekly"},
                                {"createdAt", 0}});
  }
  char tmpl[] = "/tmp/zorv-bench-XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  DataFile file{dir / "zorv-block-data.json"};
  std::string text = zorv::json::dump_pretty(doc);
  std::ofstream(file.path, std::ios::binary) << text;
  file.bytes = text.size();
  return file;
}

const DataFile& large_file() {
  static DataFile file = make_data_file(1000, 200, 500, 500);
  return file;
}

const DataFile& typical_file() {
  static DataFile file = make_data_file(12, 25, 2, 6);
  return file;
}

void report(benchmark::State& state, const DataFile& file) {
  nh::Payload p = nh::derive_payload(file.path);
  state.counters["file_bytes"] = static_cast<double>(file.bytes);
  state.counters["domains"] = static_cast<double>(p.blocklist.size());
  state.counters["blocks"] = static_cast<double>(p.blocks.size());
}

void BM_DerivePayloadLarge(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nh::derive_payload(large_file().path));
  report(state, large_file());
}
BENCHMARK(BM_DerivePayloadLarge)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DerivePayloadTypical(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nh::derive_payload(typical_file().path));
  report(state, typical_file());
}
BENCHMARK(BM_DerivePayloadTypical)->Unit(benchmark::kMicrosecond);

void BM_EncodeMessageLarge(benchmark::State& state) {
  nh::Payload payload = nh::derive_payload(large_file().path);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = nh::encode_message(payload);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeMessageLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const DataFile* file : {&large_file(), &typical_file()})
    std::filesystem::remove_all(file->path.parent_path());
  return 0;
}
