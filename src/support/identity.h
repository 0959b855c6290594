// The application's fixed names, shared by every mode.
#pragma once

#include <string_view>

namespace zorv::identity {

inline constexpr std::string_view kProductName = "Zorv Block";
inline constexpr std::string_view kPackageVersion = "3.1.9";
inline constexpr std::string_view kAppIdentifier = "com.rarazivid";
inline constexpr std::string_view kDataFileName = "zorv-block-data.json";
inline constexpr std::string_view kSharedDataDir = "/var/lib/zorv-block";
inline constexpr std::string_view kAppGroup = "group.com.rarazivid.shared";
inline constexpr std::string_view kNativeHostName = "com.yarrowfell.calmgarden";
// The extension's Firefox add-on identifier: Firefox passes it to the host, and its host
// manifest allows exactly this extension.
inline constexpr std::string_view kFirefoxAddonId = "calm-garden@yarrowfell.com";
inline constexpr std::string_view kLogTargetRoot = "zorv_block_lib";

}  // namespace zorv::identity
