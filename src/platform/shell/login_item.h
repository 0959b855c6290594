// The login item: a per-user launch agent, "Library/LaunchAgents/<product>.plist" under the home
// folder, that starts the executable with fixed arguments at login.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace zorv::platform::shell {

class LoginItem {
 public:
  LoginItem(std::string product_name, std::vector<std::string> args);

  // Writes the property list afresh ("Label", "ProgramArguments", "RunAtLoad"), creating the
  // folder when missing.
  Status enable() const;
  // Removes it; no file is no error.
  Status disable() const;
  Result<bool> is_enabled() const;

  std::optional<std::filesystem::path> plist_path() const;
  // The running executable's canonical path.
  static std::optional<std::string> executable_path();

 private:
  std::string product_name_;
  std::vector<std::string> args_;
};

}  // namespace zorv::platform::shell
