// The application configuration: the one read-only record the desktop shell is built from. Fixed
// when the executable is built; nothing of it is read from disk.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/asset_table.h"
#include "support/result.h"

namespace zorv::app_config {

// The two outside hosts the pages may reach: the emoji picker's data and the update check's
// version file.
inline constexpr std::string_view kEmojiDataOrigin = "https://cdn.jsdelivr.net";
inline constexpr std::string_view kUpdateHostOrigin = "https://static.rarazivid.com";

inline constexpr std::string_view kDevelopmentUrl = "http://127.0.0.1:5173/";
inline constexpr std::string_view kFrontendDist = "../dist";
inline constexpr std::string_view kMainWindowPattern = "main";

struct Url {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

// Absolute URLs of the form scheme://host[:port][/path]; enough for the configured constants.
Result<Url> parse_url(std::string_view text);

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  nlohmann::json plugin_settings =
      nlohmann::json::object();  // the configuration declares no window
};

struct BuildSettings {
  Url development_url;
  std::string frontend_dist;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct PolicyDirective {
  std::string_view name;
  std::vector<std::string_view> sources;
};

struct ContentSecurityPolicy {
  std::vector<PolicyDirective> directives;

  // The policy with the given hash sources appended to "script-src".
  std::string render(std::span<const std::string_view> script_hashes) const;
};

// The configured policy, before any hash is added.
const ContentSecurityPolicy& content_security_policy();

// The policy of one HTML page: every page's hashes, then the page's own inline-script hashes.
std::string policy_for_page(std::string_view page);

struct AppConfig {
  Identity identity;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  PackageInfo package;
  const ContentSecurityPolicy* policy = nullptr;
  const AssetTable* assets = nullptr;
  RgbaImage default_window_icon;
};

// Parses the constants that need parsing; a failure means the build is broken.
Result<AppConfig> build_config();

// Builds the configuration once per process on a thread with an 8 MiB stack and joins it. On
// failure the error is the one line start-up prints before it exits with status 101.
Result<const AppConfig*> build_config_on_own_thread();

}  // namespace zorv::app_config
