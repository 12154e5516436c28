// The PNG row filters reversed on whole pixels in SSE2 registers, where libpng works a byte at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx::graphics::image {

// Reverses filter (0 none, 1 Sub, 2 Up, 3 Average, 4 Paeth) on a row of n bytes with stride
// bytes a pixel (1 to 8): out[i] from raw[i], out[i - stride] and prior[i], prior[i - stride]
// (prior is the row above, unfiltered; zeros above the first). out may be raw. False for a
// filter past 4.
bool UnfilterRow(int filter, int stride, const uint8_t* raw, const uint8_t* prior, uint8_t* out,
                 size_t n);

// Reverses Paeth on two rows at once, the second below the first: what UnfilterRow does for
// each, faster. out0 may be raw0 and out1 raw1.
void UnfilterPaethRows(int stride, const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prior,
                       uint8_t* out0, uint8_t* out1, size_t n);

}  // namespace kx::graphics::image
