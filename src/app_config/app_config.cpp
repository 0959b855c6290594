#include "app_config/app_config.h"

#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "app_config/permission_list.h"
#include "support/identity.h"
#include "support/stack_thread.h"

namespace zorv::app_config {
namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) {
    return make_error("invalid " + std::string(what) + ": " + std::string(text));
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return make_error("invalid " + std::string(what) + ": " + std::string(text));
  }
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones of a pre-release carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      if (!is_alpha(c) && !is_digit(c) && c != '-') return false;
      numeric = numeric && is_digit(c);
    }
    if (numeric_rule && numeric && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

ContentSecurityPolicy make_policy() {
  return ContentSecurityPolicy{{
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", "'unsafe-inline'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "asset:", "https://asset.localhost", "data:"}},
      {"font-src", {"'self'", "data:"}},
      {"connect-src",
       {"'self'", "ipc:", "http://ipc.localhost", "https://ipc.localhost", kEmojiDataOrigin,
        kUpdateHostOrigin}},
  }};
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) {
    return make_error("invalid URL: " + std::string(text));
  }
  Url url;
  for (char c : text.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return make_error("invalid URL scheme: " + std::string(text));
    }
    url.scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::string_view rest = text.substr(colon + 3);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos) {
    auto port = parse_number(authority.substr(port_colon + 1), "URL port");
    if (!port || *port == 0 || *port > 65535)
      return make_error("invalid URL port: " + std::string(text));
    url.port = static_cast<std::uint16_t>(*port);
    authority = authority.substr(0, port_colon);
  }
  if (authority.empty() || authority.find_first_of("@ \t") != std::string_view::npos) {
    return make_error("invalid URL host: " + std::string(text));
  }
  url.host = std::string(authority);
  return url;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build, false))
      return make_error("invalid version: " + std::string(text));
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true))
      return make_error("invalid version: " + std::string(text));
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return make_error("invalid version: " + std::string(text));
    auto number = parse_number(core.substr(0, dot), "version");
    if (!number) return make_error("invalid version: " + std::string(text));
    *parts[i] = *number;
    core = dot == std::string_view::npos ? std::string_view() : core.substr(dot + 1);
  }
  return version;
}

std::string ContentSecurityPolicy::render(std::span<const std::string_view> script_hashes) const {
  std::string out;
  for (const PolicyDirective& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (std::string_view source : directive.sources) {
      out += ' ';
      out += source;
    }
    if (directive.name == "script-src") {
      for (std::string_view hash : script_hashes) {
        out += ' ';
        out += hash;
      }
    }
  }
  return out;
}

const ContentSecurityPolicy& content_security_policy() {
  static const ContentSecurityPolicy policy = make_policy();
  return policy;
}

std::string policy_for_page(std::string_view page) {
  const AssetTable& table = asset_table();
  std::vector<std::string_view> hashes(table.script_hashes.begin(), table.script_hashes.end());
  for (const PageScriptHashes& entry : table.pages) {
    if (entry.page == page) hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
  }
  return content_security_policy().render(hashes);
}

Result<AppConfig> build_config() {
  auto development_url = parse_url(kDevelopmentUrl);
  if (!development_url) return make_error(development_url.error());
  auto version = parse_semantic_version(identity::kPackageVersion);
  if (!version) return make_error(version.error());
  if (Status list = validate_permission_list(); !list) return make_error(list.error());
  const RgbaImage& icon = default_window_icon_image();
  if (static_cast<std::size_t>(icon.width) * icon.height * 4 != icon.rgba.size()) {
    return make_error("the default window icon has the wrong size");
  }

  AppConfig config;
  config.identity.product_name = identity::kProductName;
  config.identity.version = identity::kPackageVersion;
  config.identity.identifier = identity::kAppIdentifier;
  config.build.development_url = std::move(*development_url);
  config.build.frontend_dist = kFrontendDist;
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.package.name = identity::kProductName;
  config.package.version = std::move(*version);
  config.package.authors = "Rarazivid <hello@rarazivid.com>";
  config.package.description = "Zorv Block - block distracting websites and apps to stay focused";
  config.package.package_name = "zorv-block";
  config.policy = &content_security_policy();
  config.assets = &asset_table();
  config.default_window_icon = icon;
  return config;
}

Result<const AppConfig*> build_config_on_own_thread() {
  static std::mutex mutex;
  static std::unique_ptr<const AppConfig> built;
  std::lock_guard lock(mutex);
  if (built) return built.get();

  std::optional<Result<AppConfig>> result;
  const Status started = run_on_thread_with_stack(kConfigThreadStack, [&result] {
    try {
      result.emplace(build_config());
    } catch (const std::exception& error) {
      result.emplace(make_error(error.what()));
    }
  });
  if (!started) return make_error("unable to create thread with 8MiB stack");
  if (!*result)
    return make_error("error while creating the application configuration: " + result->error());
  built = std::make_unique<const AppConfig>(std::move(result->value()));
  return built.get();
}

}  // namespace zorv::app_config
