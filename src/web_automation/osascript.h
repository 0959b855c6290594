// The one road by which web automation talks to browsers: an AppleScript run by the system's
// script tool as a child, at most 8 seconds, one at a time in the whole process.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace zorv::web_automation {

struct AutomationError {
  enum class Kind { NotAuthorized, Other };
  Kind kind = Kind::Other;
  std::string text;  // only for Other

  static AutomationError not_authorized() { return {Kind::NotAuthorized, {}}; }
  static AutomationError other(std::string text) { return {Kind::Other, std::move(text)}; }
  bool is_not_authorized() const { return kind == Kind::NotAuthorized; }
  // "NotAuthorized" or Other("text") with the text debug-quoted.
  std::string debug_text() const;
  bool operator==(const AutomationError&) const = default;
};

// A run's standard output, or why it failed.
struct ScriptResult {
  std::optional<std::string> output;
  AutomationError error;

  static ScriptResult success(std::string out) { return {std::move(out), {}}; }
  static ScriptResult failure(AutomationError e) { return {std::nullopt, std::move(e)}; }
  bool ok() const { return output.has_value(); }
};

// Guards no data: held for the whole of every script run, so no two scripts drive the browsers
// at once.
extern std::mutex APPLE_EVENTS;

// "/usr/bin/osascript" (under the system root) with "-e" and the script as one argument, no shell.
ScriptResult run_osascript(const std::string& script);

}  // namespace zorv::web_automation
