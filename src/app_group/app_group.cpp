#include "app_group/app_group.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "blocking_method/blocking_method.h"
#include "commands/data.h"
#include "platform/app_group_container.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::app_group {
namespace {

constexpr std::string_view kLogTarget = "zorv_block_lib::app_group";

struct GroupDir {
  std::mutex mutex;
  bool filled = false;
  std::optional<std::string> value;
};

GroupDir& group_dir_state() {
  static GroupDir state;
  return state;
}

std::atomic<bool> SYNC_LOOP_STARTED{false};

bool safari_uses_extension(const std::filesystem::path& data_file) {
  return blocking_method::method_for_key_at_path(data_file, "safari") ==
         blocking_method::BlockingMethod::Extension;
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string quoted(const std::filesystem::path& path) {
  return text::debug_quote(path.string());
}

Status mirror_from(const std::filesystem::path& data_file) {
  auto bytes = files::read_file(data_file);
  if (!bytes) return make_error(bytes.error());
  return write_blocklist_bytes(*bytes);
}

bool default_sleep(std::chrono::milliseconds interval) {
  std::this_thread::sleep_for(interval);
  return true;
}

}  // namespace

std::optional<std::string> resolve_group_dir() {
  auto dir = platform::app_group_container(identity::kAppGroup);
  if (!dir || dir->empty()) return std::nullopt;
  return dir->string();
}

std::optional<std::string> group_dir() {
  auto& state = group_dir_state();
  std::lock_guard lock(state.mutex);
  if (!state.filled) {
    state.value = resolve_group_dir();
    state.filled = true;
  }
  return state.value;
}

void reset_group_dir_for_tests() {
  auto& state = group_dir_state();
  std::lock_guard lock(state.mutex);
  state.filled = false;
  state.value.reset();
}

std::optional<std::filesystem::path> blocklist_path() {
  auto dir = group_dir();
  if (!dir) return std::nullopt;
  return std::filesystem::path(*dir) / identity::kDataFileName;
}

Status write_blocklist_bytes(std::string_view bytes) {
  auto target = blocklist_path();
  if (!target) return make_error("App Group container unavailable");
  std::error_code ec;
  std::filesystem::create_directories(target->parent_path(), ec);
  if (ec) return make_error(ec.message());
  return files::write_file_atomic(*target, bytes);
}

Status remove_blocklist_mirror() {
  auto target = blocklist_path();
  if (!target || !entry_exists(*target)) return ok_status();
  if (::unlink(target->c_str()) != 0) return make_error(files::os_error_text(errno));
  return ok_status();
}

Status sync_blocklist_from(const std::filesystem::path& data_file) {
  if (!safari_uses_extension(data_file)) return remove_blocklist_mirror();
  return mirror_from(data_file);
}

void maybe_mirror_after_save(const std::filesystem::path& data_file, std::string_view bytes) {
  if (safari_uses_extension(data_file)) {
    if (auto s = write_blocklist_bytes(bytes); !s)
      log::warn(kLogTarget, "App Group mirror write failed: {}", s.error());
  } else if (auto s = remove_blocklist_mirror(); !s) {
    log::debug(kLogTarget, "App Group mirror remove skipped: {}", s.error());
  }
}

SyncLoop::SyncLoop(std::filesystem::path data_file) : path_(std::move(data_file)) {}

// Each look holds the data-file lock, so a mirror written here cannot land after, and undo, the
// mirror of a save that happened meanwhile.
void SyncLoop::start() {
  auto lock = commands::data::lock_data_file();
  last_ = files::modification_time(path_);
  if (safari_uses_extension(path_)) {
    if (auto s = sync_blocklist_from(path_); !s)
      log::warn(kLogTarget, "initial App Group sync failed from {}: {}", quoted(path_), s.error());
    last_ = files::modification_time(path_);
  }
}

void SyncLoop::pass() {
  auto lock = commands::data::lock_data_file();
  if (!safari_uses_extension(path_)) {
    if (auto target = blocklist_path(); target && entry_exists(*target)) ::unlink(target->c_str());
    return;
  }
  auto cur = files::modification_time(path_);
  bool changed = cur ? (!last_ || *last_ != *cur) : last_.has_value();
  if (!changed) return;
  Status s = safari_uses_extension(path_) ? mirror_from(path_) : remove_blocklist_mirror();
  if (!s) log::warn(kLogTarget, "App Group sync failed from {}: {}", quoted(path_), s.error());
  last_ = cur;
}

void app_group_sync_loop(const std::filesystem::path& data_file, const Sleep& sleep) {
  SyncLoop loop(data_file);
  loop.start();
  do {
    loop.pass();
  } while (sleep(kSyncInterval));
}

bool ensure_sync_loop(const std::filesystem::path& data_file) {
  return ensure_sync_loop(data_file, default_sleep);
}

bool ensure_sync_loop(const std::filesystem::path& data_file, Sleep sleep) {
  if (SYNC_LOOP_STARTED.exchange(true)) return false;
  try {
    std::thread([path = data_file, sleep = std::move(sleep)] {
      app_group_sync_loop(path, sleep);
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return true;
}

}  // namespace zorv::app_group
