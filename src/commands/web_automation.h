// Web automation's managed state, its starts and its Automation permission commands.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"
#include "support/result.h"
#include "web_automation/web_automation.h"

namespace zorv::commands::web_automation {

// Managed state: one lock around an optional handle of the tab loop.
struct WebAutomationState {
  ~WebAutomationState() {
    if (handle) handle->release_app();
  }
  std::mutex mutex;
  std::shared_ptr<zorv::web_automation::WebAutomationHandle> handle;
};

// The block page's file URL under the resource folder.
std::optional<std::string> resolve_block_page_url(platform::shell::App& app);

// The setup step's start: the state must be registered, else the process ends.
void auto_start(platform::shell::App& app);
void web_automation_start(platform::shell::App& app, WebAutomationState& state);
void web_automation_pause(WebAutomationState& state);
// Blocking: the caller runs it on the blocking pool.
Result<std::vector<zorv::web_automation::PermissionInfo>> web_automation_permission_status(
    platform::shell::App& app, WebAutomationState& state, std::optional<bool> launch_probe);
// Blocking: the caller runs it on the blocking pool.
Status request_automation_permission(std::string_view browser);

}  // namespace zorv::commands::web_automation
