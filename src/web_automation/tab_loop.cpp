#include "web_automation/tab_loop.h"

#include <fmt/format.h>

#include <charconv>
#include <thread>

#include "commands/data.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"
#include "web_automation/url_text.h"

namespace zorv::web_automation {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t kBackoffWhileBlockedSecs = 5;
constexpr std::uint64_t kBackoffIdleSecs = 30;

std::optional<std::uint32_t> listing_number(std::string_view field) {
  const std::string trimmed = text::trim(field);
  std::string_view digits = trimmed;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Each suffix of the host at a label boundary that still holds two labels, longest first:
// "a.b.c", "b.c". A single label ("c", "com") names no site, only a whole top-level domain.
template <typename F>
void for_each_suffix(std::string_view host, F&& f) {
  for (std::string_view rest = host;;) {
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot + 1 == rest.size()) return;
    if (f(rest)) return;
    rest.remove_prefix(dot + 1);
  }
}

std::string statement(const TabAction& action, std::string_view target) {
  return fmt::format("  try\n    set URL of tab {} of window {} to {}\n  end try\n", action.tab,
                     action.window, applescript_literal(target));
}

}  // namespace

std::string tab_listing_script(SupportedBrowser browser) {
  return fmt::format(
      "set _sep to tab\n"
      "set _eol to linefeed\n"
      "if application \"{0}\" is running then\n"
      "  tell application \"{0}\"\n"
      "    set _out to \"\"\n"
      "    set _wi to 0\n"
      "    repeat with w in windows\n"
      "      set _wi to _wi + 1\n"
      "      try\n"
      "        set _tabs to tabs of w\n"
      "      on error\n"
      "        set _tabs to {{}}\n"
      "      end try\n"
      "      set _ti to 0\n"
      "      repeat with t in _tabs\n"
      "        set _ti to _ti + 1\n"
      "        try\n"
      "          set _u to URL of t\n"
      "        on error\n"
      "          set _u to \"\"\n"
      "        end try\n"
      "        set _out to _out & _wi & _sep & _ti & _sep & _u & _eol\n"
      "      end repeat\n"
      "    end repeat\n"
      "    return _out\n"
      "  end tell\n"
      "else\n"
      "  return \"\"\n"
      "end if",
      browser.app_name());
}

std::vector<Tab> parse_tab_listing(std::string_view output) {
  std::vector<Tab> rows;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = output.size();
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (ended && line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const size_t first = line.find('\t');
    if (first == std::string_view::npos) continue;
    const size_t second = line.find('\t', first + 1);
    const std::string_view window = line.substr(0, first);
    const std::string_view tab = second == std::string_view::npos
                                     ? line.substr(first + 1)
                                     : line.substr(first + 1, second - first - 1);
    const std::string_view url =
        second == std::string_view::npos ? std::string_view() : line.substr(second + 1);
    auto w = listing_number(window);
    auto t = listing_number(tab);
    if (!w || !t) continue;
    rows.push_back({std::string(url), *w, *t});
  }
  return rows;
}

BlockedSet::BlockedSet(std::shared_ptr<const native_host::Payload> payload,
                       std::string block_page_url)
    : payload_(std::move(payload)), block_page_url_(std::move(block_page_url)) {
  domains_.reserve(payload_->blocklist.size());
  first_block_.reserve(payload_->blocklist.size());
  for (const auto& domain : payload_->blocklist) domains_.emplace(domain);
  for (size_t i = 0; i < payload_->blocks.size(); ++i)
    for (const auto& domain : payload_->blocks[i].domains) first_block_.emplace(domain, i);
}

const native_host::BlockInfo* BlockedSet::block_for(std::string_view host) const {
  const auto& blocks = payload_->blocks;
  size_t best = blocks.size();
  for_each_suffix(host, [&](std::string_view suffix) {
    if (auto it = first_block_.find(suffix); it != first_block_.end() && it->second < best)
      best = it->second;
    return false;
  });
  return best < blocks.size() ? &blocks[best] : nullptr;
}

