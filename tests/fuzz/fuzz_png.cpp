// Feeds arbitrary bytes to the PNG reader. Any input must end in a picture of
// exactly the size its header gives, or an EInvalidGraphic; anything else the
// sanitizers or libFuzzer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "vcl/PngImage.h"
#include "vcl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that a read past its end is
    // caught by the address sanitizer.
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const vcl::png::Image image = vcl::png::Decode(bytes.data(), bytes.size());
        if (image.width == 0 || image.height == 0 ||
            image.bgra.size() != std::size_t{image.width} * image.height * 4) {
            std::abort();
        }
    } catch (const EInvalidGraphic&) {
    }
    return 0;
}
