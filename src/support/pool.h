// The asynchronous runtime of the commands: a worker pool for asynchronous commands and a blocking
// pool for their slow work. Threads are started on demand up to a cap and then kept; a task never
// waits for a thread while one is idle.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/result.h"

namespace zorv::pool {

class ThreadPool {
 public:
  ThreadPool(std::string name, std::size_t max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  void work();

  std::string name_;
  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Process-wide; they live until the process ends, so a task still running at exit is never joined.
ThreadPool& workers();
ThreadPool& blocking();

// The description of a failure caught in a pool task.
std::string describe_failure(std::exception_ptr failure);

// Runs `f` on the blocking pool and waits for it; a task that fails answers its description.
template <typename F>
auto run_blocking(F f) -> Result<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  blocking().spawn([promise, f = std::move(f)]() mutable {
    try {
      promise->set_value(f());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return future.get();
  } catch (...) {
    return make_error(describe_failure(std::current_exception()));
  }
}

}  // namespace zorv::pool
