// The PNG reader, its registration as a picture type, and the header picture
// that the window decodes while it is built.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FormFixture.h"
#include "vcl/PngImage.h"
#include "vcl/SysUtils.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The most significant byte goes first, the order in which PNG stores its numbers: 13 becomes 00
// 00 00 0D. The shift must be signed, because the loop ends when it falls from 0 to -8.
void Put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The left operand is taken by value, so the constants used at the start of a chain stay unchanged
// while the sum grows in the copy.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; // NOLINT(cert-err58-cpp): see kEnd

// A chunk with its length and a correct CRC.
Bytes Chunk(const char* type, const Bytes& data) {
    // The length counts the data alone, while the CRC covers type and data but not the length. An
    // empty chunk therefore still takes 12 bytes, which the tests below rely on when they cut off
    // IEND.
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const Bytes body = Bytes(type, type + 4) + data;
    out = out + body;
    Put32(out, static_cast<std::uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size()))));
    return out;
}

// The defaults give 8-bit truecolour with alpha, four bytes to a pixel. The data is 13 bytes, so
// the whole chunk takes 25 and, after the 8 of the signature, the next chunk starts at byte 33.
// The error texts below name that position.
Bytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8, std::uint8_t colour = 6,
           std::uint8_t compression = 0, std::uint8_t filter = 0, std::uint8_t interlace = 0) {
    Bytes data;
    Put32(data, width);
    Put32(data, height);
    data.insert(data.end(), {depth, colour, compression, filter, interlace});
    return Chunk("IHDR", data);
}

