// The browsers the enforcer watches, in its order.
#pragma once

#include <string_view>

namespace zorv::enforcer {

enum class BrowserKey { Firefox, Chrome, Brave, Edge, Safari };

// "firefox", "chrome", ...: the data file's blocking-method key.
constexpr std::string_view data_key(BrowserKey key) {
  switch (key) {
    case BrowserKey::Firefox:
      return "firefox";
    case BrowserKey::Chrome:
      return "chrome";
    case BrowserKey::Brave:
      return "brave";
    case BrowserKey::Edge:
      return "edge";
    case BrowserKey::Safari:
      break;
  }
  return "safari";
}

}  // namespace zorv::enforcer
