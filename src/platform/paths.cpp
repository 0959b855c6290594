#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace zorv::platform {
namespace {

std::filesystem::path& system_root() {
  static std::filesystem::path root = "/";
  return root;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

std::optional<std::filesystem::path> application_support_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / kApplicationSupport;
}

std::optional<std::filesystem::path> logs_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / "Library" / "Logs";
}

std::filesystem::path SystemPaths::resolve(std::string_view absolute) {
  std::filesystem::path p(absolute);
  if (system_root() == "/") return p;
  return system_root() / p.relative_path();
}

const std::filesystem::path& SystemPaths::root() {
  return system_root();
}

void SystemPaths::set_root_for_tests(std::filesystem::path root) {
  system_root() = std::move(root);
}

}  // namespace zorv::platform
