#include "commands/data.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

#include "app_group/app_group.h"
#include "platform/paths.h"
#include "platform/shell/shell.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/json.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::commands::data {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLogTarget = "zorv_block_lib::commands::data";
constexpr const char* kCoreKeys[] = {"enforcementEnabled", "extensionGraceSeconds",
                                     "blockingMethods"};
constexpr const char* kOlderFolders[] = {"com.zorv.block", "zorv-block"};

std::string quoted(const stdfs::path& path) {
  return text::debug_quote(path.string());
}

bool exists_following(const stdfs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool names_directory(const stdfs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The probe gets a fresh name each time and is created exclusively, so nothing planted under the
// name can be written through.
bool probe_writable(const stdfs::path& dir) {
  std::string name = (dir / ".write-test.XXXXXX").string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, "test", 4) == 4;
  if (::close(fd) != 0) ok = false;
  ::unlink(name.c_str());
  return ok;
}

constexpr std::string_view kLinkRefused = "The data file is a symbolic link and is not followed";

struct Candidate {
  stdfs::path path;
  files::Links links;
};

// The file a load reads, or the one whose status could not be read.
struct Source {
  Candidate file;
  std::optional<std::string> error;
};

// A candidate's modification time; nothing when no file is there. Any other failure is an error:
// a load that passed over a file it could not see would answer an empty record in its place.
Result<std::optional<files::FileTime>> entry_time(const Candidate& c) {
  struct stat st {};
  const bool follow = c.links == files::Links::Follow;
  if ((follow ? ::stat(c.path.c_str(), &st) : ::lstat(c.path.c_str(), &st)) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<files::FileTime>();
    return make_error(files::os_error_text(errno));
  }
  if (!follow && S_ISLNK(st.st_mode)) return make_error(std::string(kLinkRefused));
  return std::optional(files::FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                       static_cast<std::int64_t>(st.st_mtim.tv_nsec)});
}

// The target when anything stands there, else the newest older copy; nothing when there is none.
std::optional<Source> find_source(const AppDataDirResolver& app, const stdfs::path& target) {
  const Candidate at_target{target, files::Links::Refuse};
  auto target_time = entry_time(at_target);
  if (!target_time) return Source{at_target, target_time.error()};
  if (*target_time) return Source{at_target, std::nullopt};

  std::vector<Candidate> candidates;
  if (auto per_user = get_per_user_data_path(app))
    candidates.push_back({*per_user, files::Links::Refuse});
  if (auto support = platform::application_support_dir())
    for (const char* folder : kOlderFolders)
      candidates.push_back({*support / folder / identity::kDataFileName, files::Links::Follow});

  std::optional<Source> chosen;
  std::optional<files::FileTime> chosen_time;
  for (auto& c : candidates) {
    auto t = entry_time(c);
    if (!t) return Source{c, t.error()};
    if (!*t) continue;
    if (!chosen_time || **t > *chosen_time) {
      chosen = Source{c, std::nullopt};
      chosen_time = *t;
    }
  }
  return chosen;
}

Result<models::AppData> read_record(const stdfs::path& path, files::Links links) {
  int errnum = 0;
  auto text = files::read_file(path, links, &errnum);
  // O_NOFOLLOW's ELOOP: the link appeared after the status was read.
  if (!text && links == files::Links::Refuse && errnum == ELOOP)
    return make_error(std::string(kLinkRefused));
  if (!text) return make_error(text.error());
  return models::read_app_data(std::string_view(*text));
}

// Normalising or migrating write of a record read at load time.
Result<models::AppData> store_loaded(const stdfs::path& target, models::AppData record) {
  std::string bytes = models::write_pretty(record);
  if (auto s = write_data_file(target, bytes, DataWrite::Store); !s) return make_error(s.error());
  return record;
}

}  // namespace

std::optional<stdfs::path> ShellDataDir::app_data_dir() const {
  return app_.app_data_dir();
}

std::optional<stdfs::path> HomeAppDataDir::app_data_dir() const {
  auto support = platform::application_support_dir();
  if (!support) return std::nullopt;
  return *support / identity::kAppIdentifier;
}

stdfs::path shared_data_dir() {
  return platform::SystemPaths::resolve(identity::kSharedDataDir);
}
stdfs::path shared_data_file() {
  return shared_data_dir() / identity::kDataFileName;
}
stdfs::path helper_state_file() {
  return shared_data_dir() / "helper-state.json";
}

bool should_use_shared_data_path() {
  if (exists_following(shared_data_file())) return true;
  if (exists_following(helper_state_file())) return true;
  return names_directory(shared_data_dir()) && probe_writable(shared_data_dir());
}

Result<stdfs::path> get_per_user_data_path(const AppDataDirResolver& app) {
  auto dir = app.app_data_dir();
  if (!dir) return make_error(std::string(kNoAppDataDir));
  return *dir / identity::kDataFileName;
}

Result<stdfs::path> canonical_data_path(const AppDataDirResolver& app) {
  if (should_use_shared_data_path()) return shared_data_file();
  return get_per_user_data_path(app);
}

stdfs::path canonical_data_path_static() {
  if (should_use_shared_data_path()) return shared_data_file();
  const stdfs::path relative = stdfs::path(platform::kApplicationSupport) /
                               identity::kAppIdentifier / identity::kDataFileName;
  if (auto home = platform::home_dir()) return *home / relative;
  return relative;
}

Status ensure_data_dir(const stdfs::path& file) {
  if (!file.has_parent_path()) return ok_status();
  const stdfs::path dir = file.parent_path();
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return make_error("Failed to create data directory " + quoted(dir) + ": " + ec.message());
  return ok_status();
}

