#include "platform/shell/loader.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/shell/login_item.h"

namespace zorv::platform::shell {
namespace {

std::mutex g_mutex;
void* g_module = nullptr;

}  // namespace

Result<std::unique_ptr<Backend>> load_gtk_backend() {
  auto exe = LoginItem::executable_path();
  if (!exe) return make_error("the executable's path cannot be read");
  return load_gtk_backend_from(std::filesystem::path(*exe).parent_path() / kGtkModuleName);
}

Result<std::unique_ptr<Backend>> load_gtk_backend_from(const std::filesystem::path& module) {
  std::lock_guard lock(g_mutex);
  if (!g_module) {
    // RTLD_NODELETE: GTK registers types and threads that outlive any unload.
    g_module = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!g_module) {
      const char* why = ::dlerror();
      return make_error("load " + module.string() + ": " + (why ? why : "unknown error"));
    }
  }
  auto create = reinterpret_cast<CreateBackendFn>(::dlsym(g_module, kGtkEntryPoint));
  if (!create) return make_error(std::string(kGtkEntryPoint) + " missing in " + module.string());
  std::string error;
  Backend* backend = create(&error);
  if (!backend) return make_error(error.empty() ? "the window system cannot start" : error);
  return std::unique_ptr<Backend>(backend);
}

void* loaded_gtk_module() {
  std::lock_guard lock(g_mutex);
  return g_module;
}

}  // namespace zorv::platform::shell
