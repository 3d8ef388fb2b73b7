// Owners for the Win32 handles the layer creates: each frees its handle once.
#pragma once

#include <windows.h>

#include <exception>
#include <utility>

namespace vcl::win32 {

// What the layer holds, by kind: GDI objects (fonts, brushes, bitmaps, DCs),
// windows and running system timers. Test builds count them, so that a test
// can see from outside that long use gives back everything it takes; the
// product counts nothing.
enum class HandleKind { Gdi, Window, Timer };
#ifdef ZEMBRIK_TEST_HOOKS
void CountHandle(HandleKind kind, int delta);
long LiveHandles(HandleKind kind);
// Test builds also count the access violations the process meets, from its
// start: the system swallows one inside a window procedure, and the program
// would go on as if nothing had happened.
void CountFaults();
long Faults();
// Whether a file of this name lies beside the program: test builds provoke
// failures that way.
bool FileBesideProgram(const wchar_t* name);
#else
inline void CountHandle(HandleKind, int) {}
#endif

template <class H, class Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(H h) : h_(h) {
        if (h_) CountHandle(Traits::kKind, +1);
    }
    ~UniqueHandle() { Free(); }
    UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, H{})) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) {
            Free();
            h_ = std::exchange(o.h_, H{});
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    H get() const { return h_; }
    explicit operator bool() const { return h_ != H{}; }
    // Frees the handle held and takes h.
    void reset(H h = H{}) {
        Free();
        h_ = h;
        if (h_) CountHandle(Traits::kKind, +1);
    }

    // The handle was freed by someone else (a window destroyed with its
    // parent): drops it without freeing it again.
    void Forget() {
        if (h_) CountHandle(Traits::kKind, -1);
        h_ = H{};
    }

private:
    // The handle is dropped before it is freed, so that what freeing it sets
    // off (a window's last messages) finds it gone.
    void Free() {
        if (!h_) return;
        Traits::Free(std::exchange(h_, H{}));
        CountHandle(Traits::kKind, -1);
    }

    H h_{};
};

struct GdiObjectTraits {
    static constexpr HandleKind kKind = HandleKind::Gdi;
    static void Free(HGDIOBJ h) { DeleteObject(h); }
};
struct DcTraits {
    static constexpr HandleKind kKind = HandleKind::Gdi;
    static void Free(HDC h) { DeleteDC(h); }
};
struct WindowTraits {
    static constexpr HandleKind kKind = HandleKind::Window;
    static void Free(HWND h) { DestroyWindow(h); }
};

using UniqueFont = UniqueHandle<HFONT, GdiObjectTraits>;
using UniqueBrush = UniqueHandle<HBRUSH, GdiObjectTraits>;
using UniqueBitmap = UniqueHandle<HBITMAP, GdiObjectTraits>;
using UniqueDC = UniqueHandle<HDC, DcTraits>;
using UniqueWindow = UniqueHandle<HWND, WindowTraits>;

// Selects an object into a DC for the guard's lifetime.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
    ~SelectGuard() { SelectObject(dc_, old_); }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// One paint of a window: BeginPaint on construction and EndPaint on scope
// exit, however the painting ends. BeginPaint validates the update region; a
// paint that could not begin, or that failed (Failed) after something had
// invalidated its area again, validates that area itself, or the system
// would ask for the same failing paint again and again (and an error box's
// own message loop would ask while the box is shown).
class PaintScope {
public:
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {
        if (dc_) CountHandle(HandleKind::Gdi, +1);
        else ValidateRect(hwnd_, nullptr);
    }
    ~PaintScope() {
        if (!dc_) return;
        EndPaint(hwnd_, &ps_);
        CountHandle(HandleKind::Gdi, -1);
    }
    // The painting failed: its area is not asked for again.
    void Failed() const {
        if (dc_) ValidateRect(hwnd_, &ps_.rcPaint);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    // The paint's DC, null when the paint could not begin.
    HDC Dc() const { return dc_; }
    // The part of the client area to paint.
    const RECT& Area() const { return ps_.rcPaint; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// Saves a DC's state (clipping, origin, colours) and restores it on scope exit.
class SavedDC {
public:
    explicit SavedDC(HDC dc) : dc_(dc), id_(SaveDC(dc)) {}
    ~SavedDC() { RestoreDC(dc_, id_); }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    HDC dc_;
    int id_;
};

} // namespace vcl::win32
