/*
 * Hands C callers the version text defined by the build, which does not compile without it.
 */
#include "facade/guard.h"
#include "facade/kx_api.h"

#ifndef KX_VERSION_TEXT
#error "the build defines KX_VERSION_TEXT from the VERSION file"
#endif

extern "C" {

const char* kx_version(void) {
    return kx::facade::Guard(kx::facade::NeedNothing(), "", [] { return KX_VERSION_TEXT; });
}

}  // extern "C"
