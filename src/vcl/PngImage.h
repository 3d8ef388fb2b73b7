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
