#include "commands/browser_open.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

#include "commands/browser_ext.h"
#include "platform/paths.h"
#include "platform/runner.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::commands::browser_ext {
namespace {

struct Browser {
  std::string_view name;
  std::string_view application;
};
constexpr std::array<Browser, 4> kBrowsers{{{"edge", "Microsoft Edge"},
                                            {"brave", "Brave Browser"},
                                            {"safari", "Safari"},
                                            {"firefox", "Firefox"}}};
constexpr std::string_view kDefaultApplication = "Google Chrome";

std::string open_tool() {
  return platform::SystemPaths::resolve("/usr/bin/open").string();
}

Result<platform::runner::Outcome> run_open(std::vector<std::string> args) {
  return platform::runner::run({open_tool(), std::move(args)});
}

std::string trimmed_stderr(const platform::runner::Outcome& outcome) {
  return text::trim(text::utf8_lossy(outcome.err));
}

// An address taken apart as far as the openers need it.
struct ParsedUrl {
  std::string scheme;  // lower-cased
  std::string host;    // lower-cased, without user information and port
  std::string_view path;
};

// No white space or control character anywhere, valid UTF-8, so nothing the page sends can be
// taken for an option or split into two arguments by a later tool.
bool clean(std::string_view url) {
  const auto* s = reinterpret_cast<const uint8_t*>(url.data());
  const auto length = static_cast<int32_t>(url.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || u_isUWhiteSpace(c) || u_iscntrl(c) || c == 0x7F) return false;
  }
  return true;
}

std::optional<ParsedUrl> parse_url(std::string_view url) {
  if (!clean(url)) return std::nullopt;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = url.substr(0, colon);
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(scheme[0])) return std::nullopt;
  for (char c : scheme)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  auto rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  const auto authority_end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, authority_end);
  auto after =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority[0] == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else if (auto c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c);
  }
  if (!port.empty()) {
    if (port[0] != ':') return std::nullopt;
    for (char c : port.substr(1))
      if (c < '0' || c > '9') return std::nullopt;
  }
  const auto path_end = after.find_first_of("?#");
  return ParsedUrl{text::ascii_lower(scheme), text::ascii_lower(host), after.substr(0, path_end)};
}

enum class UrlKind { AppStore, Web, Refused };

UrlKind classify(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return UrlKind::Refused;
  if (parsed->scheme == "macappstore" || parsed->scheme == "itms-apps") return UrlKind::AppStore;
  if (parsed->scheme != "http" && parsed->scheme != "https") return UrlKind::Refused;
  if (parsed->host.empty()) return UrlKind::Refused;
  if (parsed->host == identity::kAppStoreWebHost &&
      parsed->path.find("/app/") != std::string_view::npos)
    return UrlKind::AppStore;
  return UrlKind::Web;
}

// 31 lines, each ended by a line feed: activate, open Settings, then three ways to the
// Extensions button, each tried only when the ones before did not click.
constexpr std::string_view kSafariSettingsScript =
    "tell application \"Safari\" to activate\n"
    "delay 0.4\n"
    "tell application \"System Events\"\n"
    "\ttell process \"Safari\"\n"
    "\t\tkeystroke \",\" using command down\n"
    "\t\tdelay 1.0\n"
    "\t\tset clicked to false\n"
    "\t\ttry\n"
    "\t\t\tclick button \"Extensions\" of toolbar 1 of window 1\n"
    "\t\t\tset clicked to true\n"
    "\t\tend try\n"
    "\t\tif not clicked then\n"
    "\t\t\ttry\n"
    "\t\t\t\tclick button \"Extensions\" of group 1 of scroll area 1 of group 1 of group 2 of "
    "splitter group 1 of group 1 of window 1\n"
    "\t\t\t\tset clicked to true\n"
    "\t\t\tend try\n"
    "\t\tend if\n"
    "\t\tif not clicked then\n"
    "\t\t\trepeat with candidate in (UI elements of scroll area 1 of group 1 of group 2 of "
    "splitter group 1 of group 1 of window 1)\n"
    "\t\t\t\ttry\n"
    "\t\t\t\t\tif name of candidate is \"Extensions\" then\n"
    "\t\t\t\t\t\tclick candidate\n"
    "\t\t\t\t\t\tset clicked to true\n"
    "\t\t\t\t\t\texit repeat\n"
    "\t\t\t\t\tend if\n"
    "\t\t\t\tend try\n"
    "\t\t\tend repeat\n"
    "\t\tend if\n"
    "\t\tif not clicked then error \"Could not open Safari Extensions settings\"\n"
    "\tend tell\n"
    "end tell\n";

}  // namespace

std::string normalize_browser_name(std::string_view browser) {
  return text::ascii_lower(text::trim(browser));
}

std::string_view browser_application(std::string_view browser) {
  const std::string name = normalize_browser_name(browser);
  for (const auto& b : kBrowsers)
    if (b.name == name) return b.application;
  return kDefaultApplication;
}

Status open_url_in_browser(std::string_view browser, std::string_view url) {
  switch (classify(url)) {
    case UrlKind::Refused:
      return make_error("refused URL: " + text::debug_quote(url));
    case UrlKind::AppStore: {
      auto run = run_open({std::string(url)});
      if (!run) return make_error("open App Store URL: " + run.error());
      return ok_status();
    }
    case UrlKind::Web:
      break;
  }
  const std::string application(browser_application(browser));
  auto run = run_open({"-a", application, std::string(url)});
  if (!run) return make_error(fmt::format("open -a {}: {}", application, run.error()));
  return ok_status();
}

Status open_browser_extension_settings(std::string_view browser) {
  const std::string name = normalize_browser_name(browser);
  if (name == "safari") {
    auto script = open_safari_extensions_settings_applescript();
    if (script) return ok_status();
    log::warn(kLogTarget, "osascript for Safari Extensions settings failed ({}), activating Safari",
              script.error());
    log::debug_if_failed(kLogTarget, "activating Safari", run_open({"-a", "Safari"}));
    return ok_status();
  }
  std::string page;
  if (name == "firefox")
    page = "about:addons";
  else if (name == "edge")
    page = fmt::format("edge://extensions/?id={}", identity::kEdgeAddonsId);
  else if (name == "brave")
    page = fmt::format("brave://extensions/?id={}", identity::kChromeWebStoreId);
  else
    page = fmt::format("chrome://extensions/?id={}", identity::kChromeWebStoreId);
  const std::string application(browser_application(name));
  auto run = run_open({"-a", application, page});
  if (!run) return make_error("spawn /usr/bin/open: " + run.error());
  if (run->success()) return ok_status();
  return make_error(fmt::format("`open -a {}` exited with {}: {}", application, run->status_text(),
                                trimmed_stderr(*run)));
}

std::string_view safari_settings_script() {
  return kSafariSettingsScript;
}

Status open_safari_extensions_settings_applescript() {
  auto run = platform::runner::run({"osascript", {"-e", std::string(kSafariSettingsScript)}});
  if (!run) return make_error("osascript: " + run.error());
  if (run->success()) return ok_status();
  return make_error(trimmed_stderr(*run));
}

}  // namespace zorv::commands::browser_ext
