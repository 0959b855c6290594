#include "commands/grace.h"

#include <fmt/format.h>

#include <algorithm>

#include "commands/setting_edit.h"

namespace zorv::commands::grace {
namespace {

using json::Json;
using setting_edit::is_non_negative_integer;

std::optional<std::uint64_t> stored_seconds(const Json& settings) {
  auto value = settings.find("extensionGraceSeconds");
  if (value == settings.end() || !is_non_negative_integer(*value)) return std::nullopt;
  return value->get<std::uint64_t>();
}

}  // namespace

std::optional<Json> read_data(const data::AppDataDirResolver& app) {
  return setting_edit::read_document(app);
}

std::uint64_t get_extension_grace_seconds(const data::AppDataDirResolver& app) {
  const auto settings = setting_edit::read_settings(app);
  if (!settings->is_object()) return kDefaultSeconds;
  auto stored = stored_seconds(*settings);
  return stored ? std::clamp(*stored, kMinSeconds, kMaxSeconds) : kDefaultSeconds;
}

Result<std::uint64_t> set_extension_grace_seconds(const data::AppDataDirResolver& app,
                                                  std::uint64_t seconds) {
  const std::uint64_t requested = std::clamp(seconds, kMinSeconds, kMaxSeconds);
  auto written = setting_edit::edit(
      app, [&](const std::filesystem::path&, Json& root, Json& settings) -> Status {
        const std::uint64_t current = stored_seconds(settings).value_or(kDefaultSeconds);
        if (requested > current &&
            setting_edit::any_block_running(root, setting_edit::OpenEnd::DoesNotRun))
          return make_error(
              fmt::format("Can't increase the grace period while a block is active \u2014 only "
                          "decreases are allowed during a "
                          "focus session. Current value: {}s.",
                          current));
        settings["extensionGraceSeconds"] = requested;
        return ok_status();
      });
  if (!written) return make_error(written.error());
  return requested;
}

}  // namespace zorv::commands::grace
