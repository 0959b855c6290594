#include "cross_app_consent/cross_app_consent.h"

#include "commands/data.h"
#include "native_host/payload_cache.h"
#include "platform/full_disk_access.h"
#include "platform/paths.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/json.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::cross_app_consent {
namespace {

constexpr std::string_view kLogTarget = "zorv_block_lib::cross_app_consent";
constexpr std::string_view kMarkerName = "safari-fda-onboarded.v1";
constexpr std::string_view kSafariPlist =
    "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist";

// Only a JSON integer counts: 1.0, 0.5 and 1e0 are read as floating point and do not.
bool positive_integer(const json::Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() > 0;
  if (v.is_number_integer()) return v.get<std::int64_t>() > 0;
  return false;
}

bool accepted_in(const json::Json& settings) {
  if (!settings.is_object()) return false;
  auto revision = settings.find("eulaAcceptedRevision");
  if (revision != settings.end() && positive_integer(*revision)) return true;
  auto old = settings.find("eulaAccepted");
  return old != settings.end() && old->is_boolean() && old->get<bool>();
}

void write_marker(std::string_view content) {
  auto path = safari_fda_marker_path();
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  // Atomic, so a reader never catches the marker empty mid-write. A failed write leaves the old
  // marker, or none, and the next check goes by that.
  (void)files::write_file_atomic(*path, content);
}

}  // namespace

bool has_accepted_eula_in_data() {
  const auto path = commands::data::canonical_data_path_static();
  // The shared reading never follows a link at the file; this check always has.
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec))
    return accepted_in(*native_host::shared_payloads().settings(path));
  auto text = files::read_file(path, files::Links::Follow);
  if (!text) return false;
  auto doc = json::parse(*text);
  if (!doc || !doc->is_object()) return false;
  auto settings = doc->find("settings");
  return settings != doc->end() && accepted_in(*settings);
}

bool has_accepted_eula_logged() {
  const bool accepted = has_accepted_eula_in_data();
  if (!accepted)
    log::info(kLogTarget, "tcc-probe: deferring web automation — EULA not accepted in data file");
  return accepted;
}

std::optional<std::filesystem::path> safari_fda_marker_path() {
  auto support = platform::application_support_dir();
  if (!support) return std::nullopt;
  return *support / identity::kAppIdentifier / kMarkerName;
}

std::optional<SafariFdaChoice> safari_fda_choice() {
  auto path = safari_fda_marker_path();
  if (!path) return std::nullopt;
  auto bytes = files::read_file(*path, files::Links::Follow);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  const std::string word = text::trim(*bytes);
  if (word == "granted" || word == "granted-already") return SafariFdaChoice::Granted;
  if (word == "revoked") return SafariFdaChoice::Revoked;
  return std::nullopt;
}

void mark_safari_fda_granted() {
  write_marker("granted");
}

void clear_fda_marker_on_safari_plist_denied() {
  if (safari_fda_choice() != SafariFdaChoice::Granted) return;
  log::warn(kLogTarget, "safari-fda: extension plist PermissionDenied — marking FDA revoked");
  write_marker("revoked");
}

bool safari_extensions_plist_readable() {
  auto home = platform::home_dir();
  if (!home) return false;
  const auto path = *home / kSafariPlist;
  log::info(kLogTarget, "tcc-probe: about to read (Safari FDA probe) {}", path.string());
  return platform::full_disk_access::read_file(path).ok();
}

bool sync_safari_fda_access() {
  if (safari_fda_choice() == SafariFdaChoice::Granted && !safari_extensions_plist_readable()) {
    log::warn(kLogTarget, "safari-fda: marker granted but plist unreadable — marking revoked");
    write_marker("revoked");
  }
  return safari_extensions_plist_readable();
}

std::string safari_fda_onboarding_choice_label() {
  auto choice = safari_fda_choice();
  if (!choice) return "";
  return *choice == SafariFdaChoice::Granted ? "granted" : "revoked";
}

}  // namespace zorv::cross_app_consent
