// What the single-setting commands share: reading the data file as an untyped document and one
// read-change-write of it under the data-file lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "commands/data.h"
#include "support/json.h"
#include "support/result.h"

namespace zorv::commands::setting_edit {

using Json = json::Json;

// The wall clock in milliseconds since the Unix epoch; 0 before the epoch.
std::uint64_t now_ms();

// A JSON integer written without a minus sign.
bool is_non_negative_integer(const Json& value);

// Whether an "activeBlocks" entry without an end ("endTime" absent or null) counts as running.
enum class OpenEnd { Runs, DoesNotRun };
// Some entry of the root's "activeBlocks" runs now: its start is not after now, its end is after
// now, and it is not paused.
bool any_block_running(const Json& root, OpenEnd open_end);

// The document at the canonical path, or nothing when it cannot be found, read or parsed.
std::optional<Json> read_document(const data::AppDataDirResolver& app);
// The same document's "settings" member, null when there is none, through the process's shared
// reading, which parses the file once per change: for getters that the page asks often.
std::shared_ptr<const Json> read_settings(const data::AppDataDirResolver& app);

// Gets the root object and its "settings" object; an error it answers ends the edit unwritten.
using Change =
    std::function<Status(const std::filesystem::path& data_file, Json& root, Json& settings)>;
// Runs after the write with the lock still held; its error is the edit's answer.
using AfterWrite = std::function<Status(const std::filesystem::path& data_file)>;

// A missing file starts from the default record; a file that cannot be read or parsed, a root
// that is not an object and a "settings" that is not an object answer an error and write nothing.
// The document is written with sorted keys, pretty. Answers the path written.
Result<std::filesystem::path> edit(const data::AppDataDirResolver& app, const Change& change,
                                   const AfterWrite& after_write = {});

}  // namespace zorv::commands::setting_edit
