// Loads the window-system backend, a module beside the executable, at run time: only the desktop
// application pays for the window system; the other modes never load it.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/shell/backend.h"
#include "support/result.h"

namespace zorv::platform::shell {

inline constexpr const char* kGtkModuleName = "libzorv_shell_gtk.so";
inline constexpr const char* kGtkEntryPoint = "zorv_shell_gtk_create";

// The module's entry point: a new backend, or nullptr when the window system cannot start (no
// display); then `error` holds why.
using CreateBackendFn = Backend* (*)(std::string* error);

// The module stays loaded for the life of the process: its code runs until the process ends.
Result<std::unique_ptr<Backend>> load_gtk_backend();
Result<std::unique_ptr<Backend>> load_gtk_backend_from(const std::filesystem::path& module);
// The module's handle, for a test's extra entry points; nullptr before a load.
void* loaded_gtk_module();

}  // namespace zorv::platform::shell
