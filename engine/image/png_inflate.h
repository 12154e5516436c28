// The image data of a PNG file as one zlib stream: the chunks from the first IDAT to IEND, each
// CRC checked, inflated raw a block at a time with the adler32 computed in SSE2 and compared
// with the stream's trailer. It takes only what libpng and zlib would read without an error.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_view.h"

namespace kx::graphics::image {

struct Span {
    const uint8_t* data;
    size_t size;
};

// The IDAT payloads as one stream of bytes.
class ImageData {
  public:
    explicit ImageData(const std::vector<Span>& spans) : spans_(spans) {}

    // Makes bytes available; false when the stream is used up.
    bool Refill() {
        while (left_ == 0) {
            if (next_ == spans_.size())
                return false;
            at_ = spans_[next_].data;
            left_ = spans_[next_].size;
            ++next_;
        }
        return true;
    }
    bool Byte(uint8_t& b) {
        if (!Refill())
            return false;
        b = *at_++;
        --left_;
        return true;
    }
    // Hands every available byte to zlib.
    void Give(z_stream& z) {
        z.next_in = const_cast<Bytef*>(at_);
        z.avail_in = uInt(left_);
        left_ = 0;
    }
    // Takes back what zlib left of them.
    void TakeBack(const z_stream& z) {
        at_ = z.next_in;
        left_ = z.avail_in;
    }

  private:
    const std::vector<Span>& spans_;
    size_t next_ = 0;
    const uint8_t* at_ = nullptr;
    size_t left_ = 0;
};

class RawInflate {
  public:
    RawInflate() { ok_ = inflateInit2(&z_, -15) == Z_OK; }
    ~RawInflate() {
        if (ok_)
            inflateEnd(&z_);
    }
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    bool Ok() const { return ok_; }
    z_stream& Stream() { return z_; }

  private:
    z_stream z_{};
    bool ok_ = false;
};

enum class Inflated { kFull, kEnded, kFailed };

class PngImageStream {
  public:
    // Walks and checks the chunks from the IDAT at idatAt and the zlib header of a stream of
    // rawBytes; false when the file is not one the own rows can vouch for.
    bool Open(io::ByteView file, int64_t idatAt, uint64_t rawBytes);
    // Inflates n bytes into out; kEnded when the stream ended with them, kFailed when it ended
    // before or is damaged.
    Inflated Inflate(uint8_t* out, size_t n);
    // After the last row (ended: the last Inflate ended the stream): the stream ends without
    // another byte of output, its adler32 matches and no image data follows it.
    bool Finish(bool ended);

  private:
    std::vector<Span> spans_;
    ImageData data_{spans_};
    RawInflate inflater_;
    uint32_t adler_ = 1;
};

// zlib's adler32 (RFC 1950), with SSE2.
uint32_t Adler32(uint32_t adler, const uint8_t* bytes, size_t n);

}  // namespace kx::graphics::image
