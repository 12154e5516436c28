#include "server/manifest_reader.h"

#include <cstdio>

#include "foundation/last_error.h"

namespace kx::graphics {

namespace {

enum class LineEnd { kBreak, kEndOfFile, kNoLine, kFailed };

// Reads one line into `line`. kNoLine: the file ended right after a line break, where no
// further line starts.
LineEnd ReadLine(std::FILE* file, bool afterLineBreak, std::string& line) {
    constexpr size_t kMax = ManifestReader::kLineMax;
    line.clear();
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            if (std::ferror(file))
                return LineEnd::kFailed;
            if (line.empty() && afterLineBreak)
                return LineEnd::kNoLine;
            return line.size() > kMax ? LineEnd::kFailed : LineEnd::kEndOfFile;
        }
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line.size() > kMax ? LineEnd::kFailed : LineEnd::kBreak;
        }
        // One character beyond the limit may still be the carriage return of the line end.
        if (line.size() > kMax)
            return LineEnd::kFailed;
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

bool ManifestReader::Open(const std::string& manifestPath) {
    path = manifestPath;
    file = io::OpenFile(path, "r");
    lineNumber = 0;
    afterLineBreak = false;
    done = !file;
    // OpenFile gave the cause, which says what is wrong with a path that is not a regular file.
    if (!file && io::LastError()[0] == '\0')
        io::SetLastError("cannot open %s", path.c_str());
    return file != nullptr;
}

ManifestReader::Next ManifestReader::Read(std::string& line) {
    if (done)
        return Next::kEnd;
    ++lineNumber;
    if (lineNumber > kMaxLines) {
        // A line past the limit fails only when it is there: the last allowed line may end with
        // a line break.
        const int c = std::getc(file.get());
        if (c == EOF && !std::ferror(file.get())) {
            --lineNumber;
            done = true;
            return Next::kEnd;
        }
        done = true;
        io::SetLastError("%s line %d: more than %d lines", path.c_str(), lineNumber, kMaxLines);
        return Next::kFailed;
    }
    switch (ReadLine(file.get(), afterLineBreak, line)) {
        case LineEnd::kBreak:
            afterLineBreak = true;
            return Next::kLine;
        case LineEnd::kEndOfFile:
            done = true;
            if (lineNumber == 1 && line.empty()) {
                io::SetLastError("%s: empty manifest", path.c_str());
                return Next::kFailed;
            }
            return Next::kLine;
        case LineEnd::kNoLine:
            --lineNumber;
            done = true;
            return Next::kEnd;
        case LineEnd::kFailed:
            break;
    }
    done = true;
    if (std::ferror(file.get()))
        io::SetLastError("%s line %d: read error", path.c_str(), lineNumber);
    else
        io::SetLastError("%s line %d: longer than %zu characters", path.c_str(), lineNumber,
                         kLineMax);
    return Next::kFailed;
}

}  // namespace kx::graphics