Bytes Zlib(const Bytes& raw) {
    // compressBound gives the worst case, and compress2 replaces it with the size really used.
    // Without the resize below, zero bytes would trail the stream inside its IDAT chunk.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// A test's constants: should one fail to allocate before main, the run fails.
const Bytes kEnd = Chunk("IEND", {}); // NOLINT(cert-err58-cpp)

// Decodes from a buffer of exactly the stream's size, so that a read past
// its end is caught by the address sanitizer.
vcl::png::Image DecodeExact(const Bytes& png) {
    // An empty stream still gets one byte of storage, so Decode receives a real pointer together
    // with size 0. The copy is skipped then, because data() of an empty vector may be null, which
    // memcpy does not allow even for no bytes.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[png.empty() ? 1 : png.size()]);
    if (!png.empty()) std::memcpy(exact.get(), png.data(), png.size());
    return vcl::png::Decode(exact.get(), png.size());
}

// Turns the outcome into a text that can be compared: the reader's message, or "(decoded)" if
// nothing was thrown. An exception of another type is not caught here and fails the test.
std::wstring DecodeError(const Bytes& png) {
    try {
        DecodeExact(png);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return L"(decoded)";
}

// Filters one row as an encoder does, from the unfiltered bytes of this row
// and the row above (empty for the first row).
Bytes FilterRow(int type, const Bytes& row, const Bytes& above, unsigned bpp) {
    // The filter type leads the row, so a filtered row is one byte longer than its pixels. A type
    // other than 1 to 4 leaves the prediction at 0 and stores the bytes as they are.
    Bytes out{static_cast<std::uint8_t>(type)};
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The left neighbour is the same sample of the previous pixel, bpp bytes back, and counts
        // as 0 in the first pixel. It comes from the unfiltered row, since a decoder has already
        // restored that byte when it needs it.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above.empty() ? 0 : above[i];
        const int c = above.empty() || i < bpp ? 0 : above[i - bpp];
        int predicted = 0;
        if (type == 1) predicted = a;
        if (type == 2) predicted = b;
        // The sum is formed in int, so it keeps its ninth bit: 255 and 255 average to 255, where a
        // sum cut to a byte would give 127.
        if (type == 3) predicted = (a + b) >> 1;
        if (type == 4) {
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Ties go to left, then above, then above left, and a decoder has to choose in the
            // same order. With a = 12, b = 24 and c = 20, p is 16 and the distances are 4, 8 and
            // 4, so the prediction is 12 and not 20.
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // The difference is kept modulo 256: 5 less a prediction of 10 is stored as 251, and
        // adding 10 again wraps back to 5.
        out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
    }
    return out;
}

// A small truecolour-with-alpha picture, one byte of the 1x1 default per
// sample, with the given filtered rows.
Bytes OnePixelPng(const Bytes& filteredRows = {0, 10, 20, 30, 40}) {
    // The default row is filter type 0 and then red 10, green 20, blue 30, alpha 40, which decodes
    // to 30, 20, 10, 40. A 1 x 1 picture needs exactly these five bytes, so tests pass shorter,
    // longer or wrongly typed rows to provoke errors.
    return kSignature + Ihdr(1, 1) + Chunk("IDAT", Zlib(filteredRows)) + kEnd;
}

} // namespace

TEST(PngReader, UndoesEachFilterTypeAndMixturesOfThem) {
    // 6 x 5 pixels, most samples one of four levels from 0 to 255 and some
    // anything: every predictor wraps around somewhere, and Paeth meets ties
    // and picks each neighbour.
    const unsigned width = 6, height = 5, bpp = 4;
    std::vector<Bytes> rows(height);
    // A fixed seed gives the same picture on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps modulo 2^32 by definition, and the sample is taken from the upper half
    // because the low bits of such a generator repeat after short periods.
    std::uint32_t seed = 12345;
    for (auto& row : rows) {
        for (unsigned i = 0; i < width * bpp; ++i) {
            seed = seed * 1103515245u + 12345u;
            const unsigned r = seed >> 16;
            row.push_back(static_cast<std::uint8_t>(r % 5 == 0 ? r >> 3 : (r % 4) * 85));
        }
    }
    Bytes expected; // blue, green, red, alpha
    for (const auto& row : rows) {
        // The rows hold red, green, blue, alpha as the file does, while the decoded image has blue
        // first. Red and blue therefore change places here.
        for (std::size_t x = 0; x < width; ++x) expected.insert(expected.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]});
    }
    const std::vector<std::vector<int>> plans = {
        {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}, {4, 4, 4, 4, 4},
        {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}, {3, 4, 1, 4, 2},
    };
    // Filtering must not change the picture, so all plans are checked against the same pixels. A
    // plan has one filter type for each of the five rows.
    for (const auto& plan : plans) {
        Bytes raw;
        // Filters use the original row above, not its filtered form. Row 0 passes an empty one,
        // which FilterRow treats as a row of zeros.
        for (unsigned y = 0; y < height; ++y) raw = raw + FilterRow(plan[y], rows[y], y ? rows[y - 1] : Bytes{}, bpp);
        const auto image = DecodeExact(kSignature + Ihdr(width, height) + Chunk("IDAT", Zlib(raw)) + kEnd);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_TRUE(image.hasAlpha);
        EXPECT_EQ(image.bgra, expected) << "filters " << plan[0] << plan[1] << plan[2] << plan[3] << plan[4];
    }
}

TEST(PngReader, DecodesEachColourTypeAtBitDepth8) {
    // Sub adds the byte one pixel back, which is 1, 3, 2 or 4 bytes depending on the colour type.
    // In the grey case 0x40 + 0x10 gives 0x50 for all three colours, and in grey with alpha 200 +
    // 100 wraps to 44. Types without alpha get 255.
    const struct {
        std::uint8_t colourType;
        Bytes row; // two pixels, Sub-filtered
        Bytes bgra;
        bool alpha;
    } cases[] = {
        {0, {1, 0x40, 0x10}, {0x40, 0x40, 0x40, 255, 0x50, 0x50, 0x50, 255}, false},
        {2, {1, 1, 2, 3, 1, 1, 1}, {3, 2, 1, 255, 4, 3, 2, 255}, false},
        {4, {1, 9, 200, 1, 100}, {9, 9, 9, 200, 10, 10, 10, 44}, true},
        {6, {1, 1, 2, 3, 4, 255, 255, 255, 255}, {3, 2, 1, 4, 2, 1, 0, 3}, true},
    };
    for (const auto& c : cases) {
        const auto image = DecodeExact(kSignature + Ihdr(2, 1, 8, c.colourType) + Chunk("IDAT", Zlib(c.row)) + kEnd);
        EXPECT_EQ(image.bgra, c.bgra) << "colour type " << int{c.colourType};
        EXPECT_EQ(image.hasAlpha, c.alpha) << "colour type " << int{c.colourType};
    }
}

