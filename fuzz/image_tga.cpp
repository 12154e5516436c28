// Feeds arbitrary bytes to the TGA decoder.
#include "image_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kxfuzz::FuzzImageDecoder(&kx::graphics::image::DecodeTga, data, size);
}
