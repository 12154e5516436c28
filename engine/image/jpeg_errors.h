// libjpeg's error manager as the engine's readers and writers set it up: an error keeps
// libjpeg's own text as the cause and longjmps back to the setjmp in `jump`, skipping the
// destructors of everything in between. The functions that set a jump point therefore hold no
// C++ object with a destructor, and keep every value that must survive the jump in a struct
// reached through a pointer.
#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>

namespace kx::graphics::image {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Sets errors up: errors fail with the cause, so do warnings (for example a file cut short,
// which libjpeg would pad with grey), and nothing is printed.
void InstallErrors(JpegErrors& errors);

}  // namespace kx::graphics::image
