/* Compiled as C with pedantic warnings as errors: the C ABI header must stay C. */
#include "c_client.h"

#include <stddef.h>

#include "facade/kx_api.h"

const char* CExtension(const char* path) {
    return kx_functions_extension(path);
}

int32_t CStartTimer(void) {
    return kx_time_start_timer();
}

int32_t COffscreenRoundTrip(int32_t width, int32_t height) {
    kx_offscreen* context = kx_offscreen_create(width, height);
    int32_t ok = 0;
    if (context == NULL)
        return 0;
    kx_offscreen_release(context);
    ok = kx_offscreen_make_current(context);
    kx_offscreen_release(context);
    kx_offscreen_destroy(context);
    return ok;
}
