// Safari's own answers about the extension, through the Safari bridge library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zorv::safari_services {

struct SafariBridgeError {
  enum class Kind { Bridge, InvalidReply, InvalidBundleId };
  Kind kind;
  std::string text;  // empty for InvalidBundleId
};

// Whether Safari has the extension enabled.
std::variant<bool, SafariBridgeError> extension_state(std::string_view bundle_id);
// Asks Safari to show the extension's settings.
std::variant<std::monostate, SafariBridgeError> open_extension_settings(std::string_view bundle_id);

// The bridge's two functions. Tests put their own in place to script replies; the table is read
// on every call, from any thread.
struct BridgeFunctions {
  std::int32_t (*extension_state)(const char* bundle_id, char* reply, std::size_t reply_size);
  std::int32_t (*open_extension_settings)(const char* bundle_id);
};
// nullptr restores the library's functions.
void set_bridge_for_tests(const BridgeFunctions* functions);

}  // namespace zorv::safari_services
