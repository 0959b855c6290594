// Waiting for a state another thread or process reaches: the limit only ends a wait for a state
// that never comes, so it lies far past what a loaded machine takes.
#pragma once

#include <chrono>
#include <thread>

namespace zorv::testing {

// Polls `done` every `every` until it holds (true) or `limit` has passed (false). It is asked
// once more at the end, so a state reached during the last pause still counts.
template <typename F>
bool eventually(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(30),
                std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace zorv::testing
