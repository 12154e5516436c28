// Builders for small image files laid out field by field, so a test shows the one header field
// it is about, and helpers for reading images back (the temporary files come from scratch_dir.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/texture.h"
#include "support/byte_writer.h"
#include "support/scratch_dir.h"

namespace kx::test {

struct BmpFields {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t imageSize = 0;  // 0 = leave the size to the reader
    uint32_t colours = 0;    // palette entries stated in the header
    // 12: the OS/2 1.x core layout (16-bit sides, 3-byte palette entries); below 40: the first
    // headerSize bytes of the 40-byte layout; above 40: the 40-byte layout padded with zeros.
    uint32_t headerSize = 40;
    std::vector<uint32_t> masks;                  // written right after the 40-byte header
    std::vector<std::array<uint8_t, 4>> palette;  // B, G, R, 0 entries written after that
    std::vector<uint8_t> pixelData;               // rows exactly as stored, padding included
    int64_t dataOffset = -1;                      // -1: right after the palette
};
std::vector<uint8_t> BmpFile(const BmpFields& fields);

struct TgaFields {
    std::string id;  // image identification field
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    uint16_t mapFirst = 0;           // index of the first colour map entry
    uint16_t mapLength = 0;          // colour map entries
    uint8_t mapEntryBits = 0;        // bits per colour map entry
    std::vector<uint8_t> colourMap;  // written after the identification field
    std::vector<uint8_t> pixelData;  // stored values or run-length packets
};
std::vector<uint8_t> TgaFile(const TgaFields& fields);

// The texture's pixels as bytes (empty when it holds no image).
std::vector<uint8_t> HeldPixels(const kx::graphics::Texture& texture);

// The first n bytes of bytes.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t n);

// Descriptors (the C runtime's on Windows) this process has open, to show that a reader closed its
// file on every path.
int OpenDescriptors();

// The shared folder of real third-party files: the one KX_TESTDATA_DIR names when the test runs,
// else the one the build was configured with (../shared/testdata beside the checkout).
std::string TestDataDir();
// Whether that folder is there; tests that read it skip without it (support/testdata.h).
bool HaveTestData();
std::string TestDataPath(const std::string& relative);

}  // namespace kx::test
