// The mirror of the data file in the App Group container, from which Safari's extension learns
// what is blocked. It exists exactly while Safari's blocking method is the extension.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/fs.h"
#include "support/result.h"

namespace zorv::app_group {

inline constexpr std::chrono::seconds kSyncInterval{2};

std::optional<std::string> resolve_group_dir();
// The container as looked up on first use (GROUP_DIR), kept for the life of the process.
std::optional<std::string> group_dir();
std::optional<std::filesystem::path> blocklist_path();

Status write_blocklist_bytes(std::string_view bytes);
Status remove_blocklist_mirror();
Status sync_blocklist_from(const std::filesystem::path& data_file);
void maybe_mirror_after_save(const std::filesystem::path& data_file, std::string_view bytes);

// Sleeps for the interval; false ends the loop. Injected so tests run passes back to back.
using Sleep = std::function<bool(std::chrono::milliseconds)>;

// The first call in the process starts the loop on its own thread with this path; later calls
// do nothing. Answers whether this call started it.
bool ensure_sync_loop(const std::filesystem::path& data_file);
bool ensure_sync_loop(const std::filesystem::path& data_file, Sleep sleep);

// The loop's state and passes, apart from its thread.
class SyncLoop {
 public:
  explicit SyncLoop(std::filesystem::path data_file);
  // The initial look: remembers the modification time and mirrors when Safari uses the extension.
  void start();
  void pass();

 private:
  std::filesystem::path path_;
  std::optional<files::FileTime> last_;
};

// start(), then passes separated by `sleep` until it answers false.
void app_group_sync_loop(const std::filesystem::path& data_file, const Sleep& sleep);

// Test seam: forget GROUP_DIR so the next use looks it up again.
void reset_group_dir_for_tests();

}  // namespace zorv::app_group
