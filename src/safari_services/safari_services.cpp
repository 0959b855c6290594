#include "safari_services/safari_services.h"

#include <array>
#include <atomic>
#include <nlohmann/json.hpp>

#include "safari_services/bridge/safari_bridge.h"
#include "support/json.h"
#include "support/text.h"

namespace zorv::safari_services {
namespace {

constexpr std::size_t kReplySize = 512;

constexpr BridgeFunctions kLibrary{zorv_safari_extension_state,
                                   zorv_safari_open_extension_settings};
std::atomic<const BridgeFunctions*> installed{nullptr};

const BridgeFunctions& bridge() {
  const BridgeFunctions* table = installed.load();
  return table ? *table : kLibrary;
}

// JSON string escaping of the reply as text: quotes, backslashes and control characters.
std::string json_quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

}  // namespace

std::variant<bool, SafariBridgeError> extension_state(std::string_view bundle_id) {
  if (bundle_id.find('\0') != std::string_view::npos)
    return SafariBridgeError{SafariBridgeError::Kind::InvalidBundleId, {}};
  const std::string id(bundle_id);
  std::array<char, kReplySize> buffer{};
  const std::int32_t status = bridge().extension_state(id.c_str(), buffer.data(), buffer.size());
  std::string_view bytes(buffer.data(), buffer.size());
  bytes = bytes.substr(0, bytes.find('\0'));
  const std::string reply = text::utf8_lossy(bytes);

  auto parsed = json::parse(bytes);
  if (!parsed)
    return SafariBridgeError{SafariBridgeError::Kind::InvalidReply,
                             parsed.error() + ": " + json_quoted(reply)};
  const auto& value = *parsed;
  if (status != 0) {
    std::string why = "unknown";
    if (value.is_object())
      if (auto it = value.find("error"); it != value.end() && it->is_string())
        why = it->get<std::string>();
    return SafariBridgeError{SafariBridgeError::Kind::Bridge, why};
  }
  if (value.is_object())
    if (auto it = value.find("enabled"); it != value.end() && it->is_boolean())
      return it->get<bool>();
  return SafariBridgeError{SafariBridgeError::Kind::InvalidReply,
                           "missing `enabled` field: " + reply};
}

std::variant<std::monostate, SafariBridgeError> open_extension_settings(
    std::string_view bundle_id) {
  if (bundle_id.find('\0') != std::string_view::npos)
    return SafariBridgeError{SafariBridgeError::Kind::InvalidBundleId, {}};
  const std::string id(bundle_id);
  if (bridge().open_extension_settings(id.c_str()) != 0)
    return SafariBridgeError{SafariBridgeError::Kind::Bridge,
                             "showPreferencesForExtension reported an error"};
  return std::monostate{};
}

void set_bridge_for_tests(const BridgeFunctions* functions) {
  installed.store(functions);
}

}  // namespace zorv::safari_services