bool BlockedSet::blocked(std::string_view host) const {
  bool found = false;
  for_each_suffix(host, [&](std::string_view suffix) {
    found = domains_.contains(suffix);
    return found;
  });
  return found;
}

bool BlockedSet::shows_block_page(std::string_view url) const {
  if (!url.starts_with(block_page_url_)) return false;
  const std::string_view rest = url.substr(block_page_url_.size());
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

std::string BlockedSet::block_page_for(std::string_view url, std::string_view host,
                                       bool with_u) const {
  std::vector<std::string> pairs;
  if (with_u) pairs.push_back("u=" + pct_encode(url));
  if (const auto* block = block_for(host)) {
    pairs.push_back("id=" + pct_encode(block->blocklistId));
    if (block->name) pairs.push_back("name=" + pct_encode(*block->name));
    if (block->emoji) pairs.push_back("emoji=" + pct_encode(*block->emoji));
    if (block->color) pairs.push_back("color=" + pct_encode(*block->color));
    pairs.push_back("source=" + pct_encode(block->source));
    if (block->endsAt) pairs.push_back(fmt::format("endsAt={}", *block->endsAt));
    if (block->startedAt) pairs.push_back(fmt::format("startedAt={}", *block->startedAt));
  }
  std::string out = block_page_url_;
  for (size_t i = 0; i < pairs.size(); ++i) {
    out += i == 0 ? '?' : '&';
    out += pairs[i];
  }
  return out;
}

std::optional<TabAction> decide_tab_action(const Tab& row, const BlockedSet& blocked) {
  if (blocked.shows_block_page(row.url)) {
    if (!blocked.empty()) return std::nullopt;
    auto back = blocked_url_of(row.url);
    // A decoded address may hold a control character, which must never reach a script.
    if (!back || !is_http_url(*back) || has_control_character(*back)) return std::nullopt;
    return TabAction{row.window, row.tab, std::move(*back), std::nullopt};
  }
  if (blocked.empty() || !is_http_url(row.url)) return std::nullopt;
  auto raw_host = hostname_of(row.url);
  if (!raw_host) return std::nullopt;
  // The form the stored entries have: a Unicode host in its IDNA ASCII form.
  const auto host = native_host::stored_domain(*raw_host);
  if (identity::is_protected_domain(host) || !blocked.blocked(host)) return std::nullopt;
  std::string target = blocked.block_page_for(row.url, host, true);
  if (has_control_character(target)) return std::nullopt;
  return TabAction{row.window, row.tab, std::move(target),
                   blocked.block_page_for(row.url, host, false)};
}

std::vector<ActionScript> build_action_scripts(SupportedBrowser browser,
                                               const std::vector<TabAction>& actions) {
  const std::string head = fmt::format(
      "if application \"{0}\" is running then\n  tell application \"{0}\"\n", browser.app_name());
  const std::string tail = "  end tell\nend if";
  const size_t budget = kMaxActionScriptBytes - head.size() - tail.size();
  std::vector<ActionScript> scripts;
  std::string body;
  size_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    scripts.push_back({head + body + tail, count});
    body.clear();
    count = 0;
  };
  for (const auto& action : actions) {
    std::string s = statement(action, action.target);
    if (s.size() > budget && action.short_target) s = statement(action, *action.short_target);
    if (s.size() > budget) continue;
    if (body.size() + s.size() > budget) flush();
    body += s;
    ++count;
  }
  flush();
  return scripts;
}

TickParts app_tick_parts(std::shared_ptr<WebAutomationHandle> handle) {
  TickParts parts;
  parts.data_path = [handle]() -> std::optional<std::filesystem::path> {
    std::optional<std::filesystem::path> path;
    handle->with_app([&](platform::shell::App& app) {
      const commands::data::ShellDataDir dirs(app);
      if (auto found = commands::data::canonical_data_path(dirs)) path = *found;
    });
    return path;
  };
  parts.events = [handle](std::string_view event, const nlohmann::ordered_json& payload) {
    handle->with_app([&](platform::shell::App& app) { app_events(app)(event, payload); });
  };
  parts.alive = [handle] { return handle->with_app([](platform::shell::App&) {}); };
  return parts;
}

