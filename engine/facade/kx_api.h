/* The flat C ABI of kxengine, called by the managed facade. Engine objects cross as opaque
 * pointers, strings in are UTF-8, strings out are borrowed pointers that the caller copies at
 * once, booleans are int32_t 0/1. Nothing here throws. */
#ifndef KX_API_H
#define KX_API_H

#include <stdint.h>

#if defined(_WIN32)
#define KX_API __declspec(dllexport)
#else
#define KX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* time server */
KX_API int32_t kx_time_initialize(void);
KX_API void kx_time_destroy(void);
KX_API int32_t kx_time_is_initialized(void);
KX_API void kx_time_update(void);
KX_API int32_t kx_time_is_paused(void);
KX_API void kx_time_pause(void);
KX_API void kx_time_unpause(void);
KX_API float kx_time_frequency(void);
KX_API float kx_time_period(void);
KX_API int32_t kx_time_num_timers(void);
KX_API int32_t kx_time_is_timer(int32_t t);
KX_API int32_t kx_time_start_timer(void);
KX_API void kx_time_stop_timer(int32_t t);
KX_API void kx_time_reset_timer(int32_t t);
KX_API float kx_time_seconds_since(int32_t t);
KX_API int32_t kx_time_expired_timer(int32_t t, float seconds);

/* path helpers; the returned string stays valid until the next kx_functions_* call on the same
 * thread */
KX_API const char* kx_functions_extension(const char* path);
KX_API const char* kx_functions_base_name(const char* path);
KX_API uint32_t kx_functions_compute_id(const char* text);

#ifdef __cplusplus
}
#endif

#endif
