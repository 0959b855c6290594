#include "support/stack_thread.h"

#include <pthread.h>

#include <cstring>

namespace zorv {
namespace {

void* trampoline(void* argument) {
  (*static_cast<const std::function<void()>*>(argument))();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) {
    return make_error(std::strerror(error));
  }
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  if (error == 0) {
    error =
        pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work));
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) return make_error(std::strerror(error));
  if (int join_error = pthread_join(thread, nullptr); join_error != 0) {
    return make_error(std::strerror(join_error));
  }
  return ok_status();
}

}  // namespace zorv