void tick(const TickParts& parts, WebAutomationHandle& handle, const std::string& block_page_url,
          PassMemory& memory) {
  const auto path = parts.data_path ? parts.data_path() : std::nullopt;
  auto payload = path ? parts.evaluate(*path) : nullptr;
  if (!payload) payload = std::make_shared<const native_host::Payload>();
  const bool had_blocked_domains = memory.had_blocked_domains;
  memory.had_blocked_domains = !payload->blocklist.empty();
  if (!memory.had_blocked_domains && !had_blocked_domains) {
    memory.blocked.reset();
    return;
  }
  if (!memory.blocked || memory.blocked->payload() != payload ||
      memory.blocked->block_page_url() != block_page_url)
    memory.blocked = std::make_unique<const BlockedSet>(std::move(payload), block_page_url);
  const BlockedSet& blocked = *memory.blocked;

  std::vector<SupportedBrowser> kept;
  for (auto browser : parts.running()) {
    const auto again = parts.data_path ? parts.data_path() : std::nullopt;
    if (again && parts.method(*again, browser.key()) == blocking_method::BlockingMethod::Extension)
      continue;
    kept.push_back(browser);
  }
  const std::uint64_t backoff = blocked.empty() ? kBackoffIdleSecs : kBackoffWhileBlockedSecs;

  for (auto browser : kept) {
    const Instant now = monotonic_now();
    if (auto entry = handle.entry(browser);
        entry && entry->state == PermissionState::Denied && now < entry->retry_at)
      continue;
    const ScriptResult listing = parts.run_script(tab_listing_script(browser));
    if (!listing.ok()) {
      if (listing.error.is_not_authorized())
        set_perm_inner(parts.events, handle, browser, PermissionState::Denied, backoff);
      else
        log::debug(kLogTarget, "web_automation: read tabs for {} failed: {}", browser.label(),
                   text::debug_escape(listing.error.text));
      continue;
    }
    const auto rows = parse_tab_listing(*listing.output);
    set_perm_inner(parts.events, handle, browser, PermissionState::Granted, 0);

    std::vector<TabAction> actions;
    for (const auto& row : rows)
      if (auto action = decide_tab_action(row, blocked)) actions.push_back(std::move(*action));
    const auto scripts = build_action_scripts(browser, actions);
    if (scripts.empty()) {
      log::debug(kLogTarget, "web_automation: {} — {} tab(s), {} blocked domain(s), nothing to do",
                 browser.label(), rows.size(), blocked.domain_count());
      continue;
    }
    for (const auto& script : scripts) {
      const ScriptResult applied = parts.run_script(script.text);
      if (applied.ok()) {
        log::info(kLogTarget,
                  "web_automation: applied {} tab action(s) to {} (redirect to / restore from "
                  "block page)",
                  script.actions, browser.label());
        continue;
      }
      log::warn(kLogTarget, "web_automation: applying {} redirect(s) to {} failed: {}",
                script.actions, browser.label(), applied.error.debug_text());
      if (applied.error.is_not_authorized()) {
        set_perm_inner(parts.events, handle, browser, PermissionState::Denied, backoff);
        // The rest would be refused the same way.
        break;
      }
    }
  }
}

void loop_once(const TickParts& parts, WebAutomationHandle& handle,
               const std::string& block_page_url, PassMemory& memory) {
  if (!parts.alive() || !handle.enabled()) return;
  tick(parts, handle, block_page_url, memory);
}

std::shared_ptr<WebAutomationHandle> start(platform::shell::App& app, std::string block_page_url) {
  auto handle = std::make_shared<WebAutomationHandle>();
  handle->bind_app(&app);
  std::thread([handle, url = std::move(block_page_url)] {
    const TickParts parts = app_tick_parts(handle);
    PassMemory memory;
    for (;;) {
      // The sleep comes first: the first pass begins a second after the start.
      std::this_thread::sleep_for(1s);
      loop_once(parts, *handle, url, memory);
    }
  }).detach();
  return handle;
}

}  // namespace zorv::web_automation
