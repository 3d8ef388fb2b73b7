// Errors and small text helpers of the class library layer. No Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

class TObject {
public:
    virtual ~TObject() = default;
};

// Base of every error the layer raises. The address is where the error was
// raised: in the code of the function that constructed it.
class Exception {
public:
    explicit Exception(std::wstring message);
    virtual ~Exception() = default;
    const std::wstring& Message() const { return message_; }
    virtual const wchar_t* ClassName() const { return L"Exception"; }
    const void* Address() const { return address_; }

private:
    std::wstring message_;
    const void* address_;
};

// Name and Base are a class name and its base class, which no parentheses
// can enclose.
#define VCL_DECLARE_ERROR(Name, Base)                                   \
    class Name : public Base { /* NOLINT(bugprone-macro-parentheses) */ \
    public:                                                             \
        using Base::Base;                                               \
        const wchar_t* ClassName() const override { return L## #Name; } \
    }

// Silent error: the default error handling swallows it without a box.
VCL_DECLARE_ERROR(EAbort, Exception);
VCL_DECLARE_ERROR(EOutOfResources, Exception);
VCL_DECLARE_ERROR(EInvalidOperation, Exception);
VCL_DECLARE_ERROR(EResNotFound, Exception);
VCL_DECLARE_ERROR(EFilerError, Exception);
VCL_DECLARE_ERROR(EReadError, EFilerError);
VCL_DECLARE_ERROR(EParserError, Exception);
VCL_DECLARE_ERROR(EInvalidGraphic, Exception);

// Decimal form of an integer: digits only, a leading minus for negatives.
std::wstring IntToStr(std::int32_t value);
// The same for an unsigned 64-bit value (sizes and offsets).
std::wstring UIntToStr(std::uint64_t value);

// The application's default title: the executable's file name without its
// directory, cut at its first full stop, every character after the first in
// lower case as the system converts it ("C:\\x\\ZEMBRIK.EXE" -> "Zembrik",
// "my.timer.exe" -> "my", "\u00C9COLE.EXE" -> "\u00C9cole").
std::wstring DefaultTitleFromModulePath(const std::wstring& modulePath);

// The error box's text: a full stop is added when the message is not empty
// and its last character sorts after '.' ("No timer" -> "No timer.").
std::wstring WithTerminatingPeriod(const std::wstring& message);

// Text of the box that reports an error escaping a start-up step.
std::wstring StartupErrorText(const std::wstring& className, const std::wstring& moduleName,
                              const void* address, const std::wstring& message);

// What is reported of an error, whatever was thrown: the layer's own errors
// as they are, the standard library's as the layer names them (running out of
// memory is EOutOfMemory), anything else as an unknown error. EAbort is silent.
struct ErrorReport {
    std::wstring className = L"Exception";
    std::wstring message;
    const void* address = nullptr; // where the layer's error was raised, if known
    bool silent = false;
};
ErrorReport DescribeError(std::exception_ptr error);

// UTF-8 to UTF-16, for texts stored in resources. Invalid sequences become U+FFFD.
std::wstring Utf8ToWide(const std::string& utf8);

// Whether each character of the text is drawn in a place of its own, one
// after the other from left to right, whatever its neighbours: false when the
// text holds characters of right-to-left scripts, combining marks, halves of
// surrogate pairs, characters of scripts whose letters join or reorder with
// their neighbours (Arabic, Syriac, Mongolian, the Indic and South-East
// Asian scripts, Hangul jamo), or the controls of direction and joining.
// Such a text can only be repainted whole when part of it changes.
bool DrawnCharacterByCharacter(const std::wstring& text);

// How many characters two texts share at their start, and then at their end
// in what is left of both, so that the two never overlap: "0:10" and "0:09"
// share 2 and 0, "aa" and "aaa" share 2 and 0, a text and itself shares all
// its characters at the start and none at the end. The characters between
// are those that differ.
struct SharedEnds {
    std::size_t start = 0;
    std::size_t end = 0;
};
SharedEnds SharedEndsOf(const std::wstring& a, const std::wstring& b);
