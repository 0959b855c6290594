// The app watcher: one pass over 500 real processes (copies of /bin/sleep) against 200 blocked
// names that match none of them, and the watcher thread's CPU time over a minute with an empty
// blocked set and with 20 names (ZORV_BENCH_WATCH_SECONDS shortens the minute).
#include "app_watcher/app_watcher.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_blocking.h"
#include "platform/process_table.h"
#include "platform/shell/headless/headless.h"
#include "platform/shell/shell.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zorv;

std::unique_ptr<platform::shell::App> make_app() {
  return std::make_unique<platform::shell::App>(
      std::make_unique<platform::shell::HeadlessBackend>(), platform::shell::AppConfig{});
}

std::vector<std::string> blocked_names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("ZorvBenchBlocked" + std::to_string(i));
  return names;
}

// 500 sleeping children under a name no blocked name matches; ended when the object goes.
class Children {
 public:
  explicit Children(int count) {
    folder_ = fs::temp_directory_path() / ("zorv-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    const fs::path exe = folder_ / "zbench-sleep";
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    std::string path = exe.string(), arg = "600";
    char* argv[] = {path.data(), arg.data(), nullptr};
    for (int i = 0; i < count; ++i) {
      pid_t pid = -1;
      if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0)
        pids_.push_back(pid);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let them all exec
  }
  ~Children() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

 private:
  fs::path folder_;
  std::vector<pid_t> pids_;
};

void BM_PassOver500ProcessesWith200Names(benchmark::State& state) {
  Children children(500);
  auto app = make_app();
  auto blocked = std::make_shared<app_watcher::BlockedSet>();
  auto block_start = std::make_shared<app_watcher::BlockStartSet>();
  for (auto& name : blocked_names(200)) blocked->names.insert(name);
  app_watcher::Watcher watcher(*app, commands::app_blocking::warning_window(*app), blocked,
                               block_start);
  for (auto _ : state) watcher.pass();
  state.counters["processes"] =
      static_cast<double>(platform::process_table::current().snapshot().size());
}
BENCHMARK(BM_PassOver500ProcessesWith200Names)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// /proc, counting the whole-table reads: an idle watcher should make none.
class CountingTable final : public platform::process_table::ProcessTable {
 public:
  std::vector<platform::process_table::Process> snapshot() const override {
    ++reads;
    return real_.snapshot();
  }
  std::optional<platform::process_table::Process> find(pid_t pid) const override {
    return real_.find(pid);
  }
  Status send(pid_t pid, platform::process_table::Signal signal) override {
    return real_.send(pid, signal);
  }

  mutable std::atomic<int> reads{0};

 private:
  platform::process_table::ProcTable real_;
};

// Nothing else of this program runs meanwhile: the process's CPU time is the watcher's.
void BM_WatcherCpuOverAMinute(benchmark::State& state) {
  const char* override_seconds = std::getenv("ZORV_BENCH_WATCH_SECONDS");
  const int seconds = override_seconds ? std::atoi(override_seconds) : 60;
  const int names = static_cast<int>(state.range(0));
  auto app = make_app();
  CountingTable table;
  platform::process_table::set_current_for_tests(&table);
  for (auto _ : state) {
    app_watcher::Handle handle =
        app_watcher::start(*app, commands::app_blocking::warning_window(*app));
    handle.set_apps(blocked_names(names), {});
    const double before = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = process_cpu_seconds() - before;
    handle.stop();
    state.SetIterationTime(seconds);
    state.counters["cpu_ms"] = used * 1000;
    state.counters["core_pct"] = used / seconds * 100;
    state.counters["table_reads"] = table.reads.load();
    state.counters["processes"] = static_cast<double>(table.snapshot().size());
  }
  platform::process_table::set_current_for_tests(nullptr);
}
BENCHMARK(BM_WatcherCpuOverAMinute)
    ->Arg(0)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
