#include "SysUtils.h"

#include "Platform.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

// Never inlined: its return address is then the code that raises the error,
// in the function that raised it. A walk of the stack's frames would need
// frame pointers that optimised code does not keep.
[[gnu::noinline]] Exception::Exception(std::wstring message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

namespace {

// The decimal digits of a number, with a sign before them if given. By hand:
// std::to_wstring formats through the C library's printf, which would bring
// its floating-point formatting into the program. A 32-bit number is divided
// as one: on 32-bit x86 a 64-bit division is a call into the runtime.
template <class Unsigned>
std::wstring Decimal(Unsigned value, bool negative) {
    wchar_t digits[21];
    wchar_t* const end = digits + 21;
    wchar_t* p = end;
    do {
        *--p = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) *--p = L'-';
    return std::wstring(p, end);
}

} // namespace

std::wstring IntToStr(std::int32_t value) {
    const std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    return Decimal(magnitude, value < 0);
}

std::wstring UIntToStr(std::uint64_t value) {
    return value <= UINT32_MAX ? Decimal(static_cast<std::uint32_t>(value), false) : Decimal(value, false);
}

std::wstring DefaultTitleFromModulePath(const std::wstring& modulePath) {
    const auto slash = modulePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
    const auto dot = name.find(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    if (name.size() < 2) return name;
    return name.front() + vcl::platform::LowerCase(name.substr(1));
}

std::wstring WithTerminatingPeriod(const std::wstring& message) {
    if (!message.empty() && message.back() > L'.') return message + L'.';
    return message;
}

std::wstring StartupErrorText(const std::wstring& className, const std::wstring& moduleName,
                              const void* address, const std::wstring& message) {
    // The address in upper-case hex, as many digits as a pointer has.
    std::wstring hex(2 * sizeof(void*), L'0');
    std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(address);
    for (auto digit = hex.rbegin(); digit != hex.rend(); ++digit, bits >>= 4) {
        *digit = L"0123456789ABCDEF"[bits & 0xF];
    }
    std::wstring text = L"Exception " + className + L" in module " + moduleName + L" at " + hex + L".\n";
    text += message;
    if (message.empty() || message.back() != L'.') text += L'.';
    return text;
}

std::wstring Utf8ToWide(const std::string& utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    while (i < utf8.size()) {
        const unsigned char c = byte(i);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6) {
            len = 2;
        } else if ((c >> 4) == 0xE) {
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= utf8.size();
            char32_t v = c & (0x7F >> len);
            for (std::size_t k = 1; ok && k < len; ++k) {
                ok = (byte(i + k) & 0xC0) == 0x80;
                v = (v << 6) | (byte(i + k) & 0x3F);
            }
            static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= minimum[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
            } else {
                len = 1;
            }
        }
        if (cp >= 0x10000 && sizeof(wchar_t) == 2) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += len;
    }
    return out;
}

ErrorReport DescribeError(std::exception_ptr error) {
    ErrorReport report;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Exception& e) {
        report.className = e.ClassName();
        report.message = e.Message();
        report.address = e.Address();
        report.silent = dynamic_cast<const EAbort*>(&e) != nullptr;
    } catch (const std::bad_alloc&) {
        report.className = L"EOutOfMemory";
        report.message = L"Out of memory";
    } catch (const std::exception& e) {
        report.message = Utf8ToWide(e.what());
    } catch (...) {
        report.message = L"Unknown error";
    }
    return report;
}

namespace {

// The UTF-16 code units, by block, that draw other than one by one from left
// to right (see DrawnCharacterByCharacter). Whole blocks of the scripts that
// shape or reorder; elsewhere the ranges of combining marks, which may carry
// a block's simple letters along.
constexpr std::uint16_t kNotDrawnApart[][2] = {
    {0x0300, 0x036F}, // combining diacritical marks
    {0x0483, 0x0489}, // Cyrillic combining marks
    {0x0590, 0x109F}, // Hebrew, Arabic, Syriac, Thaana, NKo, Samaritan, Mandaic; Indic; Thai, Lao, Tibetan, Myanmar
    {0x1100, 0x11FF}, // Hangul jamo
    {0x135D, 0x135F}, // Ethiopic combining marks
    {0x1700, 0x18AF}, // Philippine scripts, Khmer, Mongolian
    {0x1900, 0x1CFF}, // Limbu to Sundanese, Vedic extensions, combining marks extended
    {0x1DC0, 0x1DFF}, // combining diacritical marks supplement
    {0x200B, 0x200F}, // zero-width space and joiners, direction marks
    {0x202A, 0x202E}, // direction embeddings and overrides
    {0x2060, 0x206F}, // direction isolates, invisible operators
    {0x20D0, 0x20FF}, // combining marks for symbols
    {0x2CEF, 0x2CF1}, // Coptic combining marks
    {0x2D7F, 0x2D7F}, // Tifinagh joiner
    {0x2DE0, 0x2DFF}, // Cyrillic extended-A (combining)
    {0x302A, 0x302F}, // ideographic tone marks
    {0x3099, 0x309A}, // combining kana voicing marks
    {0xA66F, 0xA67D}, // Cyrillic combining marks
    {0xA69E, 0xA69F},
    {0xA6F0, 0xA6F1}, // Bamum combining marks
    {0xA800, 0xABFF}, // Syloti Nagri to Meetei Mayek
    {0xD7B0, 0xDFFF}, // Hangul jamo extended-B; surrogates
    {0xFB1D, 0xFDFF}, // Hebrew and Arabic presentation forms
    {0xFE00, 0xFE0F}, // variation selectors
    {0xFE20, 0xFE2F}, // combining half marks
    {0xFE70, 0xFEFF}, // Arabic presentation forms-B
    {0xFFF9, 0xFFFB}, // interlinear annotation
};

} // namespace

bool DrawnCharacterByCharacter(const std::wstring& text) {
    for (const wchar_t c : text) {
        // A character's code: unsigned 16 bits on Windows; on Linux a negative
        // wchar_t is no character and counts as one beyond UTF-16.
        const auto u = static_cast<std::uint32_t>(c); // NOLINT(bugprone-signed-char-misuse)
        // Beyond UTF-16 (where wide characters are 32 bits): planes whose
        // scripts are not told apart here.
        if (u > 0xFFFF) return false;
        // Below the first range (Latin, Greek's letters, the digits) at once.
        if (u < kNotDrawnApart[0][0]) continue;
        for (const auto& range : kNotDrawnApart) {
            if (u >= range[0] && u <= range[1]) return false;
        }
    }
    return true;
}

SharedEnds SharedEndsOf(const std::wstring& a, const std::wstring& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    SharedEnds shared;
    while (shared.start < shorter && a[shared.start] == b[shared.start]) ++shared.start;
    // The end is sought only in what the start left of the shorter text.
    while (shared.end < shorter - shared.start && a[a.size() - 1 - shared.end] == b[b.size() - 1 - shared.end]) {
        ++shared.end;
    }
    return shared;
}
