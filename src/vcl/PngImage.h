// PNG pictures, decoded by our own reader over zlib. No Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Graphics.h"

namespace vcl::png {

// Pictures wider or higher than this, or with more pixels in all, are refused
// before any memory is set aside for their pixels.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 24;

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasAlpha = false;          // colour type with an alpha channel
    std::vector<std::uint8_t> bgra; // rows top-down; blue, green, red, straight alpha
};

// Decodes a whole PNG stream: greyscale, truecolour, and either with alpha, at
// bit depth 8, not interlaced. Every chunk's CRC is checked, ancillary chunks
// are skipped. Anything else raises EInvalidGraphic with a message beginning
// "PNG" that says what is wrong and where.
Image Decode(const std::uint8_t* data, std::size_t size);

// The two checksums of a PNG stream: the CRC-32 of every chunk, and the
// Adler-32 that ends the zlib stream of its image data. Each continues from
// the value for the bytes before (0 and 1 for none), as zlib's crc32 and
// adler32 do, and gives the same results. They work bit by bit and byte by
// byte, without tables: a picture's few kilobytes take microseconds, and the
// Windows build lets zlib's inflate use them too in place of its own
// table-driven versions (win32/Checksums_zlib.cpp), 10 KB of code and tables.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

} // namespace vcl::png

// The PNG picture type, registered as "TPngImage".
class TPngImage : public TGraphic {
public:
    void LoadFromBytes(const std::uint8_t* data, std::size_t size) override;
    // A picture stored with an alpha channel is drawn blended, even when every
    // pixel happens to be opaque.
    bool Transparent() const override { return hasAlpha_; }

private:
    bool hasAlpha_ = false;
};
