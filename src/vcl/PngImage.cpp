// The PNG reader. It walks the chunks with every length checked against what
// is left of the stream, so no input makes it read outside the buffer; the
// pixel buffer is sized from the header only after the header's dimensions
// have passed the limits, and the inflated data must have exactly the size the
// header implies.
#include "PngImage.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "SysUtils.h"

namespace vcl::png {
namespace {

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void Fail(const std::wstring& what) {
    throw EInvalidGraphic(L"PNG " + what);
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::wstring Num(std::uint64_t n) {
    return UIntToStr(n);
}

bool IsLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colourType = 0;
    std::uint8_t interlace = 0;
    unsigned channels = 0; // samples per pixel
};

// The colour types the format defines, with their samples per pixel and the
// bit depths each allows.
struct ColourType {
    std::uint8_t type;
    unsigned channels;
    std::uint8_t depths[5];
};
constexpr ColourType kColourTypes[] = {
    {0, 1, {1, 2, 4, 8, 16}}, // greyscale
    {2, 3, {8, 16}},          // truecolour
    {3, 1, {1, 2, 4, 8}},     // palette
    {4, 2, {8, 16}},          // greyscale with alpha
    {6, 4, {8, 16}},          // truecolour with alpha
};

Header ReadHeader(const std::uint8_t* d, std::uint32_t length) {
    if (length != 13) Fail(L"IHDR chunk has " + Num(length) + L" data bytes, not 13");
    Header h;
    h.width = BigEndian32(d);
    h.height = BigEndian32(d + 4);
    h.bitDepth = d[8];
    h.colourType = d[9];
    h.interlace = d[12];
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu) {
        Fail(L"image size " + Num(h.width) + L" x " + Num(h.height) + L" is invalid");
    }
    const ColourType* type = nullptr;
    for (const auto& t : kColourTypes) {
        if (t.type == h.colourType) type = &t;
    }
    if (!type) Fail(L"colour type " + Num(h.colourType) + L" is invalid");
    if (std::find(std::begin(type->depths), std::end(type->depths), h.bitDepth) == std::end(type->depths)) {
        Fail(L"bit depth " + Num(h.bitDepth) + L" is invalid for colour type " + Num(h.colourType));
    }
    if (d[10] != 0) Fail(L"compression method " + Num(d[10]) + L" is unknown");
    if (d[11] != 0) Fail(L"filter method " + Num(d[11]) + L" is unknown");
    if (h.interlace > 1) Fail(L"interlace method " + Num(h.interlace) + L" is unknown");
    // Valid, but more than this program's pictures need.
    if (h.colourType == 3) Fail(L"palette images are not supported");
    if (h.bitDepth != 8) Fail(L"images of bit depth " + Num(h.bitDepth) + L" are not supported");
    if (h.interlace != 0) Fail(L"interlaced images are not supported");
    if (h.width > kMaxSide || h.height > kMaxSide ||
        std::uint64_t{h.width} * h.height > kMaxPixels) {
        Fail(L"image of " + Num(h.width) + L" x " + Num(h.height) + L" pixels is too large");
    }
    h.channels = type->channels;
    return h;
}

// Inflates the joined image data into exactly `expected` bytes. The output
// grows as data arrives, so a short stream claiming a large picture costs
// little memory.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& in, std::size_t expected) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) Fail(L"image data cannot be inflated: zlib failed to start");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::vector<std::uint8_t> out;
    const std::size_t limit = expected + 1; // one more byte shows a stream too long
    std::size_t inPos = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0 && inPos < in.size()) {
            const std::size_t n = std::min<std::size_t>(in.size() - inPos, UINT_MAX);
            z.next_in = const_cast<Bytef*>(in.data() + inPos);
            z.avail_in = static_cast<uInt>(n);
            inPos += n;
        }
        if (z.avail_out == 0) {
            const std::size_t done = out.size();
            if (done >= limit) break;
            out.resize(std::min(limit, std::max<std::size_t>(done * 2, std::size_t{64} * 1024)));
            const std::size_t room = std::min<std::size_t>(out.size() - done, UINT_MAX);
            z.next_out = out.data() + done;
            z.avail_out = static_cast<uInt>(room);
        }
        const uInt inBefore = z.avail_in;
        const uInt outBefore = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
            Fail(L"image data is corrupt: " + Utf8ToWide(z.msg ? z.msg : "invalid zlib stream"));
        }
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        const bool progressed = z.avail_in != inBefore || z.avail_out != outBefore;
        if (rc != Z_STREAM_END && !progressed && z.avail_in == 0 && inPos == in.size() && z.avail_out != 0) {
            Fail(L"image data ends before its compressed stream does");
        }
    }
    const std::size_t produced = out.size() - z.avail_out;
    if (produced > expected) Fail(L"image data inflates to more than " + Num(expected) + L" bytes");
    if (produced < expected) {
        Fail(L"image data inflates to " + Num(produced) + L" bytes, not " + Num(expected));
    }
    out.resize(expected);
    return out;
}

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filters in place. Each row is a filter-type byte and
// `stride` filtered bytes; the row above the first counts as zeros, as do the
// bytes left of the first pixel.
void Unfilter(std::vector<std::uint8_t>& raw, std::uint32_t height, std::size_t stride, unsigned bpp) {
    const std::uint8_t* prev = nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = raw.data() + y * (stride + 1);
        const std::uint8_t type = row[0];
        std::uint8_t* cur = row + 1;
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = prev ? prev[i] : 0;
            const int c = prev && i >= bpp ? prev[i - bpp] : 0;
            int predictor;
            switch (type) {
            case 0: predictor = 0; break;
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) / 2; break;
            case 4: predictor = Paeth(a, b, c); break;
            default: Fail(L"row " + Num(y) + L" has the unknown filter type " + Num(type));
            }
            cur[i] = static_cast<std::uint8_t>(cur[i] + predictor);
        }
        prev = cur;
    }
}

