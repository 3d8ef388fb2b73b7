#include "SysUtils.h"

#include "Platform.h"

#include <new>
#include <stdexcept>

Exception::Exception(std::wstring message)
    : message_(std::move(message)), address_(vcl::platform::CallerAddress()) {}

std::wstring IntToStr(std::int32_t value) {
    const std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    return value < 0 ? L'-' + UIntToStr(magnitude) : UIntToStr(magnitude);
}

std::wstring UIntToStr(std::uint64_t value) {
    // By hand: std::to_wstring formats through the C library's printf, which
    // would bring its floating-point formatting into the program.
    wchar_t digits[20];
    wchar_t* const end = digits + 20;
    wchar_t* p = end;
    do {
        *--p = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::wstring(p, end);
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
        std::rethrow_exception(error);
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
