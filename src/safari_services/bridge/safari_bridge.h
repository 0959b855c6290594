/* The Safari bridge: a shared library with two C functions. Both return 0 on success. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef ZORV_SAFARI_BRIDGE_BUILD
#define ZORV_SAFARI_BRIDGE_API __attribute__((visibility("default")))
#else
#define ZORV_SAFARI_BRIDGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Writes one JSON object ended by a NUL into `reply`: {"enabled":B} on success, {"error":"..."}
   otherwise. */
ZORV_SAFARI_BRIDGE_API int32_t zorv_safari_extension_state(const char* bundle_id, char* reply,
                                                           size_t reply_size);
ZORV_SAFARI_BRIDGE_API int32_t zorv_safari_open_extension_settings(const char* bundle_id);

#ifdef __cplusplus
}
#endif