// One chunk of the stream, its length and CRC checked.
struct Chunk {
    std::string name;
    const std::uint8_t* type = nullptr; // the type's four bytes, then the body
    const std::uint8_t* body = nullptr;
    std::uint32_t length = 0;
};

// The chunk at pos; pos moves past it.
Chunk NextChunk(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    const std::wstring at = L" at byte " + Num(pos);
    if (pos == size) Fail(L"stream ends without an IEND chunk");
    if (size - pos < 12) Fail(L"chunk" + at + L" is cut short");
    Chunk chunk;
    chunk.length = BigEndian32(data + pos);
    chunk.type = data + pos + 4;
    const std::uint8_t* type = chunk.type;
    if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3])) {
        Fail(L"chunk" + at + L" has an invalid type");
    }
    chunk.name.assign(type, type + 4);
    const std::wstring named = L"chunk " + Utf8ToWide(chunk.name) + at;
    if (chunk.length > 0x7FFFFFFFu) Fail(named + L" has an invalid length");
    if (size - pos - 12 < chunk.length) Fail(named + L" is cut short");
    chunk.body = type + 4;
    const std::uint32_t crc = Crc32(Crc32(0, type, 4), chunk.body, chunk.length);
    if (crc != BigEndian32(chunk.body + chunk.length)) Fail(named + L" has a wrong CRC");
    pos += 12 + std::size_t{chunk.length};
    return chunk;
}

// The image's header and its compressed data, gathered from the chunks in
// the order the format requires.
struct Stream {
    Header header;
    std::vector<std::uint8_t> compressed;
};

Stream ReadChunks(const std::uint8_t* data, std::size_t size) {
    Stream stream;
    bool haveHeader = false;
    bool sawData = false;  // an IDAT chunk has come
    bool inData = false;   // the last chunk was IDAT
    bool dataDone = false; // IDAT chunks have come and gone
    std::size_t pos = sizeof kSignature;
    for (;;) {
        const Chunk chunk = NextChunk(data, size, pos);
        const std::string& name = chunk.name;
        if (!haveHeader && name != "IHDR") Fail(L"image does not begin with an IHDR chunk");
        if (inData && name != "IDAT") {
            inData = false;
            dataDone = true;
        }
        if (name == "IHDR") {
            if (haveHeader) Fail(L"image has a second IHDR chunk");
            stream.header = ReadHeader(chunk.body, chunk.length);
            haveHeader = true;
        } else if (name == "IDAT") {
            if (dataDone) Fail(L"IDAT chunks are not consecutive");
            sawData = inData = true;
            stream.compressed.insert(stream.compressed.end(), chunk.body, chunk.body + chunk.length);
        } else if (name == "IEND") {
            break;
        } else if (name == "PLTE") {
            // A suggested palette for a truecolour image; nothing to draw from.
            if (stream.header.channels < 3) Fail(L"PLTE chunk is not allowed in a greyscale image");
            if (inData || dataDone) Fail(L"PLTE chunk comes after the image data");
        } else if (!(chunk.type[0] & 0x20)) {
            // Ancillary chunks (lower-case first letter: text, gamma, colour
            // space, resolution and the like) change nothing that is drawn.
            Fail(L"chunk " + Utf8ToWide(name) + L" is critical and not supported");
        }
    }
    if (!sawData) Fail(L"image has no IDAT chunk");
    return stream;
}

// The unfiltered rows as 32-bit BGRA pixels.
Image ToBgra(const Header& header, const std::vector<std::uint8_t>& raw, std::size_t stride) {
    Image image;
    image.width = header.width;
    image.height = header.height;
    image.hasAlpha = header.colourType == 4 || header.colourType == 6;
    image.bgra.resize(std::size_t{header.width} * header.height * 4);
    std::uint8_t* out = image.bgra.data();
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const std::uint8_t* s = raw.data() + y * (stride + 1) + 1;
        for (std::uint32_t x = 0; x < header.width; ++x, out += 4, s += header.channels) {
            switch (header.colourType) {
            case 0: out[0] = out[1] = out[2] = s[0]; out[3] = 255; break;
            case 2: out[0] = s[2]; out[1] = s[1]; out[2] = s[0]; out[3] = 255; break;
            case 4: out[0] = out[1] = out[2] = s[0]; out[3] = s[1]; break;
            default: out[0] = s[2]; out[1] = s[1]; out[2] = s[0]; out[3] = s[3]; break;
            }
        }
    }
    return image;
}

} // namespace

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The polynomial of ISO 3309, bits reversed.
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kBase = 65521; // the largest prime below 2^16
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    while (size > 0) {
        // The sums stay below 2^32 for this many bytes between reductions.
        std::size_t n = std::min<std::size_t>(size, 5552);
        size -= n;
        while (n-- > 0) {
            a += *data++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

Image Decode(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), data)) {
        Fail(L"signature is missing: the data is no PNG image");
    }
    const Stream stream = ReadChunks(data, size);
    const Header& header = stream.header;
    const std::size_t stride = std::size_t{header.width} * header.channels;
    std::vector<std::uint8_t> raw = Inflate(stream.compressed, (stride + 1) * header.height);
    Unfilter(raw, header.height, stride, header.channels);
    return ToBgra(header, raw, stride);
}

} // namespace vcl::png

void TPngImage::LoadFromBytes(const std::uint8_t* data, std::size_t size) {
    vcl::png::Image image = vcl::png::Decode(data, size);
    width_ = static_cast<int>(image.width);
    height_ = static_cast<int>(image.height);
    hasAlpha_ = image.hasAlpha;
    pixels_ = std::move(image.bgra);
}
