#include "web_automation/osascript.h"

#include <chrono>

#include "platform/paths.h"
#include "platform/runner.h"
#include "support/text.h"

namespace zorv::web_automation {

std::mutex APPLE_EVENTS;

namespace {

using namespace std::chrono_literals;

constexpr auto kTimeLimit = 8000ms;

std::string utf8_or_empty(std::string bytes) {
  return text::is_valid_utf8(bytes) ? std::move(bytes) : std::string();
}

}  // namespace

std::string AutomationError::debug_text() const {
  if (kind == Kind::NotAuthorized) return "NotAuthorized";
  return "Other(" + text::debug_quote(text) + ")";
}

ScriptResult run_osascript(const std::string& script) {
  std::lock_guard lock(APPLE_EVENTS);
  const platform::runner::Command command{
      platform::SystemPaths::resolve("/usr/bin/osascript").string(), {"-e", script}};
  auto run = platform::runner::run(command, {.time_limit = kTimeLimit});
  if (!run) return ScriptResult::failure(AutomationError::other("spawn osascript: " + run.error()));
  if (run->wait_error)
    return ScriptResult::failure(AutomationError::other("wait osascript: " + *run->wait_error));
  if (run->timed_out)
    return ScriptResult::failure(AutomationError::other("osascript timed out after 8s"));
  if (run->success()) return ScriptResult::success(utf8_or_empty(std::move(run->out)));
  const std::string err = utf8_or_empty(std::move(run->err));
  if (err.find("-1743") != std::string::npos ||
      err.find("Not authorized to send Apple events") != std::string::npos)
    return ScriptResult::failure(AutomationError::not_authorized());
  return ScriptResult::failure(AutomationError::other(text::trim(err)));
}

}  // namespace zorv::web_automation
