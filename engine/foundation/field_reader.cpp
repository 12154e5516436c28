/*
 * Keeps its own tally of the bytes left, so reads and counts are judged without asking the stream
 * again. Reads subtract their size through Consume and report through Ended when data runs out;
 * Need and ReadCount test counts against the same tally. It stays right only while nothing else
 * moves the file's position.
 */
#include "foundation/field_reader.h"

#include "foundation/last_error.h"

namespace kx::io {

FieldReader::FieldReader(BinaryFile& file) : file_(file), start_(file.BytesLeft()), left_(start_) {}

bool FieldReader::Ended() {
    return Fail("the file ends early, after %llu bytes",
                static_cast<unsigned long long>(Consumed()));
}

bool FieldReader::Read(std::string& text) {
    const size_t before = text.size();
    file_ >> text;
    // The read appends, so only the growth counts, plus one for the terminating 0: "abc" takes 4
    // bytes.
    Consume(text.size() - before + 1);
    return !file_.AtEnd() || Ended();
}

bool FieldReader::ReadBlock(void* out, uint64_t n) {
    if (n > left_) {
        // The stream is not touched, so out keeps its contents; the tally drops to 0, and the
        // cause then gives the whole length measured at construction.
        Consume(n);
        return Ended();
    }
    Consume(n);
    return file_.ReadBlock(out, n) || Ended();
}

bool FieldReader::Need(const char* what, int64_t count, uint64_t elementBytes) {
    if (count < 0)
        return Fail("%s %lld is negative", what, static_cast<long long>(count));
    if (Holds(count, elementBytes))
        return true;
    // count * elementBytes may not fit in 64 bits; the cause then gives the factors.
    const uint64_t c = static_cast<uint64_t>(count);
    if (elementBytes != 0 && c > UINT64_MAX / elementBytes) {
        return Fail("%s %lld of %llu bytes each is more than the file has (%llu left)", what,
                    static_cast<long long>(count), static_cast<unsigned long long>(elementBytes),
                    static_cast<unsigned long long>(left_));
    }
    return Fail("%s %lld needs %llu bytes, the file has %llu left", what,
                static_cast<long long>(count), static_cast<unsigned long long>(c * elementBytes),
                static_cast<unsigned long long>(left_));
}

bool FieldReader::ReadCount(const char* what, int32_t& count, uint64_t elementBytes) {
    if (!Read(count))
        return Fail("the file ends before the %s, after %llu bytes", what,
                    static_cast<unsigned long long>(Consumed()));
    return Need(what, count, elementBytes);
}

}  // namespace kx::io