TEST(PngReader, JoinsSplitImageDataAndSkipsAncillaryChunks) {
    const Bytes z = Zlib({0, 10, 20, 30, 40});
    // The first cut falls after three bytes, just behind the two-byte zlib header, so no IDAT
    // chunk can be inflated on its own. An empty IDAT in between adds nothing and does not break
    // the run. PLTE is permitted in truecolour, where it is merely a suggestion and must not
    // affect the pixels.
    const Bytes png = kSignature + Ihdr(1, 1) + Chunk("sRGB", {0}) + Chunk("PLTE", {1, 2, 3}) +
                      Chunk("IDAT", Bytes(z.begin(), z.begin() + 3)) + Chunk("IDAT", {}) +
                      Chunk("IDAT", Bytes(z.begin() + 3, z.end())) + Chunk("tEXt", {'a', 0, 'b'}) + kEnd +
                      Bytes{1, 2, 3}; // whatever follows IEND is not read
    EXPECT_EQ(DecodeExact(png).bgra, (Bytes{30, 20, 10, 40}));
}

TEST(PngReader, RefusesBrokenStreamsSayingWhatIsWrong) {
    // Bytes 0 to 7 are the signature and 8 to 32 IHDR, with its type at 12 and its CRC at 29. IDAT
    // has its length at 33, its type at 37 and its data from 41, and IEND is the last 12 bytes.
    // The offsets in the cases follow from this, so changing OnePixelPng moves them.
    const Bytes good = OnePixelPng();
    const Bytes idat = Chunk("IDAT", Zlib({0, 10, 20, 30, 40})); // at byte 33
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };
    // Byte 33 is the top byte of IDAT's length, so 0x80 there makes it at least 2^31. The expected
    // message shows that this limit is tested before the length is compared with the bytes left.
    Bytes hugeLength = good;
    hugeLength[33] = 0x80;
    // Many header cases carry the data of a 1 x 1 picture that does not fit their header. They get
    // the header's message only if the header is judged before the data is inflated: at 16 bits a
    // row needs 9 bytes, and these 5 would otherwise be reported as too few. Messages are compared
    // in full, so a reworded one has to be changed here too.
    const struct {
        const char* what;
        Bytes png;
        const wchar_t* message;
    } cases[] = {
        {"empty", {}, L"PNG signature is missing: the data is no PNG image"},
        {"bad signature", changed(1, 'Q'), L"PNG signature is missing: the data is no PNG image"},
        {"bad CRC of IHDR", changed(29, good[29] ^ 1), L"PNG chunk IHDR at byte 8 has a wrong CRC"},
        {"data changed under the CRC", changed(41, good[41] ^ 0x40), L"PNG chunk IDAT at byte 33 has a wrong CRC"},
        {"CRC cut short", cut(good.size() - 16), L"PNG chunk IDAT at byte 33 is cut short"},
        {"data cut short", cut(45), L"PNG chunk IDAT at byte 33 is cut short"},
        {"length and type cut short", cut(38), L"PNG chunk at byte 33 is cut short"},
        {"no IEND", cut(good.size() - 12), L"PNG stream ends without an IEND chunk"},
        {"length beyond 2^31", hugeLength, L"PNG chunk IDAT at byte 33 has an invalid length"},
        {"type not letters", changed(14, '1'), L"PNG chunk at byte 8 has an invalid type"},
        {"missing IHDR", kSignature + idat + kEnd, L"PNG image does not begin with an IHDR chunk"},
        {"missing IDAT", kSignature + Ihdr(1, 1) + kEnd, L"PNG image has no IDAT chunk"},
        {"second IHDR", kSignature + Ihdr(1, 1) + Ihdr(1, 1) + idat + kEnd, L"PNG image has a second IHDR chunk"},
        {"short IHDR", kSignature + Chunk("IHDR", Bytes(12)) + idat + kEnd,
         L"PNG IHDR chunk has 12 data bytes, not 13"},
        {"IDAT chunks apart", kSignature + Ihdr(1, 1) + idat + Chunk("tEXt", {}) + idat + kEnd,
         L"PNG IDAT chunks are not consecutive"},
        {"unknown critical chunk", kSignature + Ihdr(1, 1) + Chunk("CRIT", {1}) + idat + kEnd,
         L"PNG chunk CRIT is critical and not supported"},
        {"PLTE in greyscale", kSignature + Ihdr(1, 1, 8, 0) + Chunk("PLTE", {1, 2, 3}) + idat + kEnd,
         L"PNG PLTE chunk is not allowed in a greyscale image"},
        {"zlib error", kSignature + Ihdr(1, 1) + Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF}) + kEnd,
         L"PNG image data is corrupt: invalid block type"},
        {"not a zlib stream", kSignature + Ihdr(1, 1) + Chunk("IDAT", {1, 2, 3, 4}) + kEnd,
         L"PNG image data is corrupt: incorrect header check"},
        {"zlib stream cut short",
         kSignature + Ihdr(1, 1) + Chunk("IDAT", [] { Bytes z = Zlib({0, 1, 2, 3, 4}); z.resize(z.size() - 5); return z; }()) + kEnd,
         L"PNG image data ends before its compressed stream does"},
        {"empty IDAT", kSignature + Ihdr(1, 1) + Chunk("IDAT", {}) + kEnd,
         L"PNG image data ends before its compressed stream does"},
        {"inflates too short", OnePixelPng({0, 1, 2, 3}), L"PNG image data inflates to 4 bytes, not 5"},
        {"inflates too long", OnePixelPng({0, 1, 2, 3, 4, 5}), L"PNG image data inflates to more than 5 bytes"},
        {"unknown filter type", OnePixelPng({5, 1, 2, 3, 4}), L"PNG row 0 has the unknown filter type 5"},
        {"zero width", kSignature + Ihdr(0, 1) + idat + kEnd, L"PNG image size 0 x 1 is invalid"},
        {"absurd width", kSignature + Ihdr(100000, 1) + idat + kEnd,
         L"PNG image of 100000 x 1 pixels is too large"},
        {"absurd area", kSignature + Ihdr(5000, 5000) + idat + kEnd, L"PNG image of 5000 x 5000 pixels is too large"},
        {"beyond the format", kSignature + Ihdr(0x80000000u, 1) + idat + kEnd,
         L"PNG image size 2147483648 x 1 is invalid"},
        {"colour type 5", kSignature + Ihdr(1, 1, 8, 5) + idat + kEnd, L"PNG colour type 5 is invalid"},
        {"bit depth 3", kSignature + Ihdr(1, 1, 3, 6) + idat + kEnd,
         L"PNG bit depth 3 is invalid for colour type 6"},
        {"compression 1", kSignature + Ihdr(1, 1, 8, 6, 1) + idat + kEnd, L"PNG compression method 1 is unknown"},
        {"filter method 1", kSignature + Ihdr(1, 1, 8, 6, 0, 1) + idat + kEnd, L"PNG filter method 1 is unknown"},
        {"interlace 2", kSignature + Ihdr(1, 1, 8, 6, 0, 0, 2) + idat + kEnd, L"PNG interlace method 2 is unknown"},
        {"palette", kSignature + Ihdr(1, 1, 8, 3) + idat + kEnd, L"PNG palette images are not supported"},
        {"16 bits", kSignature + Ihdr(1, 1, 16, 6) + idat + kEnd, L"PNG images of bit depth 16 are not supported"},
        {"interlaced", kSignature + Ihdr(1, 1, 8, 6, 0, 0, 1) + idat + kEnd,
         L"PNG interlaced images are not supported"},
    };
    // The unchanged stream must decode first, or the cases derived from it would prove nothing
    // about their own change.
    EXPECT_EQ(DecodeError(good), L"(decoded)");
    for (const auto& c : cases) EXPECT_EQ(DecodeError(c.png), c.message) << c.what;
}

