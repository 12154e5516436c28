// The lines of a km3 manifest, one path per line, read with the limits every manifest shares.
// What a line loads, and how deep manifests may nest, is the graphics server's business.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/file_handle.h"

namespace kx::graphics {

// A line ends at a line break, "\n" (a carriage return just before it belongs to the line end),
// or at the end of the file. The end of the file right after a line break ends the manifest
// without a further line, so "a\n" holds one line and "\n" one empty line. An empty file holds
// no line at all and is refused, as a manifest of one empty line would be, but for what it is.
// A line holds at most kLineMax characters: the 1023 of a 1024-character buffer with its
// terminator. A manifest holds at most kMaxLines lines: each line loads or adds something, and a
// manifest of more lines than any real model has (100,000 lines naming one motion) only costs.
class ManifestReader {
  public:
    static constexpr size_t kLineMax = 1023;
    static constexpr int kMaxLines = 65536;

    enum class Next { kLine, kEnd, kFailed };

    // False, with the cause of the open ("cannot open PATH", "PATH is a FIFO, not a regular
    // file"), when the manifest cannot be opened.
    bool Open(const std::string& manifestPath);
    // kLine with the next line in `line`; kEnd once the lines are over; kFailed, with the cause
    // naming the line ("PATH line N: read error", "... longer than 1023 characters" or "... more
    // than 65536 lines"), when the next line cannot be read, or "PATH: empty manifest" for an
    // empty file. None of these reads any further.
    Next Read(std::string& line);
    // The number of the line Read gave last, counting from 1.
    int LineNumber() const { return lineNumber; }

  private:
    std::string path;
    io::File file;
    int lineNumber = 0;
    bool afterLineBreak = false;
    bool done = false;
};

}  // namespace kx::graphics
