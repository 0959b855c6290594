#include "app_watcher/app_watcher.h"

#include <fmt/ranges.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>

#include "platform/app_control.h"
#include "platform/shell/shell.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::app_watcher {
namespace {

namespace pt = platform::process_table;
constexpr std::string_view kLogTarget = "zorv_block_lib::app_watcher";
constexpr std::chrono::milliseconds kBatchSpacing{200};

class SteadyClock final : public Clock {
 public:
  MonoTime now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration, StopFlag& stop) override {
    stop.wait_for(duration);
  }
};

std::atomic<Clock*> installed_clock{nullptr};

// What the running watcher has warned about, for the batch pass. Its own lock: the batch pass
// runs on the main thread and must never wait for the watcher or the commands' state.
std::mutex g_warned_mutex;
std::map<pid_t, std::string> g_warned;  // guarded by g_warned_mutex

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Same length assumed.
bool ascii_iequal(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string_view stem_of(std::string_view name) {
  return name.size() >= 4 && name.ends_with(".exe") ? name.substr(0, name.size() - 4) : name;
}

bool entry_names(std::string_view entry, std::string_view name, std::string_view stem) {
  return (entry.size() == name.size() && ascii_iequal(entry, name)) ||
         (entry.size() == stem.size() && ascii_iequal(entry, stem));
}

bool send(pid_t pid, pt::Signal signal) {
  return pt::current().send(pid, signal).ok();
}

void emit(App& app, std::string_view event, const nlohmann::ordered_json& payload) {
  app.emit(event, platform::shell::Json(payload));
}

}  // namespace

std::uint32_t lower_warning_layers() {
  std::uint32_t before = BLOCKING_WARNING_LAYERS.load();
  while (before != 0 && !BLOCKING_WARNING_LAYERS.compare_exchange_weak(before, before - 1)) {
  }
  return before;
}

// --- time and stop ------------------------------------------------------------------------------

void StopFlag::set() {
  {
    std::lock_guard lock(mutex_);
    flag_.store(true);
  }
  cv_.notify_all();
}

bool StopFlag::wait_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, duration, [this] { return flag_.load(); });
}

Clock& clock() {
  static SteadyClock steady;
  Clock* c = installed_clock.load();
  return c ? *c : steady;
}

void set_clock_for_tests(Clock* c) {
  installed_clock.store(c);
}

// --- names --------------------------------------------------------------------------------------

std::string_view to_string(WarningHideReason reason) {
  return reason == WarningHideReason::ForceKilled ? "force_killed" : "resolved";
}

nlohmann::ordered_json to_json(const WarningShow& show) {
  nlohmann::ordered_json out;
  out["pid"] = show.pid;
  out["name"] = show.name;
  return out;
}

nlohmann::ordered_json to_json(const WarningHide& hide) {
  nlohmann::ordered_json out;
  out["pid"] = hide.pid;
  out["name"] = hide.name;
  out["reason"] = to_string(hide.reason);
  return out;
}

bool is_protected(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kProtected = {
      "finder",      "dwm.exe",      "rarazivid",    "zorv block",   "zorv-block",   "loginwindow",
      "svchost.exe", "explorer.exe", "windowserver", "winlogon.exe", "system events"};
  for (std::string_view p : kProtected)
    if (p.size() == name.size() && ascii_iequal(name, p)) return true;
  return false;
}

bool names_process(std::string_view entry, std::string_view process_name) {
  return entry_names(entry, process_name, stem_of(process_name));
}

// --- the handle ---------------------------------------------------------------------------------

Handle::Handle(std::shared_ptr<BlockedSet> blocked, std::shared_ptr<BlockStartSet> block_start,
               std::shared_ptr<StopFlag> stop, std::thread thread)
    : blocked_(std::move(blocked)),
      block_start_(std::move(block_start)),
      stop_(std::move(stop)),
      thread_(std::make_unique<ThreadSlot>()) {
  thread_->thread = std::move(thread);
}

Handle::~Handle() {
  if (thread_) stop();
}

