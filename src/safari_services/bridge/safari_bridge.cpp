// This system has no Safari: both calls answer a failure, the state call with its reason.
#include "safari_services/bridge/safari_bridge.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kUnavailable[] = R"({"error":"Safari is not available on this system"})";

}  // namespace

extern "C" int32_t zorv_safari_extension_state(const char* /*bundle_id*/, char* reply,
                                               size_t reply_size) {
  if (reply && reply_size > 0) {
    const size_t n = std::min(sizeof kUnavailable - 1, reply_size - 1);
    std::memcpy(reply, kUnavailable, n);
    reply[n] = '\0';
  }
  return 1;
}

extern "C" int32_t zorv_safari_open_extension_settings(const char* /*bundle_id*/) {
  return 1;
}
