/*
 * Lends the calling thread's last error text to C, or "" if reading it throws.
 */
#include "facade/guard.h"
#include "facade/kx_api.h"
#include "foundation/last_error.h"

using kx::facade::Guard;
using kx::facade::NeedNothing;

extern "C" {

const char* kx_last_error(void) {
    return Guard(NeedNothing(), "", [] { return kx::io::LastError(); });
}

}  // extern "C"
