// The tab loop: once a second, while enabled, list the tabs of every running browser on web
// automation, send tabs of blocked sites to the block page, and send them back in the first pass
// after nothing is blocked any more. The block page's query carries the tab's address, so the
// loop keeps no list of what it redirected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "blocking_method/blocking_method.h"
#include "native_host/block_evaluator.h"
#include "native_host/payload_cache.h"
#include "web_automation/osascript.h"
#include "web_automation/web_automation.h"

namespace zorv::web_automation {

struct Tab {
  std::string url;
  std::uint32_t window = 0;  // from 1, in AppleScript's order
  std::uint32_t tab = 0;     // from 1 within the window
  bool operator==(const Tab&) const = default;
};

struct TabAction {
  std::uint32_t window = 0;
  std::uint32_t tab = 0;
  std::string target;
  // A redirect's block-page address without "u", for an address too long for one script.
  std::optional<std::string> short_target;
  bool operator==(const TabAction&) const = default;
};

// The largest action script sent in one run: Linux refuses one argument of 128 KiB.
inline constexpr std::size_t kMaxActionScriptBytes = 100000;

std::string tab_listing_script(SupportedBrowser browser);
// One row per "window TAB tab TAB url" line; lines that do not parse are dropped.
std::vector<Tab> parse_tab_listing(std::string_view output);

// What one pass knows about blocking, with the host look-ups prepared once.
class BlockedSet {
 public:
  BlockedSet(std::shared_ptr<const native_host::Payload> payload, std::string block_page_url);
  BlockedSet(const BlockedSet&) = delete;
  BlockedSet& operator=(const BlockedSet&) = delete;
  const std::shared_ptr<const native_host::Payload>& payload() const { return payload_; }
  const std::string& block_page_url() const { return block_page_url_; }
  bool empty() const { return payload_->blocklist.empty(); }
  std::size_t domain_count() const { return payload_->blocklist.size(); }
  // The first block, in the evaluator's order, one of whose domains covers the host.
  const native_host::BlockInfo* block_for(std::string_view host) const;
  bool blocked(std::string_view host) const;
  // Our block page, optionally followed by a query or fragment.
  bool shows_block_page(std::string_view url) const;
  // The block page with "u" and the covering block's details; without "u" when asked.
  std::string block_page_for(std::string_view url, std::string_view host, bool with_u) const;

 private:
  // The look-ups view the payload's own strings.
  std::shared_ptr<const native_host::Payload> payload_;
  std::string block_page_url_;
  std::unordered_set<std::string_view> domains_;
  // Each domain of a block, and the index of the first block that holds it.
  std::unordered_map<std::string_view, std::size_t> first_block_;
};

std::optional<TabAction> decide_tab_action(const Tab& row, const BlockedSet& blocked);
// The browser's actions, in order, in scripts of at most kMaxActionScriptBytes; each with the
// number of actions it carries. A restore too long for any script is left out.
struct ActionScript {
  std::string text;
  std::size_t actions = 0;
};
std::vector<ActionScript> build_action_scripts(SupportedBrowser browser,
                                               const std::vector<TabAction>& actions);

// What a pass reaches outside itself; the defaults are the real ones.
struct TickParts {
  std::function<std::optional<std::filesystem::path>()> data_path;
  std::function<std::shared_ptr<const native_host::Payload>(const std::filesystem::path&)>
      evaluate =
          [](const std::filesystem::path& p) { return native_host::shared_payloads().current(p); };
  std::function<blocking_method::BlockingMethod(const std::filesystem::path&, std::string_view)>
      method = blocking_method::method_for_key_at_path;
  std::function<std::vector<SupportedBrowser>()> running = running_supported_browsers;
  std::function<ScriptResult(const std::string&)> run_script = run_osascript;
  EventSink events;
  // False once the application is gone: the loop then skips its passes.
  std::function<bool()> alive = [] { return true; };
};

// Reaches the application through the handle's binding.
TickParts app_tick_parts(std::shared_ptr<WebAutomationHandle> handle);

// The loop's memory of its previous pass.
struct PassMemory {
  bool had_blocked_domains = false;
  // Reused while the evaluation hands out the same payload.
  std::unique_ptr<const BlockedSet> blocked;
};

void tick(const TickParts& parts, WebAutomationHandle& handle, const std::string& block_page_url,
          PassMemory& memory);

// One turn of the loop after its sleep: the flag is read under the lock, the pass runs without it.
void loop_once(const TickParts& parts, WebAutomationHandle& handle,
               const std::string& block_page_url, PassMemory& memory);

}  // namespace zorv::web_automation
