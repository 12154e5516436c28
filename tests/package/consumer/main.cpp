// A program that knows the engine only as installed: its C++ classes and its C ABI, found
// through the package files. Prints the version and the identifier of its argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "facade/kx_api.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "foundation/time_server.h"
#include "image/texture.h"

int main(int argc, char** argv) {
    const std::string text = argc > 1 ? argv[1] : "";
    const uint32_t id = kx::io::functions::ComputeID(text);
    if (id != kx_functions_compute_id(text.c_str())) {
        std::fprintf(stderr, "the C++ and C identifiers of '%s' differ\n", text.c_str());
        return 1;
    }
    // A class with a vtable, and a cause that crosses from the library into the program.
    kx::graphics::Texture texture;
    const std::string missing = "/nonexistent-folder/absent.bmp";
    if (texture.LoadImage(missing) || !std::strstr(kx::io::LastError(), missing.c_str())) {
        std::fprintf(stderr, "a missing image gave the cause '%s'\n", kx::io::LastError());
        return 1;
    }
    // The singleton set inside the library is the one the header's inline functions read.
    if (!kx::time::Server::Initialize() || !kx::time::Server::IsInitialized()) {
        std::fprintf(stderr, "the time server started in the library is not seen by the program\n");
        return 1;
    }
    kx::time::Server::Destroy();
    std::printf("kxengine %s, id of '%s' = %u\n", kx_version(), text.c_str(), id);
    return 0;
}