void set_shared_permissions(const stdfs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int err = fd < 0 ? errno : (::fchmod(fd, 0666) == 0 ? 0 : errno);
  if (fd >= 0) ::close(fd);
  if (err)
    log::warn(kLogTarget, "Could not set shared permissions on {}: {}", quoted(path),
              files::os_error_text(err));
}

bool normalize_eula_state(models::Settings& settings) {
  auto it = settings.extra.find("eulaAccepted");
  if (it == settings.extra.end()) return false;
  if (!settings.eulaAcceptedRevision && it->second.is_boolean() && it->second.get<bool>())
    settings.eulaAcceptedRevision = 1;
  settings.extra.erase(it);
  return true;
}

std::unique_lock<std::mutex> lock_data_file() {
  static std::mutex mutex;
  return std::unique_lock(mutex);
}

Status write_data_file(const stdfs::path& path, std::string_view bytes, DataWrite kind) {
  files::WriteOptions options;
  if (path != shared_data_file()) {
    options.mode = 0600;
  } else if (kind == DataWrite::Store) {
    options.mode = 0666;
  } else {
    options.keep_existing_mode = true;
  }
  return files::write_file_atomic(path, bytes, options);
}

Result<stdfs::path> data_file_to_read(const AppDataDirResolver& app) {
  auto target = canonical_data_path(app);
  if (!target) return target;
  auto source = find_source(app, *target);
  return source ? source->file.path : *target;
}

Result<models::AppData> load_data(const AppDataDirResolver& app) {
  auto lock = lock_data_file();
  auto target_r = canonical_data_path(app);
  if (!target_r) return make_error(target_r.error());
  const stdfs::path target = *target_r;
  auto per_user = get_per_user_data_path(app);

  if (auto s = ensure_data_dir(target); !s) return make_error(s.error());

  auto source = find_source(app, target);
  if (!source) return models::AppData{};
  if (source->error) return make_error(*source->error);
  const Candidate& chosen = source->file;
  if (chosen.path == target) {
    auto record = read_record(target, files::Links::Refuse);
    if (!record) return record;
    if (!normalize_eula_state(record->settings)) return record;
    return store_loaded(target, std::move(*record));
  }

  const bool to_per_user = per_user && target == *per_user;
  log::info(kLogTarget, "Migrating data into canonical {} location: {} -> {}",
            to_per_user ? "per-user" : "shared", quoted(chosen.path), quoted(target));
  auto record = read_record(chosen.path, chosen.links);
  if (!record) return record;
  normalize_eula_state(record->settings);
  return store_loaded(target, std::move(*record));
}

Status save_data(const AppDataDirResolver& app, models::AppData data) {
  auto lock = lock_data_file();
  auto path_r = canonical_data_path(app);
  if (!path_r) return make_error(path_r.error());
  const stdfs::path path = *path_r;
  if (auto s = ensure_data_dir(path); !s) return s;

  // The core owns these keys: whatever the front end sent, the disk's values stand.
  if (auto text = files::read_file(path)) {
    auto disk = json::parse(*text);
    if (disk && disk->is_object()) {
      auto settings = disk->find("settings");
      if (settings != disk->end() && settings->is_object()) {
        for (const char* key : kCoreKeys) {
          auto it = settings->find(key);
          if (it != settings->end())
            data.settings.extra[key] = *it;
          else
            data.settings.extra.erase(key);
        }
      }
    }
  }

  std::string bytes = models::write_pretty(data);
  if (auto s = write_data_file(path, bytes, DataWrite::Store); !s) return s;
  app_group::maybe_mirror_after_save(path, bytes);
  return ok_status();
}

void wipe_path(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  std::error_code ec;
  if (S_ISDIR(st.st_mode))
    stdfs::remove_all(path, ec);  // a link to a folder is removed as the link, never followed
  else
    stdfs::remove(path, ec);
  if (ec)
    log::warn(kLogTarget, "wipe_user_data: failed to remove {}: {}", path.string(), ec.message());
  else
    log::info(kLogTarget, "wipe_user_data: removed {}", path.string());
}

void wipe_user_data(const AppDataDirResolver& app) {
  auto lock = lock_data_file();
  if (auto s = app_group::remove_blocklist_mirror(); !s)
    log::warn(kLogTarget, "wipe_user_data: App Group mirror cleanup failed: {}", s.error());

  std::vector<stdfs::path> file_list;
  std::set<stdfs::path> folders;
  if (auto canonical = canonical_data_path(app)) file_list.push_back(*canonical);
  if (auto dir = app.app_data_dir()) {
    file_list.push_back(*dir / identity::kDataFileName);
    folders.insert(*dir);
  }
  if (auto support = platform::application_support_dir()) {
    for (std::string_view folder : {identity::kAppIdentifier, std::string_view("com.zorv.block"),
                                    std::string_view("zorv-block")}) {
      file_list.push_back(*support / folder / identity::kDataFileName);
      folders.insert(*support / folder);
    }
  }
  file_list.push_back(shared_data_file());
  file_list.push_back(helper_state_file());
  if (auto home = platform::home_dir())
    file_list.push_back(*home / "Library" / "Preferences" / "com.rarazivid.plist");

  for (const auto& f : file_list) wipe_path(f);
  for (const auto& d : folders) wipe_path(d);
}

std::string get_app_version() {
  return std::string(identity::kPackageVersion);
}

Status set_window_size(WindowSizing& window, double width, double height) {
  if (auto s = window.set_inner_size(width, height); !s) return s;
  return window.center();
}

}  // namespace zorv::commands::data