TEST(PngReader, EveryTruncationAndEveryFlippedByteIsRefused) {
    // Two rows of one filter byte and eight sample bytes, the first with Sub and the second with
    // Up. The gAMA chunk is skipped for decoding but is cut and flipped like the rest, so its CRC
    // has to be checked as well.
    const Bytes good = kSignature + Ihdr(2, 2) + Chunk("gAMA", {0, 0, 0xB1, 0x8F}) +
                       Chunk("IDAT", Zlib({1, 1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 9, 9, 9, 9, 9, 9, 9})) + kEnd;
    ASSERT_EQ(DecodeExact(good).bgra.size(), 16u);
    for (std::size_t size = 0; size < good.size(); ++size) {
        EXPECT_THROW(DecodeExact(Bytes(good.begin(), good.begin() + static_cast<long>(size))), EInvalidGraphic)
            << "cut to " << size;
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        Bytes b = good;
        // This changes a single bit, which a CRC-32 detects in type, data or the CRC itself. In
        // the signature the comparison fails, and in a length field the CRC is looked for at the
        // wrong place.
        b[at] ^= 0x04;
        EXPECT_THROW(DecodeExact(b), EInvalidGraphic) << "byte " << at;
    }
}

// The reader's own checksums stand in for zlib's in the exe (inflate's
// Adler-32 check included), so they must agree with zlib's everywhere: at
// every length around Adler-32's reduction every 5552 bytes, on bytes of 0xFF
// (its largest sums), and continuing from values other than the initial ones.
TEST(PngChecksums, AgreeWithZlibsOnEveryLengthAndFromAnyStart) {
    Bytes random(3 * 5552 + 7), ones(3 * 5552 + 7, 0xFF);
    std::uint32_t seed = 99;
    for (auto& b : random) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 15, 16, 17, 5551, 5552, 5553, std::size_t{2} * 5552, std::size_t{3} * 5552 + 7};
    // Each pair holds a start for CRC-32 and one for Adler-32, the first pair being the usual
    // initial values. Adler-32 keeps two 16-bit sums below 65521, so 0xFFF0FFF0 starts both at
    // their largest value, 65520.
    const std::uint32_t starts[][2] = {{0, 1}, {0xFFFFFFFFu, 0xFFF0FFF0u}, {0x12345678u, 0x0001FFF0u}};
    for (const Bytes* data : {&random, &ones}) {
        for (std::size_t length : lengths) {
            for (const auto& start : starts) {
                const uInt n = static_cast<uInt>(length);
                EXPECT_EQ(vcl::png::Crc32(start[0], data->data(), length), crc32(start[0], data->data(), n))
                    << "CRC-32 of " << length << " bytes from " << start[0];
                EXPECT_EQ(vcl::png::Adler32(start[1], data->data(), length), adler32(start[1], data->data(), n))
                    << "Adler-32 of " << length << " bytes from " << start[1];
            }
        }
    }
    // The check values that every description of the two gives: the digits 1 to 9.
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(vcl::png::Crc32(0, digits, 9), 0xCBF43926u);
    // The low half is 1 plus the digits' codes, 1 + 477 = 478 or 0x01DE. The high half adds up
    // that sum after each digit and reaches 2334 or 0x091E.
    EXPECT_EQ(vcl::png::Adler32(1, digits, 9), 0x091E01DEu);
}

