// Texts the program shows: time display, default title, error box texts.
#include <gtest/gtest.h>

#include "vcl/SysUtils.h"

#include <new>
#include <stdexcept>

TEST(IntToStr, DecimalFormWithoutLeadingZeros) {
    EXPECT_EQ(IntToStr(0), L"0");
    EXPECT_EQ(IntToStr(59), L"59");
    EXPECT_EQ(IntToStr(-1), L"-1");
    EXPECT_EQ(IntToStr(INT32_MIN), L"-2147483648");
    EXPECT_EQ(IntToStr(1234567), L"1234567");
    EXPECT_EQ(UIntToStr(0), L"0");
    EXPECT_EQ(UIntToStr(4294967295u), L"4294967295");
    EXPECT_EQ(UIntToStr(4294967296u), L"4294967296");
    EXPECT_EQ(UIntToStr(UINT64_MAX), L"18446744073709551615");
}

TEST(DefaultTitle, FollowsTheExecutablesFileName) {
    const struct {
        const wchar_t* path;
        const wchar_t* title;
    } cases[] = {
        {L"C:\\Apps\\Zembrik.exe", L"Zembrik"},
        {L"C:\\Apps\\ZEMBRIK.EXE", L"Zembrik"},
        {L"C:\\Apps\\TIMER.EXE", L"Timer"},
        {L"C:\\Apps\\my.timer.exe", L"my"},
        {L"C:\\dir.with.dots\\zembrik.exe", L"zembrik"},
        {L"noextension", L"noextension"},
        {L"C:\\a\\.hidden.exe", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultTitleFromModulePath(c.path), c.title) << c.path;
}

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersSortingAfterIt) {
    const struct {
        const wchar_t* message;
        const wchar_t* shown;
    } cases[] = {
        {L"Not enough timers available", L"Not enough timers available."},
        {L"Code 42", L"Code 42."},
        {L"Really?", L"Really?."},
        {L"Done.", L"Done."},
        {L"Stop!", L"Stop!"},
        {L"(closed)", L"(closed)"},
        {L"trailing ", L"trailing "},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(WithTerminatingPeriod(c.message), c.shown) << c.message;
}

namespace {

// Raises an error of the layer's and hands it back, as a throw site would.
[[gnu::noinline]] Exception RaiseHere() {
    return Exception(L"raised here");
}

} // namespace

// An error's address is where it was raised: in the code of the function that
// raised it, whatever the compiler inlined or however it laid out the frames
// between (an error report names the module that address lies in).
TEST(ExceptionAddress, LiesInTheFunctionThatRaisedIt) {
    const auto* raiser = reinterpret_cast<const unsigned char*>(&RaiseHere);
    const auto* address = static_cast<const unsigned char*>(RaiseHere().Address());
    ASSERT_NE(address, nullptr);
    EXPECT_GT(address, raiser);
    EXPECT_LT(address, raiser + 256) << "not within the raising function";
}

TEST(StartupErrorText, NamesClassModuleAddressAndMessage) {
    const void* address = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0x4A2B1C));
    const std::wstring text = StartupErrorText(L"EResNotFound", L"Zembrik.exe", address, L"Resource TForm9 not found");
    const std::wstring hex = sizeof(void*) == 4 ? L"004A2B1C" : L"00000000004A2B1C";
    EXPECT_EQ(text, L"Exception EResNotFound in module Zembrik.exe at " + hex + L".\nResource TForm9 not found.");
    EXPECT_EQ(StartupErrorText(L"E", L"m", nullptr, L"Ends."),
              L"Exception E in module m at " + std::wstring(2 * sizeof(void*), L'0') + L".\nEnds.");
}

// Where a new text differs from the old one: what they share at the start,
// then at the end of what is left, never counting a character twice.
TEST(SharedEndsOf, FindsWhatTwoTextsShareAtTheirEndsWithoutOverlap) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        std::size_t start, end;
    } cases[] = {
        {L"0:59", L"0:58", 3, 0},   // a tick: the last digit
        {L"0:10", L"0:09", 2, 0},   // two digits
        {L"1:00", L"0:59", 0, 0},   // all of it
        {L"1:00", L"0:00", 0, 3},   // only the first
        {L"x1y", L"x2y", 1, 1},     // the middle
        {L"abXcd", L"abYZcd", 2, 2}, // a longer middle
        {L"0:59", L"0:59", 4, 0},   // the same text: all at the start
        {L"aa", L"aaa", 2, 0},      // one the start of the other
        {L"ab", L"xab", 0, 2},      // one the end of the other
        {L"aba", L"abba", 2, 1},    // at the end only what the start left
        {L"", L"0:59", 0, 0},
        {L"", L"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        for (const SharedEnds shared : {SharedEndsOf(c.a, c.b), SharedEndsOf(c.b, c.a)}) {
            EXPECT_EQ(shared.start, c.start);
            EXPECT_EQ(shared.end, c.end);
        }
    }
}

TEST(Utf8ToWide, DecodesAndReplacesInvalidSequences) {
    EXPECT_EQ(Utf8ToWide("Ruvo\xE6\x95\x99\xE6\x9D\x90"), L"Ruvo\u6559\u6750");
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), L"\uFFFD\uFFFD"); // overlong form of '/'
    EXPECT_EQ(Utf8ToWide("\xE6\x95"), L"\uFFFD\uFFFD");  // cut short
}

// Whatever escapes is reported with a class name and a message; only EAbort
// is silent. The start-up box and the error box both report this way.
TEST(ErrorReport, NamesEveryKindOfError) {
    const struct {
        std::exception_ptr error;
        const wchar_t* className;
        const wchar_t* message;
        bool silent;
    } cases[] = {
        {std::make_exception_ptr(EOutOfResources(L"Not enough timers available")), L"EOutOfResources",
         L"Not enough timers available", false},
        {std::make_exception_ptr(EReadError(L"Error reading Image1.Picture.Data: bad")), L"EReadError",
         L"Error reading Image1.Picture.Data: bad", false},
        {std::make_exception_ptr(EAbort(L"quiet")), L"EAbort", L"quiet", true},
        {std::make_exception_ptr(std::bad_alloc()), L"EOutOfMemory", L"Out of memory", false},
        {std::make_exception_ptr(std::runtime_error("d\xc3\xa9j\xc3\xa0 vu")), L"Exception", L"d\u00e9j\u00e0 vu", false},
        {std::make_exception_ptr(42), L"Exception", L"Unknown error", false},
    };
    for (const auto& c : cases) {
        const ErrorReport report = DescribeError(c.error);
        EXPECT_EQ(report.className, c.className);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.silent, c.silent) << report.className;
    }
}
