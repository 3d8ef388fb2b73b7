// zlib's two checksum functions, supplied by the program. zlib is linked
// statically, and its inflate refers to crc32 (for gzip streams, which the
// program never reads) and adler32 (the check at the end of every zlib
// stream). Its own versions are table-driven, 10 KB of code and tables for
// the few kilobytes of the header picture; these are the PNG reader's own,
// which give the same results, and with them the linker takes neither of
// zlib's from the library.
#include <zlib.h>

#include "../PngImage.h"

extern "C" {

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
    return buf ? vcl::png::Crc32(static_cast<std::uint32_t>(crc), buf, len) : 0;
}

uLong adler32(uLong adler, const Bytef* buf, uInt len) {
    return buf ? vcl::png::Adler32(static_cast<std::uint32_t>(adler), buf, len) : 1;
}

} // extern "C"
