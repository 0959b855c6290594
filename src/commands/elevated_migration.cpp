// The 1.x clean-up with administrator rights: the cleaned hosts text and a copy of the current
// file are prepared here with the user's rights, then one root script, started through an
// administrator request, stops the helper, installs the text and removes the helper's files.
#include <fmt/format.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

#include "commands/data.h"
#include "commands/migration.h"
#include "platform/paths.h"
#include "platform/runner.h"
#include "support/fs.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::commands::migration {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kOsascript = "/usr/bin/osascript";
constexpr std::string_view kPrompt =
    "Zorv Block needs to clean up the old hosts-file entries and remove the legacy helper.";

// Every value stands in single quotes, also in the comment lines; the application fills in each
// {NAME} once.
constexpr std::string_view kRootScript = R"SCRIPT(#!/bin/bash
# Zorv Block: removes what the 1.x version left behind, once, as root.
#   cleaned hosts text:               '{STAGED}'
#   hosts file as it was read:        '{ORIGINAL}'
#   status marker, written last:      '{STATUS}'
# Exit statuses: 11 the helper stays registered, 12 the new hosts file lacks a localhost entry,
# 13 markers are left, 14 a helper file is left, 15 the hosts file changed meanwhile.
set -e

# Nothing changes unless the cleaned text is there and keeps a localhost entry.
test -s '{STAGED}'
LC_ALL=C grep -Eq '^[[:space:]]*[^#[:space:]]+([[:space:]]+[^#[:space:]]+)*[[:space:]]+localhost([[:space:]]|#|$)' '{STAGED}'

# Stop the helper first, so it cannot write its markers again.
launchctl bootout system/com.zorv.block.helper 2>/dev/null || true
launchctl bootout system/org.orvel.zorv-block-helper 2>/dev/null || true
launchctl unload '{PLIST}' 2>/dev/null || true
# Ask the service registry, not the process list: this script's own command line names the helper.
for i in 1 2 3 4 5 6 7 8 9 10; do
  if ! launchctl print system/com.zorv.block.helper >/dev/null 2>&1; then
    break
  fi
  sleep 1
done
if launchctl print system/com.zorv.block.helper >/dev/null 2>&1; then
  echo "daemon still registered after bootout" >&2
  exit 11
fi
# Writes the helper had in flight end first.
sleep 1

# The prompt may have stayed open for minutes: lines added meanwhile must not be lost.
if ! cmp -s '{ORIGINAL}' '{HOSTS}'; then
  echo "hosts changed since the clean-up was prepared" >&2
  exit 15
fi

# A complete copy renamed onto the hosts file, so readers see the old file or the new one.
TMP=$(mktemp '{HOSTS_TMP}')
cp '{STAGED}' "$TMP"
chown root:wheel "$TMP" 2>/dev/null || true
chmod 644 "$TMP"
mv "$TMP" '{HOSTS}'

if ! LC_ALL=C grep -Eq '^[[:space:]]*[^#[:space:]]+([[:space:]]+[^#[:space:]]+)*[[:space:]]+localhost([[:space:]]|#|$)' '{HOSTS}'; then
  echo "post-write hosts missing localhost" >&2
  exit 12
fi
# The application's own whole-line test: a user's line that merely begins like a marker was kept.
if LC_ALL=C grep -aqE '{START_MARKER}' '{HOSTS}'; then
  echo "post-write hosts still contains markers" >&2
  exit 13
fi

dscacheutil -flushcache 2>/dev/null || true
killall -HUP mDNSResponder 2>/dev/null || true

# Only the helper's own files: the shared data folder and the data file in it stay.
rm -f '{PLIST}'
rm -f '{PLIST_ORVEL}'
rm -f '{HELPER}'
rm -f '{HELPER_STATE}'
rm -f '{SOCKET}'
# rm -f says nothing when a file stays.
for f in '{PLIST}' '{PLIST_ORVEL}' '{HELPER}' '{HELPER_STATE}'; do
  if test -e "$f"; then
    echo "failed to remove $f" >&2
    exit 14
  fi
done

# The hosts backup stays as the last-resort copy.

# Full Disk Access entries of earlier builds go, so this build registers under its signature.
tccutil reset SystemPolicyAllFiles com.rarazivid 2>/dev/null || true

echo 'ok' > '{STATUS}'
)SCRIPT";

std::uint64_t since_epoch_ns() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

std::uint64_t since_epoch_s() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

stdfs::path temp_folder() {
  if (const char* dir = std::getenv("TMPDIR"); dir && *dir) return dir;
  std::error_code ec;
  auto dir = stdfs::temp_directory_path(ec);
  return ec ? stdfs::path("/tmp") : dir;
}

