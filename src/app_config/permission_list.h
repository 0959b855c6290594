// The permission list as data: one capability for the main window and the plugins' global scopes.
#pragma once

#include <span>
#include <string_view>

#include "support/result.h"

namespace zorv::app_config {

struct Grant {
  std::string_view command;                     // "plugin:opener|open_url"
  std::span<const std::string_view> url_allow;  // the grant's own command scope
};

struct Capability {
  std::span<const std::string_view> windows;  // label patterns
  bool local_pages_only = true;
  std::span<const Grant> grants;  // a command may be granted more than once
};

struct GlobalScope {
  std::string_view plugin;
  std::span<const std::string_view> url_allow;
  std::span<const std::string_view> url_deny;
};

const Capability& main_capability();
std::span<const GlobalScope> global_scopes();

// '*' matches any run of characters (also '/'), '?' any one; everything else stands for itself.
bool glob_matches(std::string_view pattern, std::string_view text);

// Every pattern of the list is one that glob_matches understands.
Status validate_permission_list();

}  // namespace zorv::app_config
