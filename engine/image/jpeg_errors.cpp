#include "image/jpeg_errors.h"

#include "foundation/last_error.h"

namespace kx::graphics::image {

namespace {

// Keeps libjpeg's own text of the message as the cause.
void KeepJpegMessage(j_common_ptr c) {
    char text[JMSG_LENGTH_MAX];
    c->err->format_message(c, text);
    io::SetLastError("JPEG: %s", text);
}

void JpegFail(j_common_ptr c) {
    KeepJpegMessage(c);
    std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1);
}

// A warning fails the read; trace messages (level 0 and up) are ignored.
void JpegMessage(j_common_ptr c, int level) {
    if (level < 0)
        JpegFail(c);
}

void JpegSilent(j_common_ptr) {}

}  // namespace

void InstallErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFail;
    errors.manager.emit_message = JpegMessage;
    errors.manager.output_message = JpegSilent;
}

}  // namespace kx::graphics::image