// One pass: a value holding "{NAME}" is never filled in again.
std::string fill(std::string_view text,
                 const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  out.reserve(text.size() + 1024);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close != std::string_view::npos) {
        auto found = values.find(text.substr(i + 1, close - i - 1));
        if (found != values.end()) {
          out += found->second;
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

std::string applescript_literal(std::string_view text) {
  std::string doubled;
  for (char c : text) {
    if (c == '\\') doubled += '\\';
    doubled += c;
  }
  std::string out = "\"";
  for (char c : doubled) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Each path stands in single quotes and in a comment line of a script run as root: a quote ends
// the quoting and a line feed the comment, so the rest of the path would run as a command.
std::optional<std::string_view> unfit_for_script(std::string_view path) {
  if (path.find('\'') != std::string_view::npos) return "unexpected quote in staged paths";
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return "control character in staged paths";
  if (!text::is_valid_utf8(path)) return "staged paths are not valid UTF-8";
  return std::nullopt;
}

ElevatedOutcome abort_before_prompt(std::string_view reason) {
  log::warn(kLogTarget, "migration aborted before prompt: {}", reason);
  return {false, false};
}

// The private folder and the files in it go whatever happened.
class PrivateFolder {
 public:
  explicit PrivateFolder(stdfs::path path) : path_(std::move(path)) {}
  ~PrivateFolder() {
    std::error_code ec;
    stdfs::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

struct AdminRun {
  bool success = false;
  bool cancelled = false;
};

AdminRun run_admin_request(const std::string& script) {
  const std::string request =
      fmt::format("do shell script {} with administrator privileges with prompt {}",
                  applescript_literal(script), applescript_literal(kPrompt));
  // Outside web automation's AppleScript lock and with no time limit: the prompt may stay open.
  auto ran =
      platform::runner::run({platform::SystemPaths::resolve(kOsascript).string(), {"-e", request}});
  if (!ran) {
    log::warn(kLogTarget, "failed to launch osascript: {}", ran.error());
    return {};
  }
  if (ran->success()) return {true, false};
  const std::string err = text::utf8_lossy(ran->err);
  if (err.find("User cancelled") != std::string::npos || err.find("-128") != std::string::npos)
    return {false, true};
  log::warn(kLogTarget, "elevated migration script failed: {}", text::trim(err));
  return {};
}

bool status_says_ok(const stdfs::path& status, const AdminRun& run) {
  auto content = files::read_file(status);
  if (!content) {
    log::warn(kLogTarget,
              "migration: could not read status marker at {}: {} (osascript said success={}, "
              "user_cancelled={})",
              status.string(), content.error(), run.success, run.cancelled);
    return false;
  }
  if (text::trim(*content) == "ok") return true;
  log::warn(kLogTarget, "migration: status marker present but wrong content: {}",
            text::debug_quote(text::utf8_lossy(*content)));
  return false;
}

}  // namespace

std::string_view root_script_template() {
  return kRootScript;
}

ElevatedOutcome run_elevated_migration(const std::optional<stdfs::path>& folder) {
  const std::uint64_t copy_seconds = since_epoch_s();
  const std::uint64_t status_ns = since_epoch_ns();
  const stdfs::path copy_dir =
      (folder ? *folder : data::canonical_data_path_static().parent_path()) / "backups";
  const stdfs::path copy = copy_dir / fmt::format("hosts.{}", copy_seconds);

  // One read: the cleaned text, the copy and the staged original all come from these bytes.
  const stdfs::path hosts_path = platform::SystemPaths::resolve(kHostsFile);
  auto hosts = files::read_file(hosts_path, files::Links::Follow);
  if (!hosts) return abort_before_prompt("read hosts: " + hosts.error());
  // The current file stripped, never the old backup: entries added since it was made stay.
  const std::string cleaned = strip_managed_sections(*hosts);
  if (!has_localhost_entry(cleaned))
    return abort_before_prompt("refusing to write hosts without localhost");
  log::info(kLogTarget, "migration: prepared cleaned hosts content (via in-place strip)");

  std::error_code ec;
  stdfs::create_directories(copy_dir, ec);
  if (auto written = files::write_file_atomic(copy, *hosts); !written)
    return abort_before_prompt(fmt::format("pre-flight hosts copy to {} failed: {}",
                                           text::debug_quote(copy.string()), written.error()));

  // A private folder: root writes the status through a path that the process list shows.
  std::string made = (temp_folder() / "zorv-migration.XXXXXX").string();
  if (!::mkdtemp(made.data())) {
    log::warn(kLogTarget, "migration aborted: failed to stage cleaned hosts: {}",
              files::io_error_text(errno));
    return {false, false};
  }
  const PrivateFolder work{stdfs::path(made)};
  const std::uint64_t staged_ns = since_epoch_ns();
  const stdfs::path staged = work.path() / fmt::format("zorv-hosts-cleaned.{}", staged_ns);
  const stdfs::path original = work.path() / fmt::format("zorv-hosts-original.{}", staged_ns);
  for (const auto& [path, bytes] : {std::pair{staged, std::string_view(cleaned)},
                                    std::pair{original, std::string_view(*hosts)}}) {
    if (auto written = files::write_file_atomic(path, bytes); !written) {
      log::warn(kLogTarget, "migration aborted: failed to stage cleaned hosts: {}",
                written.error());
      return {false, false};
    }
  }
  const stdfs::path status = work.path() / fmt::format("zorv-migration-status.{}", status_ns);
  stdfs::remove(status, ec);
  log::info(kLogTarget, "migration: status marker target = {}", status.string());

  auto sys = [](std::string_view p) { return platform::SystemPaths::resolve(p).string(); };
  std::map<std::string, std::string, std::less<>> values = {
      {"STAGED", staged.string()},
      {"ORIGINAL", original.string()},
      {"STATUS", status.string()},
      {"HOSTS", hosts_path.string()},
      {"HOSTS_TMP", sys("/etc/hosts.zorv-tmp.XXXXXX")},
      {"PLIST", sys(kHelperFiles[0])},
      {"PLIST_ORVEL", sys(kHelperFiles[1])},
      {"HELPER", sys(kHelperFiles[2])},
      {"HELPER_STATE", sys(kHelperFiles[3])},
      {"SOCKET", sys(kHelperSocket)},
  };
  std::optional<std::string_view> unfit;
  for (const auto& [name, value] : values)
    if (!unfit) unfit = unfit_for_script(value);
  AdminRun run;
  if (unfit) {
    log::warn(kLogTarget, "migration aborted: {}", *unfit);
  } else {
    values.emplace("START_MARKER", start_marker_pattern());
    run = run_admin_request(fill(kRootScript, values));
  }

  const bool ok = status_says_ok(status, run);
  return {ok && run.success, run.cancelled};
}

}  // namespace zorv::commands::migration
