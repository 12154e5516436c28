/*
 * Reads and writes binary fields through one of two backends: an fstream set up by Open, or an
 * OutputFile set up by Create, which takes all writes while it exists. Reads funnel into ReadBlock
 * and writes into Write; neither throws nor reports through the stream operators. Instead two
 * flags, hitEnd and writeFailed, remember a failure until the next Open or Create. A reader
 * therefore checks AtEnd after a run of fields, and a writer must end with Finish to learn whether
 * its data arrived.
 */
#include "foundation/binary_file.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "foundation/file_handle.h"
#include "foundation/last_error.h"
#include "foundation/output_file.h"
#include "platform/file_open.h"

namespace kx::io {

// Defined here and not in the header, where OutputFile is only declared: the unique_ptr member
// needs the complete type to destroy it. The same holds for the destructor.
BinaryFile::BinaryFile() = default;

// A failed open is not reported from here; ask IsOpen afterwards.
BinaryFile::BinaryFile(const std::string& path, int openMode) {
    if (!path.empty())
        Open(path, openMode);
}

BinaryFile::~BinaryFile() = default;

bool BinaryFile::IsOpen() const {
    // After Create the output file alone decides, even if it could not be opened, because the
    // stream stays closed then.
    return output ? static_cast<bool>(*output) : stream.is_open();
}

bool BinaryFile::Create(const std::string& path) {
    // Drops whatever was open before, without committing it, so Finish must have been called first
    // if that data matters.
    Close();
    mode = kWrite;
    hitEnd = false;
    writeFailed = false;
    output = std::make_unique<OutputFile>(path);
    return static_cast<bool>(*output);
}

bool BinaryFile::Open(const std::string& path, int openMode) {
    Close();
    mode = openMode;
    hitEnd = false;
    writeFailed = false;
    if (openMode == kRead) {
        // Only a regular file: a directory opens as a stream on this platform (its first read
        // throws) and a FIFO blocks the open.
        if (!CheckRegularFile(path))
            return false;
        stream.open(platform::PathOf(path), std::ios::in | std::ios::binary);
        if (!stream.is_open() || !stream.good())
            return Fail("cannot open %s", path.c_str());
        return true;
    } else if (openMode == kWrite) {
        // Writes straight into the target, whose old contents are lost at once, unlike the path
        // through Create.
        stream.open(platform::PathOf(path), std::ios::out | std::ios::binary | std::ios::trunc);
    } else {
        return false;
    }
    return stream.is_open() && stream.good();
}

void BinaryFile::Close() {
    // Discards an output file that Finish has not committed.
    output.reset();
    if (stream.is_open())
        stream.close();
    // Closing does not reset the error bits, so those of an earlier failure are removed before the
    // object is used again.
    stream.clear();
}

// Through scratch, so that a short read leaves the field as it was.
bool BinaryFile::ReadExact(void* out, std::streamsize n) {
    // The buffer limits n to 8 bytes; the largest field read this way has 4.
    unsigned char scratch[8];
    if (!ReadBlock(scratch, static_cast<uint64_t>(n)))
        return false;
    std::memcpy(out, scratch, static_cast<size_t>(n));
    return true;
}

void BinaryFile::Write(const void* data, std::streamsize n) {
    if (output) {
        // A failure does not stop later writes from being tried, but the flag stays set, so Finish
        // still returns false.
        if (!output->Write(data, static_cast<size_t>(n)))
            writeFailed = true;
        return;
    }
    // A failed write is remembered for Finish; it never throws.
    try {
        // Writes go to the stream's buffer directly, which leaves the stream's error bits alone,
        // so the returned count is what reveals a short write.
        if (!stream.is_open() || stream.rdbuf()->sputn(static_cast<const char*>(data), n) != n)
            writeFailed = true;
    } catch (const std::exception&) {
        writeFailed = true;
    }
}

bool BinaryFile::Finish() {
    if (output) {
        const bool ok = output->Commit() && !writeFailed;
        // With the output gone and the stream closed, a second Finish returns false.
        output.reset();
        return ok;
    }
    if (!stream.is_open())
        return false;
    bool ok = !writeFailed;
    try {
        // Buffered bytes can still fail to reach the file here, after each Write looked
        // successful, so both this flush and the close count towards the result.
        if (stream.rdbuf()->pubsync() != 0)
            ok = false;
        stream.close();
        if (stream.fail())
            ok = false;
    } catch (const std::exception&) {
        ok = false;
    }
    // Must follow the fail() test above, whose answer it erases.
    stream.clear();
    return ok;
}

BinaryFile& BinaryFile::operator>>(int32_t& v) {
    // The result is dropped so that reads can be chained; the flag behind AtEnd keeps the failure.
    ReadExact(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator>>(uint32_t& v) {
    ReadExact(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator>>(float& v) {
    ReadExact(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator>>(uint8_t& v) {
    ReadExact(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator>>(uint16_t& v) {
    ReadExact(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator>>(Magic& m) {
    ReadExact(&m.value, sizeof m.value);
    return *this;
}

BinaryFile& BinaryFile::operator>>(std::string& s) {
    // A file that ends before the terminating 0 keeps what was read; the stream then delivers
    // nothing more, so a later read fails as at any end of file.
    char c;
    while (ReadExact(&c, 1) && c != 0) s.push_back(c);
    return *this;
}

BinaryFile& BinaryFile::operator>>(math::V2& v) {
    return *this >> v.x >> v.y;
}
BinaryFile& BinaryFile::operator>>(math::V3& v) {
    return *this >> v.x >> v.y >> v.z;
}
BinaryFile& BinaryFile::operator>>(math::V4& v) {
    return *this >> v.x >> v.y >> v.z >> v.w;
}

BinaryFile& BinaryFile::operator>>(math::Mat33& m) {
    // Each component is read on its own, so a file that ends midway leaves the matrix with new
    // values at the front and old ones behind.
    for (auto& row : m.row) *this >> row;
    return *this;
}

BinaryFile& BinaryFile::operator>>(math::Mat44& m) {
    for (auto& row : m.row) *this >> row;
    return *this;
}

BinaryFile& BinaryFile::operator<<(int32_t v) {
    Write(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator<<(uint32_t v) {
    Write(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator<<(float v) {
    Write(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator<<(uint8_t v) {
    Write(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator<<(uint16_t v) {
    Write(&v, sizeof v);
    return *this;
}
BinaryFile& BinaryFile::operator<<(Magic m) {
    Write(&m.value, sizeof m.value);
    return *this;
}

BinaryFile& BinaryFile::operator<<(const std::string& s) {
    // The extra byte is the terminating 0 that the reader stops at: "ab" takes three bytes and an
    // empty string one. A 0 inside the string would end it early when read back.
    Write(s.c_str(), static_cast<std::streamsize>(s.size()) + 1);
    return *this;
}

BinaryFile& BinaryFile::operator<<(const char* s) {
    // The pointer must not be null, since std::string is built from it.
    return *this << std::string(s);
}

BinaryFile& BinaryFile::operator<<(const math::V2& v) {
    return *this << v.x << v.y;
}
BinaryFile& BinaryFile::operator<<(const math::V3& v) {
    return *this << v.x << v.y << v.z;
}
BinaryFile& BinaryFile::operator<<(const math::V4& v) {
    return *this << v.x << v.y << v.z << v.w;
}

BinaryFile& BinaryFile::operator<<(const math::Mat33& m) {
    for (const auto& row : m.row) *this << row;
    return *this;
}

BinaryFile& BinaryFile::operator<<(const math::Mat44& m) {
    for (const auto& row : m.row) *this << row;
    return *this;
}

bool BinaryFile::ReadBlock(void* out, uint64_t n) {
    // Reading nothing succeeds even on a closed stream and does not mark the end.
    if (n == 0)
        return true;
    std::streamsize got = 0;
    try {
        // The count is signed, so a larger n could not be passed on. It leaves got at 0 and fails
        // like a short read, as does a closed stream.
        if (stream.is_open() && n <= static_cast<uint64_t>(PTRDIFF_MAX))
            got = stream.rdbuf()->sgetn(static_cast<char*>(out), static_cast<std::streamsize>(n));
    } catch (const std::exception&) {
        // A failing device read ends the file like a short read; reads never throw.
        got = 0;
    }
    // Part of the block may already be in out at this point; only ReadExact shields its target
    // from that.
    if (static_cast<uint64_t>(got) != n) {
        hitEnd = true;
        return false;
    }
    return true;
}

// In a file of 100 bytes with 12 read the result is 88. A result of 0 can also mean that the
// stream is closed or cannot tell its position.
uint64_t BinaryFile::BytesLeft() {
    if (!stream.is_open())
        return 0;
    auto* buf = stream.rdbuf();
    // Asking for the position does not move it; going to the end and back does, and costs the
    // read buffer, so a stream that cannot tell its position is not moved at all.
    const auto here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here < 0)
        return 0;
    const auto end = buf->pubseekoff(0, std::ios::end, std::ios::in);
    // Returns to the saved position, so the next field is read from where the last one ended.
    buf->pubseekpos(here, std::ios::in);
    if (end < here)
        return 0;
    return static_cast<uint64_t>(end - here);
}

// Always returns 0, so that a saver can report the cause and its failure in one return statement.
int SaveFailed(const std::string& path) {
    if (LastError()[0] == '\0')
        SetLastError("%s not written", path.c_str());
    return 0;
}

}  // namespace kx::io
