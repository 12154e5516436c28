#include "facade/guard.h"
#include "facade/kx_api.h"

// CMake passes the repository's one version, read from the VERSION file.
#ifndef KX_VERSION_TEXT
#error "KX_VERSION_TEXT is defined by the build from the VERSION file"
#endif

extern "C" {

const char* kx_version(void) {
    return kx::facade::Guard(kx::facade::NeedNothing(), "", [] { return KX_VERSION_TEXT; });
}

}  // extern "C"
