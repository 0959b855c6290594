// One tab-loop pass over 2 browsers x 40 windows x 50 tabs against 1,000 lists x 200 domains:
// the evaluation of the data file, the decisions alone (parse, decide, build), and the whole
// pass with the fake osascript as a real child.
#include "web_automation/tab_loop.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native_host/block_evaluator.h"
#include "platform/paths.h"
#include "support/json.h"

namespace {

namespace fs = std::filesystem;
namespace wa = zorv::web_automation;
using zorv::json::Json;

constexpr int kLists = 1000;
constexpr int kDomains = 200;
constexpr int kWindows = 40;
constexpr int kTabs = 50;
const std::string kPage =
    "file:///Applications/Zorv%20Block.app/Contents/Resources/blocked/blocked.html";

struct Setup {
  fs::path dir;
  fs::path data;
  std::string browsers;  // fake-browsers.json
  std::string listing;   // one browser's listing output
};

// Every 10th tab shows a subdomain of a blocked site; the rest are ordinary sites.
std::string tab_url(int w, int t) {
  if ((w * kTabs + t) % 10 == 0)
    return "https://www.site-" + std::to_string((w * 7 + t) % kLists) + "-" +
           std::to_string(t % kDomains) + ".example/article/" + std::to_string(t) +
           "?ref=feed&x=" + std::to_string(w);
  return "https://news-" + std::to_string(w) + ".other.org/read/" + std::to_string(t) +
         "?q=a+b&c=d";
}

const Setup& setup() {
  static const Setup s = [] {
    Setup out;
    char tmpl[] = "/tmp/zorv-bench-tabs-XXXXXX";
    out.dir = mkdtemp(tmpl);
    Json doc = {{"blocklists", Json::array()},
                {"activeBlocks", Json::array()},
                {"schedules", Json::array()},
                {"settings", {{"eulaAcceptedRevision", 1}}}};
    for (int l = 0; l < kLists; ++l) {
      Json sites = Json::array();
      for (int d = 0; d < kDomains; ++d)
        sites.push_back("site-" + std::to_string(l) + "-" + std::to_string(d) + ".example");
      doc["blocklists"].push_back({{"id", fmt::format("list-{}", l)},
                                   {"name", fmt::format("List {}", l)},
                                   {"websites", sites},
                                   {"emoji", "🌿"},
                                   {"color", "#22aa66"}});
      doc["activeBlocks"].push_back(
          {{"id", fmt::format("b{}", l)},
           {"blocklistId", fmt::format("list-{}", l)},
           {"startTime", 0},
           {"endTime", 99'999'999'999'999ULL - static_cast<unsigned>(l)}});
    }
    out.data = out.dir / "zorv-block-data.json";
    std::ofstream(out.data, std::ios::binary) << zorv::json::dump_pretty(doc);

    Json windows = Json::array();
    for (int w = 0; w < kWindows; ++w) {
      Json tabs = Json::array();
      for (int t = 0; t < kTabs; ++t) {
        tabs.push_back(tab_url(w, t));
        out.listing +=
            std::to_string(w + 1) + "\t" + std::to_string(t + 1) + "\t" + tab_url(w, t) + "\n";
      }
      windows.push_back(tabs);
    }
    out.listing += "\n";
    Json browsers = {{"Google Chrome", {{"running", true}, {"windows", windows}}},
                     {"Brave Browser", {{"running", true}, {"windows", windows}}}};
    out.browsers = browsers.dump();
    return out;
  }();
  return s;
}

void BM_Evaluate(benchmark::State& state) {
  const auto& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(zorv::native_host::derive_payload(s.data));
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond);

// What a pass adds to the evaluation: the host look-ups, parsing both listings, deciding every
// row and building the action scripts.
void BM_ParseDecideBuild(benchmark::State& state) {
  const auto& s = setup();
  const auto payload =
      std::make_shared<const zorv::native_host::Payload>(zorv::native_host::derive_payload(s.data));
  size_t actions = 0;
  for (auto _ : state) {
    const wa::BlockedSet blocked(payload, kPage);
    actions = 0;
    for (auto browser : {wa::SupportedBrowser::Chrome, wa::SupportedBrowser::Brave}) {
      std::vector<wa::TabAction> planned;
      for (const auto& row : wa::parse_tab_listing(s.listing))
        if (auto a = wa::decide_tab_action(row, blocked)) planned.push_back(std::move(*a));
      actions += planned.size();
      benchmark::DoNotOptimize(wa::build_action_scripts(browser, planned));
    }
  }
  state.counters["actions"] = static_cast<double>(actions);
  state.counters["domains"] = static_cast<double>(payload->blocklist.size());
}
BENCHMARK(BM_ParseDecideBuild)->Unit(benchmark::kMillisecond);

void BM_WholePassWithFake(benchmark::State& state) {
  const auto& s = setup();
  const fs::path root = s.dir / "root";
  fs::create_directories(root / "usr/bin");
  fs::copy_file(ZORV_FAKE_TOOL, root / "usr/bin/osascript", fs::copy_options::overwrite_existing);
  zorv::platform::SystemPaths::set_root_for_tests(root);
  wa::TickParts parts;
  parts.data_path = [&] { return std::optional(s.data); };
  parts.running = [] {
    return std::vector<wa::SupportedBrowser>{wa::SupportedBrowser::Chrome,
                                             wa::SupportedBrowser::Brave};
  };
  wa::WebAutomationHandle handle;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(root / "usr/bin/fake-browsers.json", std::ios::binary | std::ios::trunc)
        << s.browsers;
    fs::remove(root / "usr/bin/fake-osascript.log");
    wa::PassMemory memory;
    state.ResumeTiming();
    wa::tick(parts, handle, kPage, memory);
  }
  zorv::platform::SystemPaths::set_root_for_tests("/");
}
BENCHMARK(BM_WholePassWithFake)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
