// The enforcer's costs: one tick over a crowded process table and 50 large Chromium profiles, a
// real /proc snapshot beside 300 extra children, and the loop's CPU time over a minute idle.
#include "enforcer/enforcer.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/data.h"
#include "platform/paths.h"
#include "platform/process_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace process_table = zorv::platform::process_table;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// About 1 MB of other extensions; ours is not among them.
std::string preferences() {
  std::string settings;
  for (int e = 0; e < 600; ++e)
    settings += fmt::format(
        R"({}"{:a>32}":{{"state":1,"path":"/ext/{}","manifest":{{"description":"{}"}}}})",
        e ? "," : "", e, e, std::string(1600, 'd'));
  return R"({"extensions":{"settings":{)" + settings + "}}}";
}

class Table final : public process_table::ProcessTable {
 public:
  explicit Table(int count) {
    for (int i = 0; i < count; ++i)
      processes_.push_back(
          {1000 + i, i == 0 ? "Google Chrome" : fmt::format("worker {}", i), ::getuid()});
  }
  std::vector<process_table::Process> snapshot() const override { return processes_; }
  std::optional<process_table::Process> find(pid_t) const override { return std::nullopt; }
  zorv::Status send(pid_t, process_table::Signal) override { return zorv::ok_status(); }

 private:
  std::vector<process_table::Process> processes_;
};

struct Home {
  fs::path base, data;
  explicit Home(const std::string& settings) {
    std::string tmpl = (fs::temp_directory_path() / "zorv-bench-XXXXXX").string();
    base = mkdtemp(tmpl.data());
    const fs::path home = base / "home", root = base / "root";
    ::setenv("HOME", home.c_str(), 1);
    zorv::platform::SystemPaths::set_root_for_tests(root);
    process_table::set_scope_for_tests(root);
    fs::create_directories(root / "Applications/Google Chrome.app");
    data = home / "Library/Application Support/com.rarazivid/zorv-block-data.json";
    write(data, settings);
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
};

const std::string kBlocking =
    R"({"blocklists":[{"id":"w","websites":["a.example"]}],)"
    R"("activeBlocks":[{"blocklistId":"w","endTime":99999999999999}],)"
    R"("settings":{"eulaAcceptedRevision":1,"enforcementEnabled":true,"blockingMethods":{"chrome":"extension"}}})";

zorv::enforcer::Seams seams(const fs::path& data, process_table::ProcessTable* table) {
  zorv::enforcer::Seams s;
  s.now = [] { return std::chrono::steady_clock::now(); };
  s.processes = table;
  s.data_path = [data] { return data; };
  s.scan = [](const std::set<zorv::enforcer::BrowserKey>& running) {
    return zorv::profile_scan::scan_filter(running, zorv::commands::data::HomeAppDataDir());
  };
  s.automation_denied = [](auto, auto) { return false; };
  s.emit = [](std::string_view, const nlohmann::ordered_json&) {};
  s.reveal = [] {};
  return s;
}

void BM_TickChromeNonCompliant(benchmark::State& state) {
  Home home(kBlocking);
  const fs::path chrome = home.base / "home/Library/Application Support/Google/Chrome";
  std::string cache;
  const std::string prefs = preferences();
  for (int p = 0; p < 50; ++p) {
    const std::string name = p ? fmt::format("Profile {}", p) : "Default";
    cache += fmt::format(R"({}"{}":{{"name":"Person {}"}})", p ? "," : "", name, p);
    write(chrome / name / "Preferences", prefs);
  }
  write(chrome / "Local State", R"({"profile":{"info_cache":{)" + cache + "}}}");
  Table table(static_cast<int>(state.range(0)));
  zorv::enforcer::EnforcerState enforcer;
  enforcer.seams = seams(home.data, &table);
  enforcer.enabled = true;
  for (auto _ : state) {
    enforcer.timers.clear();  // each tick starts a countdown
    zorv::enforcer::tick(enforcer);
  }
  state.counters["prefs_MB"] = static_cast<double>(prefs.size()) / 1e6;
}
BENCHMARK(BM_TickChromeNonCompliant)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ProcSnapshot(benchmark::State& state) {
  std::vector<pid_t> children;
  std::string sleep = "/bin/sleep", secs = "600";
  char* argv[] = {sleep.data(), secs.data(), nullptr};
  for (int i = 0; i < state.range(0); ++i) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, sleep.c_str(), nullptr, nullptr, argv, environ) == 0)
      children.push_back(pid);
  }
  process_table::set_scope_for_tests(std::nullopt);
  process_table::ProcTable proc;
  std::size_t listed = 0;
  for (auto _ : state) listed = proc.snapshot().size();
  state.counters["processes"] = static_cast<double>(listed);
  for (pid_t pid : children) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_ProcSnapshot)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The loop's own cost: one iteration is a whole idle minute (ZORV_BENCH_LOOP_SECS shortens it).
void BM_LoopIdleMinute(benchmark::State& state) {
  Home home(
      R"({"blocklists":[],"activeBlocks":[],"settings":{"eulaAcceptedRevision":1,"enforcementEnabled":true}})");
  const char* env = std::getenv("ZORV_BENCH_LOOP_SECS");
  const auto span = std::chrono::seconds(env ? std::atoi(env) : 60);
  for (auto _ : state) {
    auto handle = zorv::enforcer::start(seams(home.data, nullptr));
    handle.set_enabled(state.range(0) != 0);
    const double before = cpu_ms();
    std::this_thread::sleep_for(span);
    const double used = cpu_ms() - before;
    handle.stop();
    state.counters["cpu_ms_per_min"] = used * 60.0 / static_cast<double>(span.count());
  }
}
BENCHMARK(BM_LoopIdleMinute)
    ->ArgName("enabled")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
