// The own row path (png_rows.h): libpng reverses the filters a byte at a time and zlib's adler32
// is plain C, which together took three quarters of a decode. Here the image data is inflated a
// block of rows at a time (png_inflate.h), each row unfiltered on whole pixels (png_unfilter.h)
// and turned into RGBA (png_convert.h) while the block is still in the cache.
#include "image/png_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/png_convert.h"
#include "image/png_inflate.h"
#include "image/png_unfilter.h"

namespace kx::graphics::image {

namespace {

// Rows are inflated this many bytes at a time (at least one row), so they are still in the
// cache when the filters and the adler32 run over them.
constexpr size_t kBlockBytes = 128 * 1024;

// How the rows of one image go from the inflated block into the pixels.
struct RowPlan {
    const PngLayout& layout;
    size_t rowBytes;  // a filtered row without its filter byte
    size_t rowSize;   // with it
    size_t outRow;    // a row of RGBA pixels
    int stride;
    // The gamma step changes the colours once they are RGBA (a palette holds corrected colours).
    bool correct;
    // 8-bit RGBA rows are the pixels: they are unfiltered straight into place, unless the gamma
    // step is to change them (the row below needs them as they were).
    bool direct;

    explicit RowPlan(const PngLayout& l)
        : layout(l),
          rowBytes(RowBytes(l)),
          rowSize(rowBytes + 1),
          outRow(size_t(l.width) * 4),
          stride(FilterStride(l)),
          correct(l.gammaCorrected && l.colourType != kPngPalette),
          direct(l.colourType == kPngRgbAlpha && l.bitDepth == 8 && !correct) {}

    // Between one unfiltered row and the next.
    size_t UnfilteredStep() const { return direct ? outRow : rowSize; }
};

// Unfilters the row at raw (its filter byte first) into unfiltered, or two at once when it and
// the next both use Paeth: how many rows it did, 0 for a filter past 4.
size_t UnfilterNext(const RowPlan& plan, const uint8_t* raw, size_t rowsLeft, const uint8_t* above,
                    uint8_t* unfiltered) {
    const size_t n = plan.rowBytes;
    if (rowsLeft > 1 && raw[0] == 4 && raw[plan.rowSize] == 4) {
        UnfilterPaethRows(plan.stride, raw + 1, raw + 1 + plan.rowSize, above, unfiltered,
                          unfiltered + plan.UnfilteredStep(), n);
        return 2;
    }
    return UnfilterRow(raw[0], plan.stride, raw + 1, above, unfiltered, n) ? 1 : 0;
}

// One unfiltered row into its RGBA pixels at out.
bool FinishRow(const RowPlan& plan, const uint8_t* unfiltered, uint8_t* out) {
    if (!plan.direct && !ToRgba(plan.layout, unfiltered, out))
        return false;
    if (plan.correct)
        CorrectGamma(plan.layout.gamma, out, plan.layout.width);
    return true;
}

// The unfiltered row above the i-th row of the block, row y of the image: in the pixels or in
// the block, or prior for the first row of a block.
const uint8_t* RowAbove(const RowPlan& plan, const uint8_t* raw, const uint8_t* out, size_t i,
                        uint32_t y, const uint8_t* prior) {
    if (plan.direct)
        return y == 0 ? prior : out - plan.outRow;
    return i == 0 ? prior : raw + 1 - plan.rowSize;
}

// The done rows just unfiltered into their RGBA pixels.
bool FinishRows(const RowPlan& plan, const uint8_t* unfiltered, uint8_t* out, size_t done) {
    for (size_t k = 0; k < done; ++k) {
        if (!FinishRow(plan, unfiltered + k * plan.UnfilteredStep(), out + k * plan.outRow))
            return false;
    }
    return true;
}

// The rows of one inflated block, the first of them row y; prior is the row above the block,
// unfiltered (zeros above the first row).
bool DecodeBlock(const RowPlan& plan, uint8_t* block, size_t rows, const uint8_t* prior, uint32_t y,
                 uint8_t* pixels) {
    for (size_t i = 0; i < rows;) {
        uint8_t* raw = block + i * plan.rowSize;
        uint8_t* out = pixels + size_t(y) * plan.outRow;
        const uint8_t* above = RowAbove(plan, raw, out, i, y, prior);
        uint8_t* unfiltered = plan.direct ? out : raw + 1;
        const size_t done = UnfilterNext(plan, raw, rows - i, above, unfiltered);
        if (done == 0 || !FinishRows(plan, unfiltered, out, done))
            return false;
        i += done;
        y += uint32_t(done);
    }
    return true;
}

}  // namespace

bool ReadPngRows(io::ByteView file, int64_t idatAt, const PngLayout& layout, uint8_t* pixels) {
    const RowPlan plan(layout);
    const uint32_t height = layout.height;
    PngImageStream stream;
    if (!stream.Open(file, idatAt, uint64_t(plan.rowSize) * height))
        return false;
    const size_t blockRows =
        std::min<size_t>(height, std::max<size_t>(1, kBlockBytes / plan.rowSize));
    std::vector<uint8_t> block(blockRows * plan.rowSize);
    std::vector<uint8_t> prior(plan.rowBytes, 0);
    bool ended = false;
    for (uint32_t y = 0; y < height;) {
        const size_t rows = std::min<size_t>(blockRows, height - y);
        const Inflated got = stream.Inflate(block.data(), rows * plan.rowSize);
        if (got == Inflated::kFailed || (got == Inflated::kEnded && y + rows < height))
            return false;
        ended = got == Inflated::kEnded;
        if (!DecodeBlock(plan, block.data(), rows, prior.data(), y, pixels))
            return false;
        if (!plan.direct)
            std::memcpy(prior.data(), block.data() + (rows - 1) * plan.rowSize + 1, plan.rowBytes);
        y += uint32_t(rows);
    }
    return stream.Finish(ended);
}

}  // namespace kx::graphics::image
