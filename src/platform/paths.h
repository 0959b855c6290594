// Where the user's folders and the system's folders are.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorv::platform {

// The Application Support folder, relative to the home folder.
inline constexpr std::string_view kApplicationSupport = "Library/Application Support";

// HOME when it names an absolute folder, else the password database's entry.
std::optional<std::filesystem::path> home_dir();
// kApplicationSupport under the home folder.
std::optional<std::filesystem::path> application_support_dir();
// "Library/Logs" under the home folder.
std::optional<std::filesystem::path> logs_dir();

// Every absolute system path ("/var/lib/...", "/etc/hosts", "/Applications") goes through here,
// so tests can move the whole system root into a temporary folder.
class SystemPaths {
 public:
  static std::filesystem::path resolve(std::string_view absolute);
  static const std::filesystem::path& root();
  // Only test programs call this; release builds always use "/".
  static void set_root_for_tests(std::filesystem::path root);
};

}  // namespace zorv::platform
