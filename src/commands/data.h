// The data file: where it lives, loading (older copies moved in, agreement keys brought up to
// date), saving the front end's record, wiping the user data, and two small window commands.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "models/records.h"
#include "support/result.h"

namespace zorv::platform::shell {
class App;
}

namespace zorv::commands::data {

// What the data commands need of the application handle; ShellDataDir below answers it from the
// handle.
class AppDataDirResolver {
 public:
  virtual ~AppDataDirResolver() = default;
  // The application's data folder (Application Support, then the application identifier), or
  // nothing when it cannot be resolved (no home folder).
  virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
};

// The data folder of the application handle.
class ShellDataDir final : public AppDataDirResolver {
 public:
  explicit ShellDataDir(const platform::shell::App& app) : app_(app) {}
  std::optional<std::filesystem::path> app_data_dir() const override;

 private:
  const platform::shell::App& app_;
};

// The same folder found from the home folder, for code that runs without the shell.
class HomeAppDataDir final : public AppDataDirResolver {
 public:
  std::optional<std::filesystem::path> app_data_dir() const override;
};

// The window that sent "set_window_size"; the desktop shell implements it.
class WindowSizing {
 public:
  virtual ~WindowSizing() = default;
  virtual Status set_inner_size(double width, double height) = 0;  // logical pixels
  virtual Status center() = 0;
};

inline constexpr std::string_view kNoAppDataDir = "Failed to get app data dir";

// The shared location, under the system root.
std::filesystem::path shared_data_dir();
std::filesystem::path shared_data_file();
std::filesystem::path helper_state_file();

bool should_use_shared_data_path();
Result<std::filesystem::path> get_per_user_data_path(const AppDataDirResolver& app);
Result<std::filesystem::path> canonical_data_path(const AppDataDirResolver& app);
std::filesystem::path canonical_data_path_static();

Status ensure_data_dir(const std::filesystem::path& file);
// Permission bits 0666; a failure is logged. Never follows a link at `path`.
void set_shared_permissions(const std::filesystem::path& path);
bool normalize_eula_state(models::Settings& settings);

// The file load_data reads now: the canonical path when anything stands there or nothing stands
// anywhere, else the newest older copy that a load would migrate.
Result<std::filesystem::path> data_file_to_read(const AppDataDirResolver& app);
// Only a missing file counts as none: a file whose status or bytes cannot be read, or a link where
// the data file belongs, is an error, and nothing is written.
Result<models::AppData> load_data(const AppDataDirResolver& app);
Status save_data(const AppDataDirResolver& app, models::AppData data);
void wipe_user_data(const AppDataDirResolver& app);
void wipe_path(const std::filesystem::path& path);

std::string get_app_version();
Status set_window_size(WindowSizing& window, double width, double height);

// Serialises every read-change-write of the data file in this process, so a save and a key edit
// cannot undo each other. Not recursive.
[[nodiscard]] std::unique_lock<std::mutex> lock_data_file();

enum class DataWrite {
  Store,    // load and save
  KeyEdit,  // single-setting edits and stamps
};
// Replaces the data file whole; callers hold lock_data_file(). The per-user file is the user's
// alone (0600); the shared one, there to be shared between accounts, gets 0666 from the store and
// keeps its present bits on a key edit.
Status write_data_file(const std::filesystem::path& path, std::string_view bytes, DataWrite kind);

}  // namespace zorv::commands::data