void Handle::set_apps(std::vector<std::string> apps, std::vector<std::string> newly_added) {
  log::info(kLogTarget, "app_watcher::set_apps called: {} blocked, {} newly added", apps.size(),
            newly_added.size());
  // The blocked set's write lock is kept while the block-start set fills, so a pass (which locks
  // them in the same order) sees both changes or neither: a newly blocked name must never be met
  // without its block-start mark, or its running application would be quit unwarned.
  std::unique_lock write(blocked_->mutex);
  blocked_->names.clear();
  for (auto& name : apps)
    if (!is_protected(name)) blocked_->names.insert(std::move(name));
  if (newly_added.empty()) return;
  std::lock_guard fill(block_start_->mutex);
  for (auto& name : newly_added)
    if (!is_protected(name)) block_start_->names.insert(std::move(name));
}

std::vector<std::string> Handle::current_apps() const {
  std::vector<std::string> out;
  {
    std::shared_lock read(blocked_->mutex);
    out.assign(blocked_->names.begin(), blocked_->names.end());
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

void Handle::stop() {
  if (!thread_) return;
  stop_->set();
  std::optional<std::thread> thread;
  {
    std::lock_guard lock(thread_->mutex);
    thread.swap(thread_->thread);
  }
  if (thread && thread->joinable()) thread->join();
}

Handle start(App& app, WarningWindow window) {
  auto blocked = std::make_shared<BlockedSet>();
  auto block_start = std::make_shared<BlockStartSet>();
  auto stop = std::make_shared<StopFlag>();
  std::thread thread([&app, window = std::move(window), blocked, block_start, stop] {
    run(app, window, blocked, block_start, stop);
  });
  return Handle(std::move(blocked), std::move(block_start), std::move(stop), std::move(thread));
}

// --- the passes ---------------------------------------------------------------------------------

Watcher::Watcher(App& app, WarningWindow window, std::shared_ptr<BlockedSet> blocked,
                 std::shared_ptr<BlockStartSet> block_start)
    : app_(app),
      window_(std::move(window)),
      blocked_(std::move(blocked)),
      block_start_(std::move(block_start)) {}

Watcher::~Watcher() {
  std::lock_guard lock(g_warned_mutex);
  g_warned.clear();
}

void Watcher::publish_warned() {
  if (!warned_changed_) return;
  warned_changed_ = false;
  std::map<pid_t, std::string> warned;
  for (const auto& [pid, record] : tracked_)
    if (record.warned) warned.emplace(pid, record.name);
  std::lock_guard lock(g_warned_mutex);
  g_warned = std::move(warned);
}

void Watcher::drop(std::map<pid_t, TrackedProcess>::iterator it, bool log_gone) {
  TrackedProcess record = std::move(it->second);
  tracked_.erase(it);
  if (log_gone)
    log::info(kLogTarget, "app_watcher: pid={} name='{}' is gone", record.pid,
              text::debug_escape(record.name));
  if (record.warned) {
    warned_changed_ = true;
    emit_warning_hide(app_, window_, static_cast<std::uint32_t>(record.pid), record.name,
                      WarningHideReason::Resolved);
  }
}

void Watcher::release_all() {
  while (!tracked_.empty()) drop(tracked_.begin(), false);
  publish_warned();
}

void Watcher::pass() {
  std::vector<std::string> snapshot;
  std::unordered_set<std::string> starting;
  {
    // Blocked set first, then the block-start set: the order set_apps takes them in.
    std::shared_lock read(blocked_->mutex);
    snapshot.assign(blocked_->names.begin(), blocked_->names.end());
    std::lock_guard take(block_start_->mutex);
    starting.swap(block_start_->names);
  }
  if (snapshot.empty()) {
    release_all();
    return;
  }

  const std::vector<pt::Process> table = pt::current().snapshot();
  const MonoTime now = clock().now();
  std::set<pid_t> seen;

  if (USER_ACK_PENDING.exchange(false)) {
    for (auto& [pid, record] : tracked_) {
      if (record.phase != QuitPhase::AwaitingAck) continue;
      log::info(kLogTarget, "app_watcher: user ack received for '{}'; entering PreQuit",
                text::debug_escape(record.name));
      record.phase = QuitPhase::PreQuit;
      record.deadline = now + kAckGrace;
    }
  }

  for (const pt::Process& process : table) {
    const std::string name = text::utf8_lossy(process.name);
    if (name.empty() || is_protected(name)) continue;
    const std::string_view stem = stem_of(name);
    const std::string* entry = nullptr;
    for (const auto& candidate : snapshot) {
      if (entry_names(candidate, name, stem)) {
        entry = &candidate;
        break;
      }
    }
    if (!entry) continue;
    const pid_t pid = process.pid;
    const auto upid = static_cast<std::uint32_t>(pid);
    seen.insert(pid);

    // The pid was given to a new process since the last pass: the record's process is gone.
    if (auto it = tracked_.find(pid);
        it != tracked_.end() && it->second.start_time != process.start_time)
      drop(it, true);
    if (auto it = tracked_.find(pid); it != tracked_.end()) {
      TrackedProcess& record = it->second;
      const bool due = record.deadline && now >= *record.deadline;
      if (record.phase == QuitPhase::PostQuit && due) {
        log::info(kLogTarget, "app_watcher: PostQuit grace elapsed for pid={} name='{}'; SIGKILL",
                  pid, text::debug_escape(record.name));
        if (!send(pid, pt::Signal::Kill)) {
          log::warn(kLogTarget, "app_watcher: SIGKILL failed for pid={} name='{}' — will retry",
                    pid, text::debug_escape(name));
          continue;
        }
        const bool warned = record.warned;
        const std::string record_name = record.name;
        tracked_.erase(it);
        if (warned) {
          warned_changed_ = true;
          emit_warning_hide(app_, window_, upid, record_name, WarningHideReason::ForceKilled);
        }
      } else if (record.phase == QuitPhase::PreQuit && due) {
        log::info(kLogTarget,
                  "app_watcher: PreQuit elapsed for pid={} name='{}'; sending polite quit", pid,
                  text::debug_escape(name));
        request_graceful_quit(upid, name, process, window_.activate_process);
        record.phase = QuitPhase::PostQuit;
        record.deadline = now + kKillGrace;
      }
      continue;
    }

    if (starting.contains(*entry)) {
      log::info(kLogTarget,
                "app_watcher: block-start sighting pid={} name='{}'; raising user-ack warning", pid,
                text::debug_escape(name));
      if (BLOCKING_WARNING_LAYERS.fetch_add(1) == 0) {
        // Posted ahead of the window steps, which the main thread then carries out after it.
        app_.post([app = &app_] {
          app->set_activation_policy(platform::shell::ActivationPolicy::Regular);
        });
        window_.enter();
      }
      window_.show();
      window_.activate_process(upid);
      emit(app_, kWarningShowEvent, to_json(WarningShow{upid, *entry}));
      tracked_.emplace(pid, TrackedProcess{pid, QuitPhase::AwaitingAck, std::nullopt, *entry, true,
                                           process.start_time});
      warned_changed_ = true;
      continue;
    }

    log::info(kLogTarget, "app_watcher: mid-block sighting pid={} name='{}'; SIGTERM (no warning)",
              pid, text::debug_escape(name));
    log::info(kLogTarget, "app_watcher: silent quit pid={} name='{}'", pid,
              text::debug_escape(name));
    // A process the signals miss is still tracked, and the kill comes again when its grace ends.
    if (!send(pid, pt::Signal::Term)) (void)send(pid, pt::Signal::Kill);
    tracked_.emplace(pid, TrackedProcess{pid, QuitPhase::PostQuit, now + kKillGrace, *entry, false,
                                         process.start_time});
  }

  for (auto it = tracked_.begin(); it != tracked_.end();) {
    auto next = std::next(it);
    if (!seen.contains(it->first)) drop(it, true);
    it = next;
  }
  publish_warned();
}

void run(App& app, WarningWindow window, std::shared_ptr<BlockedSet> blocked,
         std::shared_ptr<BlockStartSet> block_start, std::shared_ptr<StopFlag> stop) {
  Watcher watcher(app, std::move(window), std::move(blocked), std::move(block_start));
  while (!stop->is_set()) {
    try {
      watcher.pass();
    } catch (const std::exception& e) {
      log::warn(kLogTarget, "app_watcher: pass: {}", e.what());
    }
    clock().sleep(kPassInterval, *stop);
  }
  watcher.release_all();
}

// --- quitting, releasing, the batch pass ---------------------------------------------------------

void request_graceful_quit(std::uint32_t pid, std::string_view name, const pt::Process& process,
                           const ActivateProcess& activate) {
  activate(pid);
  auto& control = platform::app_control::current();
  if (!control.class_present()) {
    log::warn(
        kLogTarget,
        "app_watcher: NSRunningApplication class missing; falling back to SIGTERM for pid={} '{}'",
        pid, text::debug_escape(name));
  } else if (auto running = control.running_application(static_cast<pid_t>(pid)); !running) {
    log::warn(kLogTarget,
              "app_watcher: NSRunningApplication lookup returned nil for pid={} '{}'; falling back "
              "to SIGTERM",
              pid, text::debug_escape(name));
  } else if (control.terminate(*running)) {
    return;
  } else {
    log::warn(kLogTarget,
              "app_watcher: -[NSRunningApplication terminate] returned NO for pid={} '{}'; falling "
              "back to SIGTERM",
              pid, text::debug_escape(name));
  }
  // Later passes see whether it still runs, and kill it once its grace ends.
  (void)send(process.pid, pt::Signal::Term);
}

void emit_warning_hide(App& app, const WarningWindow& window, std::uint32_t pid,
                       const std::string& name, WarningHideReason reason) {
  emit(app, kWarningHideEvent, to_json(WarningHide{pid, name, reason}));
  // 0 before: the acknowledgement already took the window out of the warning mode.
  if (lower_warning_layers() == 1) {
    window.leave();
  }
}

std::map<pid_t, std::string> warned_processes() {
  std::lock_guard lock(g_warned_mutex);
  return g_warned;
}

void user_request_activate_then_polite_quit_round(std::vector<std::uint32_t> pids,
                                                  const ActivateProcess& activate) {
  std::vector<std::uint32_t> distinct;
  for (std::uint32_t pid : pids)
    if (pid != 0 && std::find(distinct.begin(), distinct.end(), pid) == distinct.end())
      distinct.push_back(pid);

  const auto warned = warned_processes();
  std::vector<std::pair<std::uint32_t, std::string>> kept;
  for (std::uint32_t pid : distinct) {
    auto it = warned.find(static_cast<pid_t>(pid));
    if (it == warned.end()) {
      log::debug(kLogTarget,
                 "app_watcher: polite quit skipped — pid={} is not a warned blocked app", pid);
      continue;
    }
    kept.emplace_back(pid, it->second);
  }
  if (kept.empty()) return;

  std::vector<std::uint32_t> listed;
  for (const auto& [pid, name] : kept) listed.push_back(pid);
  log::info(kLogTarget, "app_watcher: batch focus then polite quit for {} processes {}",
            listed.size(), listed);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(kBatchSpacing);
    activate(listed[i]);
  }

  const auto table = pt::current().snapshot();
  for (const auto& [pid, blocked_name] : kept) {
    auto process = std::find_if(table.begin(), table.end(), [pid = pid](const pt::Process& p) {
      return p.pid == static_cast<pid_t>(pid);
    });
    if (process == table.end()) {
      log::debug(kLogTarget, "app_watcher: polite quit skipped — pid={} not running", pid);
      continue;
    }
    const std::string name = text::utf8_lossy(process->name);
    // The pid may have been reused, or the process renamed, since the warning.
    if (process->uid != ::getuid() || !names_process(blocked_name, name)) {
      log::debug(kLogTarget,
                 "app_watcher: polite quit skipped — pid={} is not a warned blocked app", pid);
      continue;
    }
    log::info(kLogTarget, "app_watcher: polite quit pid={} name='{}' (batch)", pid,
              text::debug_escape(name));
    request_graceful_quit(pid, name, *process, activate);
  }
}

}  // namespace zorv::app_watcher
