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
inline constexpr std::string_view kLogTargetRoot = "zorv_block_lib";

}  // namespace zorv::identity