TEST(PngPictureType, IsRegisteredAndChosenByTheStoredClassName) {
    // The types have to be registered before the load below, since a class name that is not found
    // leaves the picture empty instead of raising an error.
    vcl::RegisterPictureTypes();
    bool found = false;
    for (const auto& info : vcl::RegisteredGraphicClasses()) {
        if (info.className == L"TPngImage") {
            found = true;
            EXPECT_EQ(info.extension, L"PNG");
            EXPECT_EQ(info.description, L"Portable Network Graphics");
        }
    }
    EXPECT_TRUE(found);

    const Bytes png = OnePixelPng();
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    // Stored picture data begins with the length of the class name, here 9, then the name, then
    // the graphic's own stream. The name decides which class reads the rest.
    picture.LoadFromData(Bytes{9, 'T', 'P', 'n', 'g', 'I', 'm', 'a', 'g', 'e'} + png);
    ASSERT_NE(dynamic_cast<const TPngImage*>(picture.Graphic()), nullptr);
    EXPECT_TRUE(picture.Graphic()->Transparent());
    EXPECT_EQ(picture.Graphic()->Pixels(), (Bytes{30, 20, 10, 40}));
    EXPECT_EQ(changes, 1);

    // A class nobody registered: no picture, and no error.
    picture.LoadFromData(Bytes{9, 'T', 'G', 'i', 'f', 'I', 'm', 'a', 'g', 'e', 1, 2, 3});
    // The earlier PNG is dropped, not kept, and OnChange reports that as a change of its own.
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(changes, 2);

    // A registered class whose stream is broken: the reader's message.
    try {
        picture.LoadFromData(Bytes{9, 'T', 'P', 'n', 'g', 'I', 'm', 'a', 'g', 'e', 1, 2, 3});
        ADD_FAILURE() << "a broken stream was accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), L"PNG signature is missing: the data is no PNG image");
    }
}

