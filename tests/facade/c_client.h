// Calls into the C ABI made from a translation unit compiled as C (c_client.c), so the tests
// prove that kx_api.h is valid C and that its functions link under their C names.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// kx_functions_extension called from C.
const char* CExtension(const char* path);
// kx_time_start_timer called from C.
int32_t CStartTimer(void);
// Creates a context, makes it current, releases and destroys it: 1 when every step worked,
// otherwise 0 with the cause in kx_last_error().
int32_t COffscreenRoundTrip(int32_t width, int32_t height);

#ifdef __cplusplus
}
#endif
