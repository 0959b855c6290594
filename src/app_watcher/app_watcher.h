// What links the app watcher to the warning window modes, and the user's "bring forward, then
// quit" round.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace zorv::app_watcher {

// Open warning layers; never below 0.
inline std::atomic<std::uint32_t> BLOCKING_WARNING_LAYERS{0};
// Set by the acknowledgement; the watcher takes it on its next pass.
inline std::atomic<bool> USER_ACK_PENDING{false};

void user_request_activate_then_polite_quit_round(std::vector<std::uint32_t> pids);

}  // namespace zorv::app_watcher