namespace {
// The hex digits of Image1's stored picture in a description: where they
// start, and how many there are (line breaks and blanks included).
std::pair<std::size_t, std::size_t> PictureHex(const std::string& text) {
    const std::string open = "Picture.Data = {";
    const auto start = text.find(open);
    // The caller has to test for npos before using the position.
    if (start == std::string::npos) return {std::string::npos, 0};
    const auto end = text.find('}', start);
    // The marker is 16 characters long. If it starts at 100 and the brace is at 150, the result is
    // position 116 and length 34, with both braces left out.
    return {start + open.size(), end - start - open.size()};
}
} // namespace

TEST_F(FormFixture, TheHeaderPictureIsDecodedOnceWhileTheWindowIsBuilt) {
    Build();
    const TImage& image = *Form9->Image1;
    const auto* png = dynamic_cast<const TPngImage*>(image.Picture.Graphic());
    ASSERT_NE(png, nullptr) << "the description carries no PNG picture";
    EXPECT_EQ(png->Width(), 60);
    EXPECT_EQ(png->Height(), 65);
    EXPECT_TRUE(png->Transparent()); // stored with alpha, so drawn blended
    EXPECT_EQ(image.BoundsRect(), vcl::Bounds(958, 24, 60, 65));
    // Fatal, because the loop below relies on four bytes for each pixel. It starts at 3, the alpha
    // byte of the first pixel, and stops at the first mismatch instead of reporting up to 3900.
    ASSERT_EQ(png->Pixels().size(), 60u * 65u * 4u);
    for (std::size_t i = 3; i < png->Pixels().size(); i += 4) {
        ASSERT_EQ(png->Pixels()[i], 255) << "pixel " << i / 4 << " is not opaque";
    }
    // Exactly the committed picture's pixels: the description carried every byte.
    const std::string file = fake::ReadSourceFile("src/res/Header.png");
    // Both sides pass through the same reader, so this compares the stored bytes and not the
    // decoding, which the tests above cover.
    const auto fromFile = vcl::png::Decode(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    EXPECT_EQ(png->Pixels(), fromFile.bgra);
}

TEST_F(FormFixture, ABrokenHeaderPictureFailsTheBuildAndAnUnknownClassLeavesItEmpty) {
    const std::string good = fake::Current().descriptions[L"TFORM9"];
    const auto [hex, length] = PictureHex(good);
    ASSERT_NE(hex, std::string::npos);
    // Ensures that the offset of 380 used below still lies inside the hex digits.
    ASSERT_GT(length, 400u);
    // The stored bytes are the class name's length (09), "TPngImage", then the
    // PNG stream; its IDAT chunk begins at byte 83 of the stream.
    std::string flipped = good;
    // IDAT's data starts after 10 bytes of name, 83 of stream and 8 of length and type, so at
    // digit 202. Offset 380 leaves room for line breaks and blanks before it, and the search moves
    // on to a digit if it lands on one of those. The replacement is a different but valid digit,
    // so the hex still parses and the CRC fails.
    const std::size_t inImageData = good.find_first_of("0123456789ABCDEF", hex + 380);
    flipped[inImageData] = flipped[inImageData] == '0' ? '1' : '0';
    std::string renamed = good;
    // The new name is as long as the old one, so the length byte 09 stays right and the class
    // lookup is what fails.
    renamed.replace(good.find("0954506E67", hex), 10, "0954476966"); // TPng -> TGif
    // The last 44 bytes gone: IEND and the end of IDAT.
    std::string truncated = good;
    // Walks back from the closing brace and counts digits only, so blanks and line breaks stay.
    // Erasing does not move the characters still to be visited. Of the 44 bytes 12 are IEND, and
    // the other 32 are IDAT's CRC and its last 28 data bytes.
    for (std::size_t at = hex + length, digits = 0; digits < 88;) {
        if (std::isxdigit(static_cast<unsigned char>(truncated[--at]))) {
            truncated.erase(at, 1);
            ++digits;
        }
    }

    const struct {
        std::string description;
        const wchar_t* message; // null: the window is built
    } cases[] = {
        {flipped, L"Error reading Image1.Picture.Data: PNG chunk IDAT at byte 83 has a wrong CRC"},
        {truncated, L"Error reading Image1.Picture.Data: PNG chunk IDAT at byte 83 is cut short"},
        {renamed, nullptr},
    };
    for (const auto& c : cases) {
        // The description is replaced before CreateForm, which builds the window from it.
        fake::Current().descriptions[L"TFORM9"] = c.description;
        auto* app = new TApplication();
        Application = app;
        try {
            Application->CreateForm(Form9);
            if (c.message) {
                ADD_FAILURE() << "built despite a broken picture";
            } else {
                EXPECT_EQ(Form9->Image1->Picture.Graphic(), nullptr);
                EXPECT_EQ(Form9->Image1->BoundsRect(), vcl::Bounds(958, 24, 60, 65));
            }
        } catch (const EReadError& e) {
            // If the case that should build throws instead, the message is compared with "(built)"
            // and the failure shows the real error. A failed creation must also leave the form's
            // global pointer null.
            EXPECT_EQ(c.message ? c.message : L"(built)", e.Message());
            EXPECT_EQ(Form9, nullptr);
        }
        // Each case has its own application. The globals are cleared afterwards so that the next
        // case does not start with pointers from this one.
        delete app;
        Application = nullptr;
        Form9 = nullptr;
    }
}
