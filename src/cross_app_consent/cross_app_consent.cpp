#include "cross_app_consent/cross_app_consent.h"

#include "commands/data.h"
#include "support/fs.h"
#include "support/json.h"

namespace zorv::cross_app_consent {

bool has_accepted_eula_in_data() {
  auto text = files::read_file(commands::data::canonical_data_path_static(), files::Links::Follow);
  if (!text) return false;
  auto doc = json::parse(*text);
  if (!doc || !doc->is_object()) return false;
  auto settings = doc->find("settings");
  if (settings == doc->end() || !settings->is_object()) return false;
  auto revision = settings->find("eulaAcceptedRevision");
  if (revision != settings->end() && revision->is_number() && revision->get<double>() > 0)
    return true;
  auto old = settings->find("eulaAccepted");
  return old != settings->end() && old->is_boolean() && old->get<bool>();
}

// Safari's settings are never readable here until the Safari services exist.
bool sync_safari_fda_access() { return false; }

}  // namespace zorv::cross_app_consent
