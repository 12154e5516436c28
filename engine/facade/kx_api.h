/* The flat C ABI of kxengine, called by the managed facade and by C programs. Engine objects
 * cross as opaque pointers, strings in are UTF-8, strings out are borrowed pointers that the
 * caller copies at once, booleans are int32_t 0/1. Nothing here throws: a call that cannot do its
 * work gives its failure value (0, null, NULLTIMER, or nothing at all) and leaves the cause in
 * kx_last_error(). */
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

/* ==== last error ==================================================================== */

/* The cause of this thread's latest failure, "" when there is none; never null. Borrowed: the
 * text changes with the next failure on this thread, so copy it at once. */
KX_API const char* kx_last_error(void);

/* ==== time server =================================================================== */
/* Every call but initialize, destroy and is_initialized needs an initialised server; without one
 * it does nothing and answers 0 (start_timer: NULLTIMER, -1). */

/* Creates the server; non-zero once it exists, 0 when the counter cannot be read. */
KX_API int32_t kx_time_initialize(void);
/* Deletes the server and forgets every timer. */
KX_API void kx_time_destroy(void);
/* 1 while the server exists. */
KX_API int32_t kx_time_is_initialized(void);
/* Samples the counter: the frame time becomes the seconds since the previous sample. */
KX_API void kx_time_update(void);
/* Non-zero while paused. */
KX_API int32_t kx_time_is_paused(void);
/* Freezes the frame time and every running timer. */
KX_API void kx_time_pause(void);
/* Resumes after a pause; the paused span counts for no timer. */
KX_API void kx_time_unpause(void);
/* Counter ticks per second. */
KX_API float kx_time_frequency(void);
/* Seconds per counter tick. */
KX_API float kx_time_period(void);
/* Number of timers that can still be started. */
KX_API int32_t kx_time_num_timers(void);
/* 1 if timer t runs. */
KX_API int32_t kx_time_is_timer(int32_t t);
/* Starts a timer at the latest sample: its id, or NULLTIMER (-1) when none is free. */
KX_API int32_t kx_time_start_timer(void);
/* Stops timer t and frees its id. */
KX_API void kx_time_stop_timer(int32_t t);
/* Restarts a running timer from the latest sample. */
KX_API void kx_time_reset_timer(int32_t t);
/* Seconds from the start of timer t to the latest sample; the frame time for NULLTIMER. */
KX_API float kx_time_seconds_since(int32_t t);
/* 1 if timer t has run for at least `seconds`. */
KX_API int32_t kx_time_expired_timer(int32_t t, float seconds);

/* ==== path helpers ================================================================== */
/* A null path counts as "". A returned string stays valid until the next kx_functions_* call on
 * the same thread. */

/* Everything after the last dot of path, or "". */
KX_API const char* kx_functions_extension(const char* path);
/* The file name of path without folders and extension. */
KX_API const char* kx_functions_base_name(const char* path);
/* The engine's identifier of a text (a load path or a motion name). */
KX_API uint32_t kx_functions_compute_id(const char* text);

/* ==== offscreen OpenGL context ====================================================== */
/* A headless compatibility-profile context with a pbuffer, for tests, tools and the demo. A
 * context is current on one thread at a time. */

typedef struct kx_offscreen kx_offscreen;

/* Creates a width x height context and makes it current on this thread; null on failure. */
KX_API kx_offscreen* kx_offscreen_create(int32_t width, int32_t height);
/* Makes the context current on this thread; 0 when it is current on another thread or gone. */
KX_API int32_t kx_offscreen_make_current(kx_offscreen* context);
/* Leaves no context current on this thread. */
KX_API void kx_offscreen_release(kx_offscreen* context);
/* Makes the context current on this thread and copies its pbuffer into rgba: width x height
 * pixels of 4 bytes (R, G, B, A), top row first. 0 when size is below width * height * 4 or the
 * context is current on another thread. */
KX_API int32_t kx_offscreen_read_pixels(kx_offscreen* context, uint8_t* rgba, int64_t size);
/* Deletes the context, releasing it first when it is current on this thread; null is ignored. */
KX_API void kx_offscreen_destroy(kx_offscreen* context);

#ifdef __cplusplus
}
#endif

#endif
