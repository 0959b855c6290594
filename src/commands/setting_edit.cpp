#include "commands/setting_edit.h"

#include <chrono>
#include <system_error>

#include "models/records.h"
#include "native_host/payload_cache.h"
#include "support/fs.h"

namespace zorv::commands::setting_edit {

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

bool is_non_negative_integer(const Json& value) {
  return value.is_number_unsigned();
}

namespace {

bool block_running(const Json& block, std::uint64_t now, OpenEnd open_end) {
  if (!block.is_object()) return false;
  auto start = block.find("startTime");
  if (start == block.end() || !is_non_negative_integer(*start) || start->get<std::uint64_t>() > now)
    return false;
  auto end = block.find("endTime");
  if (end == block.end() || end->is_null()) {
    if (open_end == OpenEnd::DoesNotRun) return false;
  } else if (!is_non_negative_integer(*end) || end->get<std::uint64_t>() <= now) {
    return false;
  }
  auto paused = block.find("isPaused");
  return !(paused != block.end() && paused->is_boolean() && paused->get<bool>());
}

}  // namespace

bool any_block_running(const Json& root, OpenEnd open_end) {
  auto blocks = root.find("activeBlocks");
  if (blocks == root.end() || !blocks->is_array()) return false;
  const std::uint64_t now = now_ms();
  for (const auto& b : *blocks)
    if (block_running(b, now, open_end)) return true;
  return false;
}

std::optional<Json> read_document(const data::AppDataDirResolver& app) {
  auto path = data::canonical_data_path(app);
  if (!path) return std::nullopt;
  auto text = files::read_file(*path);
  if (!text) return std::nullopt;
  auto doc = json::parse(*text);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

std::shared_ptr<const Json> read_settings(const data::AppDataDirResolver& app) {
  auto path = data::canonical_data_path(app);
  if (!path) return std::make_shared<const Json>();
  return native_host::shared_payloads().settings(*path);
}

Result<std::filesystem::path> edit(const data::AppDataDirResolver& app, const Change& change,
                                   const AfterWrite& after_write) {
  auto lock = data::lock_data_file();
  auto path_r = data::canonical_data_path(app);
  if (!path_r) return make_error(path_r.error());
  const std::filesystem::path path = *path_r;

  auto text = files::read_file_if_exists(path);
  if (!text) return make_error("read data: " + text.error());
  // Without a file the edit starts from the default record, so the file it writes still loads.
  auto doc = json::parse(*text ? **text : models::write_pretty(models::AppData{}));
  if (!doc) return make_error("read data: " + doc.error());
  Json& root = *doc;
  if (!root.is_object()) return make_error("read data: the data file does not hold a JSON object");
  if (!root.contains("settings")) root["settings"] = Json::object();
  Json& settings = root["settings"];
  if (!settings.is_object()) return make_error("\"settings\" of the data file is not an object");

  if (auto s = change(path, root, settings); !s) return make_error(s.error());

  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return make_error("write data: " + ec.message());
  if (auto s = data::write_data_file(path, json::dump_pretty(root), data::DataWrite::KeyEdit); !s)
    return make_error("write data: " + s.error());

  if (after_write) {
    if (auto s = after_write(path); !s) return make_error(s.error());
  }
  return path;
}

}  // namespace zorv::commands::setting_edit
