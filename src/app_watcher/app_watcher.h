// The app watcher: one thread that, once a second, matches the process table against the blocked
// application names. A blocked application running when its name arrives as newly added is
// announced in the warning view and quit only after the user's acknowledgement (30 seconds, then
// 10 more before SIGKILL); one met at any other time gets SIGTERM at once and SIGKILL 10 seconds
// later. Also the two process-wide values that link it to the warning window modes, and the
// user's "bring forward, then quit" round.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/process_table.h"

namespace zorv::platform::shell {
class App;
}

namespace zorv::app_watcher {

using platform::shell::App;
using MonoTime = std::chrono::steady_clock::time_point;

// Open warning layers; never below 0.
inline std::atomic<std::uint32_t> BLOCKING_WARNING_LAYERS{0};
// Lowers the layer count by one in a compare-and-swap loop, leaving 0 at 0; answers the count
// before.
std::uint32_t lower_warning_layers();
// Set by the acknowledgement; the watcher takes it on its next pass.
inline std::atomic<bool> USER_ACK_PENDING{false};

inline constexpr std::string_view kWarningShowEvent = "app-blocking://warning-show";
inline constexpr std::string_view kWarningHideEvent = "app-blocking://warning-hide";
inline constexpr std::chrono::seconds kAckGrace{30};
inline constexpr std::chrono::seconds kKillGrace{10};
inline constexpr std::chrono::seconds kPassInterval{1};

// The stop flag, with the condition variable that a stop wakes so the sleep between passes ends.
class StopFlag {
 public:
  bool is_set() const { return flag_.load(); }
  void set();
  // Waits `duration` of real time unless the flag is set first; answers whether it is set.
  bool wait_for(std::chrono::milliseconds duration);

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
};

// The watcher's time: the monotonic clock its deadlines live on, and the pause between passes.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual MonoTime now() = 0;
  // Returns after `duration`, or sooner once `stop` is set.
  virtual void sleep(std::chrono::milliseconds duration, StopFlag& stop) = 0;
};
// The steady clock unless a test installed another.
Clock& clock();
// Test programs only; nullptr restores the steady clock. It must outlive the watchers.
void set_clock_for_tests(Clock* clock);

// Unique by exact bytes; iteration order is not defined.
struct BlockedSet {
  std::shared_mutex mutex;
  std::unordered_set<std::string> names;
};
struct BlockStartSet {
  std::mutex mutex;
  std::unordered_set<std::string> names;
};

// Brings another application's windows forward.
using ActivateProcess = std::function<void(std::uint32_t pid)>;

// What a warning asks of the window, and of the warned application: the window commands' own
// steps, which the watcher's starter hands it.
struct WarningWindow {
  // The first warning opens: the window asks for attention and takes the warning mode.
  std::function<void()> enter;
  // The last one closes: the window leaves the warning mode and stops asking for attention.
  std::function<void()> leave;
  // Every warning: the window comes forward without taking the focus.
  std::function<void()> show;
  ActivateProcess activate_process;
};

enum class QuitPhase { AwaitingAck, PreQuit, PostQuit };

struct TrackedProcess {
  pid_t pid = 0;
  QuitPhase phase = QuitPhase::AwaitingAck;
  // Due time of the polite quit (PreQuit) or of SIGKILL (PostQuit).
  std::optional<MonoTime> deadline;
  // The blocked name that matched, as the blocked set spells it.
  std::string name;
  bool warned = false;
  // With the pid, which process the record is about: a later process given the same pid is
  // another one.
  std::uint64_t start_time = 0;
};

enum class WarningHideReason { Resolved, ForceKilled };
// "resolved", "force_killed".
std::string_view to_string(WarningHideReason reason);

struct WarningShow {
  std::uint32_t pid = 0;
  std::string name;
};
struct WarningHide {
  std::uint32_t pid = 0;
  std::string name;
  WarningHideReason reason = WarningHideReason::Resolved;
};
nlohmann::ordered_json to_json(const WarningShow& show);
nlohmann::ordered_json to_json(const WarningHide& hide);

// System and own names that are never blocked (ASCII case folded, whole name).
bool is_protected(std::string_view name);
// Whether `entry` of the blocked set names a process called `process_name`: same byte length and
// equal ignoring ASCII case, either the whole name or its stem before a lower-case ".exe".
bool names_process(std::string_view entry, std::string_view process_name);

// The owner's view of one running watcher. Dropping it stops the watcher.
class Handle {
 public:
  Handle(std::shared_ptr<BlockedSet> blocked, std::shared_ptr<BlockStartSet> block_start,
         std::shared_ptr<StopFlag> stop, std::thread thread);
  Handle(Handle&&) noexcept = default;
  Handle& operator=(Handle&&) = delete;
  ~Handle();

  // `apps` becomes the whole blocked set; `newly_added` joins the names not yet taken by a pass.
  // Protected names are dropped from both.
  void set_apps(std::vector<std::string> apps, std::vector<std::string> newly_added);
  // Sorted by bytes.
  std::vector<std::string> current_apps() const;
  // Sets the stop flag and waits for the thread, which hides its open warnings on its way out.
  // Never call it where the main thread waits for it: a pass may wait for the main thread.
  void stop();

 private:
  struct ThreadSlot {
    std::mutex mutex;
    std::optional<std::thread> thread;
  };
  std::shared_ptr<BlockedSet> blocked_;
  std::shared_ptr<BlockStartSet> block_start_;
  std::shared_ptr<StopFlag> stop_;
  std::unique_ptr<ThreadSlot> thread_;
};

Handle start(App& app, WarningWindow window);

// One watcher's passes and the records only its thread owns; tests drive it pass by pass.
class Watcher {
 public:
  Watcher(App& app, WarningWindow window, std::shared_ptr<BlockedSet> blocked,
          std::shared_ptr<BlockStartSet> block_start);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  void pass();
  // The way out: every open warning released with "resolved", nothing signalled.
  void release_all();
  const std::map<pid_t, TrackedProcess>& tracked() const { return tracked_; }

 private:
  void drop(std::map<pid_t, TrackedProcess>::iterator it, bool log_gone);
  void publish_warned();

  App& app_;
  WarningWindow window_;
  std::shared_ptr<BlockedSet> blocked_;
  std::shared_ptr<BlockStartSet> block_start_;
  std::map<pid_t, TrackedProcess> tracked_;
  bool warned_changed_ = false;
};

// The thread body: a pass, then a second of sleep, until the stop flag is seen.
void run(App& app, WarningWindow window, std::shared_ptr<BlockedSet> blocked,
         std::shared_ptr<BlockStartSet> block_start, std::shared_ptr<StopFlag> stop);

void request_graceful_quit(std::uint32_t pid, std::string_view name,
                           const platform::process_table::Process& process,
                           const ActivateProcess& activate);
void emit_warning_hide(App& app, const WarningWindow& window, std::uint32_t pid,
                       const std::string& name, WarningHideReason reason);

// The warned records of the running watcher, pid to matched name; empty without a watcher.
std::map<pid_t, std::string> warned_processes();

// Brings the given warned blocked applications forward, 200 ms apart, then asks those that still
// run under their blocked name to quit. Other pids are skipped: a page must not be able to quit
// an arbitrary process.
void user_request_activate_then_polite_quit_round(std::vector<std::uint32_t> pids,
                                                  const ActivateProcess& activate);

}  // namespace zorv::app_watcher
