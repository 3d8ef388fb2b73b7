// The parts of the GNU C++ runtime that the program supplies itself when it is
// built with GCC (mingw-w64). The runtime is linked statically, and its own
// versions of these would cost the program more than all of its own code, or
// would run before its start-up has made the system load libraries from the
// system directory only:
//
// - the stack protector's canary and failure report (-fstack-protector-strong),
//   whose library version seeds the canary through the CryptoAPI, and so loads
//   a cryptographic provider DLL, before the program's first line runs;
// - the terminate handler, whose default prints the demangled type of the
//   pending exception to a console the program does not have;
// - the functions the standard containers and strings call to raise their
//   errors, whose library versions bring the reference-counted strings of the
//   old string ABI, a random device and the C library's printf with them.
//
// Nothing here changes what the program does: its error paths catch
// std::exception and show what(), which is the same text as before.
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>
#include <x86intrin.h>

// ---- Stack protector ----
//
// Every function with a local array or an address-taken local keeps a copy of
// this canary beside its return address and compares it on the way out.

// Both are marked used: the compiler's references to them appear only after
// link-time optimisation has decided what to keep.

// The names below are the runtime's own, reserved to the implementation:
// they replace its definitions.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

[[gnu::used]] std::uintptr_t __stack_chk_guard = static_cast<std::uintptr_t>(0x2B992DDFA23249D6ull);

// A smashed stack ends the process at once, as the system's own /GS checks
// do: no handler, no unwinding, the status says why.
[[noreturn, gnu::used]] void __stack_chk_fail() {
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    std::abort();
}

// A copy checked by _FORTIFY_SOURCE that would overrun its buffer ends the
// process in the same way. The library's version lives beside its
// stack-protector set-up, which would come with it. (Only clang emits the
// checked copies; GCC's code never calls this, and its link drops it.)
void __chk_fail() {
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    std::abort();
}

} // extern "C"
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// The values the canary is made of. They are global, not local: a function
// that takes the address of a local is itself guarded, and the one that sets
// the canary must not be.
FILETIME startTime;
LARGE_INTEGER startCounter;

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Sets the canary from the clocks, the process and thread ids and the image's
// load address, as the system's C runtime seeds its /GS cookie: only calls
// into kernel32, which load nothing. Runs among the static initialisers,
// which the C runtime calls one after another from its own unguarded code,
// so no guarded function is active while the canary changes.
bool SeedStackGuard() noexcept {
    GetSystemTimeAsFileTime(&startTime);
    QueryPerformanceCounter(&startCounter);
    std::uint64_t seed = Mix((std::uint64_t{startTime.dwHighDateTime} << 32) | startTime.dwLowDateTime);
    seed = Mix(seed ^ static_cast<std::uint64_t>(startCounter.QuadPart));
    seed = Mix(seed ^ __rdtsc());
    seed = Mix(seed ^ (std::uint64_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId()));
    seed = Mix(seed ^ GetTickCount64() ^ reinterpret_cast<std::uintptr_t>(&__stack_chk_guard));
    // A zero byte first stops string copies from reproducing the canary.
    __stack_chk_guard = static_cast<std::uintptr_t>(seed) & ~std::uintptr_t{0xFF};
    return true;
}

const bool stackGuardSeeded = SeedStackGuard();

} // namespace

// ---- Termination ----

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx

// ---- Errors of the standard library ----

namespace {

// An error raised inside the standard library (a length beyond max_size(), an
// index out of range, an empty std::function called). Its what() is the
// library's message.
class LibraryError : public std::exception {
public:
    explicit LibraryError(const char* message) { Append(message, std::strlen(message)); }

    // The library's printf-style messages use only %zu, %s and %%.
    LibraryError(const char* format, std::va_list args) {
        for (const char* p = format; *p && used_ < kCapacity; ++p) {
            if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
                std::size_t n = va_arg(args, std::size_t);
                char digits[24];
                std::size_t count = 0;
                do {
                    digits[count++] = static_cast<char>('0' + n % 10);
                    n /= 10;
                } while (n != 0);
                while (count > 0 && used_ < kCapacity) text_[used_++] = digits[--count];
                p += 2;
            } else if (p[0] == '%' && p[1] == 's') {
                const char* s = va_arg(args, const char*);
                Append(s, std::strlen(s));
                ++p;
            } else if (p[0] == '%' && p[1] == '%') {
                text_[used_++] = '%';
                ++p;
            } else {
                text_[used_++] = *p;
            }
        }
        text_[used_] = '\0';
    }

    const char* what() const noexcept override { return text_; }

private:
    static constexpr std::size_t kCapacity = 255;

    void Append(const char* s, std::size_t n) {
        while (n-- > 0 && used_ < kCapacity) text_[used_++] = *s++;
        text_[used_] = '\0';
    }

    char text_[kCapacity + 1] = {};
    std::size_t used_ = 0;
};

} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the runtime's own names, replaced.
namespace std {

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* s) { throw LibraryError(s); }
void __throw_domain_error(const char* s) { throw LibraryError(s); }
void __throw_invalid_argument(const char* s) { throw LibraryError(s); }
void __throw_length_error(const char* s) { throw LibraryError(s); }
void __throw_out_of_range(const char* s) { throw LibraryError(s); }
void __throw_runtime_error(const char* s) { throw LibraryError(s); }
void __throw_range_error(const char* s) { throw LibraryError(s); }
void __throw_overflow_error(const char* s) { throw LibraryError(s); }
void __throw_underflow_error(const char* s) { throw LibraryError(s); }

void __throw_out_of_range_fmt(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    LibraryError error(format, args);
    va_end(args);
    throw error;
}

} // namespace std
// NOLINTEND(bugprone-reserved-identifier)
