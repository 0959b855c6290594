// Runs one piece of work on a fresh thread with a stack of a given size and waits for it.
#pragma once

#include <cstddef>
#include <functional>

#include "support/result.h"

namespace zorv {

// Fails only when the thread cannot be started; `work` must not throw.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace zorv
