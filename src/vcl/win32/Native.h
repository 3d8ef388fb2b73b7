// What the Win32 part keeps for the layer's components.
#pragma once

#include <windows.h>

#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "../Classes.h"
#include "../Graphics.h"
#include "Handles.h"

class TControl;
class TCustomForm;
class TWinControl;
class TTimer;
enum class TAlignment;

namespace vcl::win32 {

// The record a component keeps of the given kind, or null. Each kind of
// record below is final, so its exact type says what it is: one comparison
// of the type's identity, not a search of the class tree as dynamic_cast
// makes (whose comparisons of type names every tick would pay for).
template <class Record>
Record* RecordAs(vcl::NativeHandle* native) {
    static_assert(std::is_final_v<Record>);
    if (!native) return nullptr;
    const std::type_info& type = typeid(*native);
    // The same object in one program; the names compared only where not.
    return &type == &typeid(Record) || type == typeid(Record) ? static_cast<Record*>(native) : nullptr;
}

struct TimerNative;

class AccessibleTree;

// The accessible objects a form has handed out to assistive technology
// (Accessible_win.cpp): made at the first WM_GETOBJECT, disconnected from
// their clients when the form's window is destroyed, and at the latest when
// this goes, before the window does. Once disconnected, none of the form's
// windows hands out objects of its own again.
class AccessibleServer {
public:
    AccessibleServer() = default;
    ~AccessibleServer() { Disconnect(); }
    AccessibleServer(const AccessibleServer&) = delete;
    AccessibleServer& operator=(const AccessibleServer&) = delete;
    // Answers WM_GETOBJECT for the form or one of its windowed controls:
    // the object's reference, or 0 when the system's default answer applies.
    LRESULT Answer(TCustomForm& form, TWinControl& control, WPARAM wp, LPARAM lp) noexcept;
    // Objects held by clients answer an error from now on, and the system's
    // default answer applies to every later request.
    void Disconnect() noexcept;

private:
    AccessibleTree* tree_ = nullptr; // one reference of the tree's count
    bool disconnected_ = false;
};

// One system window of the layer, owned by the component's record: made by
// the layer, attached to its record when it is created, detached when the
// system destroys it (WM_NCDESTROY), whether the record destroyed it or its
// parent window took it along. While attached, the record is listed in the
// layer's table of its windows (Windows_win.cpp).
struct WindowRecord : NativeHandle {
    UniqueWindow window;
    ~WindowRecord() override;
    HWND listedAs = nullptr;              // the window it is listed under while attached
    WindowRecord* nextListed = nullptr;   // the record listed before it
    WNDPROC classProc = nullptr;          // a subclassed window's: its class's own procedure
};

// A form's back buffer (Painting_win.cpp): a memory DC holding a bitmap on
// which each band of a paint is composed before it is copied at once. Made
// at the form's first paint, grown when a paint needs it, released with the
// form's window.
struct BackBuffer {
    BackBuffer() = default;
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    ~BackBuffer() { Release(); }
    // A buffer for bands of an area w pixels across and h rows high,
    // compatible with the window's DC; null if the system has none to give.
    HDC Fit(HDC windowDc, int w, int h);
    void Release() noexcept;
    UniqueDC dc;
    UniqueBitmap bitmap;
    HGDIOBJ original = nullptr; // the memory DC's own bitmap, selected back before ours goes
    int width = 0, height = 0;
};

// A windowed control's system window and the GDI objects it paints with.
struct WindowNative final : WindowRecord {
    explicit WindowNative(TWinControl& owner) : control(&owner) {}
    ~WindowNative() override { Destroy(); }
    // Stops delivering the window's messages to the control and destroys it
    // (a form's readers are disconnected first).
    void Destroy() noexcept {
        control = nullptr;
        accessible.Disconnect();
        window.reset();
        buffer.Release();
    }
    TWinControl* control;   // whom the window's messages go to; null once it goes
    UniqueFont font;        // the control's font, for captions and WM_SETFONT
    UniqueBrush background; // the control's colour
    AccessibleServer accessible; // a form's only
    UINT_PTR lastTimerId = 0;    // a form's: the last of its timers' periods on its window
    BackBuffer buffer;           // a form's: what it and the windows on it paint through
    // A form's: the timers whose periods run on its window, found by the
    // period's id when a tick arrives. A timer is here from the start of its
    // period to its end, and none stays once the window is gone.
    std::vector<TimerNative*> periods;
};

// A windowless control's font and, for a label, whether it paints its background.
struct LabelNative final : NativeHandle {
    UniqueFont font;
    TFont fontKey;
    int lineHeight = 0; // of the font, read at its first paint; 0 until then
    bool opaque = true;
};

// A picture made ready for blending once, when first drawn.
struct ImageNative final : NativeHandle {
    UniqueBitmap bitmap; // 32-bit top-down premultiplied copy of the picture
    UniqueDC dc;         // holds the bitmap selected; freed before it
    const TGraphic* source = nullptr;
};

// A timer's running period: its ticks arrive at the window of the form that
// owns it (Timer_win.cpp).
struct TimerNative final : NativeHandle {
    explicit TimerNative(TTimer& owner) : timer(&owner) {}
    TTimer* timer;
    HWND window = nullptr;   // the form's window the running period ticks on
    UINT_PTR id = 0;         // the running period's timer on that window, 0 when off
    bool waiting = false;    // started before its form had a window: runs from the window's creation
};

// ---- the life of the layer's windows (Windows_win.cpp, Dispatch_win.cpp) ----

// Registers one of the layer's window classes once: a form's, whose windows
// take the forms' messages, or a container's.
void RegisterWindowClass(const wchar_t* name, bool form);

// Gives a window just created to its record, and lists it in the layer's
// table of its windows.
void AttachWindow(WindowRecord& record, HWND hwnd);
// The window is being destroyed (WM_NCDESTROY): the record lets it go.
void DetachWindow(WindowRecord& record, HWND hwnd);
// The record attached to one of the layer's windows, found in the layer's
// table; null for any other window. Nothing the system keeps with the window
// is trusted for it: any process on the desktop may overwrite a window's user
// data.
WindowRecord* RecordOf(HWND hwnd);
// The control a window of the layer was made for; null when it is going.
TWinControl* ControlOf(HWND hwnd);
// The form whose system window this is; null for any other window.
TCustomForm* FormOfWindow(HWND hwnd);
// The control's system window; null for a windowless control.
HWND WindowOf(const TControl& control);
WindowNative* NativeWindow(const TComponent& component);
// The form a control lies on.
TCustomForm* FormOf(TControl& control);
// The control, other than the form itself, whose system window this is and
// that lies in the form, or null. A window that a message names may be any
// process's: only the layer's own table of its windows says which windows
// are its controls.
TWinControl* OwnControl(const TCustomForm& form, HWND hwnd);

// ---- the system's services (System_win.cpp) ----

// The full path of a module (null: the program's), at most maxChars characters of it.
std::wstring ModulePath(HMODULE module, DWORD maxChars);
COLORREF ToColorRef(TColor color);
UniqueFont CreateFontFor(const TFont& font);
// DrawText's flags for one line of text, measured or drawn alike: "&" marks
// an accelerator only with accelMarks.
UINT LineFormat(bool accelMarks);

// ---- where libraries come from (Libraries_win.cpp) ----

// Limits where the process looks for the libraries it loads: the system
// directory only where the system can (Windows 8 and later, Windows 7 with
// update KB2533623), else at least not the current directory. Called first
// thing at start-up, before any library is loaded.
void LimitLibrarySearch() noexcept;
// Whether the system takes LOAD_LIBRARY_SEARCH_SYSTEM32: looked up once, at
// the first call, and the same answer for the process's life.
bool SystemHasSearchFlags() noexcept;
// Loads one of the system's libraries from the system directory, never from
// anywhere else: by the search flag where the system has it, else by its
// full path there. Null when it cannot. Every library the layer loads itself
// comes through here.
HMODULE LoadSystemLibrary(const wchar_t* name) noexcept;

// ---- visual styles (Styles_win.cpp) ----

// A theme is active and this program uses version 6 of the common controls.
bool VisualStylesInUse();

// ---- painting (Painting_win.cpp) ----

// DrawText's flag for a text's horizontal alignment.
UINT HorizontalFormat(TAlignment alignment);
// Fills a rectangle with a colour.
void FillSolid(HDC dc, const RECT& r, COLORREF color);
// WM_PAINT: paints the window's invalid part through its form's back buffer.
void PaintBuffered(HWND hwnd, TWinControl& control);
// Paints the whole client area of a windowed control on the DC.
void PaintContent(HDC dc, TWinControl& control);

// ---- the keyboard (Keyboard_win.cpp) ----

// Gives the keyboard focus to the control's window.
void FocusControl(TWinControl* control);
// Runs the keyboard handling of the window's controls; true when the key was used.
bool IsDialogKey(const MSG& msg);

// ---- timers (Timer_win.cpp) ----

// WM_TIMER on a form's window: the tick of the period of one of the form's
// timers, which ticks if that period still runs. False for any other id.
bool DeliverTick(TCustomForm& form, HWND hwnd, WPARAM id);
// The timer whose running period id ticks on the form's window hwnd; null if none.
TimerNative* RunningTimer(const TCustomForm& form, HWND hwnd, WPARAM id);
// The form a timer ticks on: the first form among its owners, or the form
// that a control among them lies on; null if none.
TCustomForm* FormOfTimer(const TTimer& timer);

// ---- assistive technology (Accessible_win.cpp) ----

// Answers WM_GETOBJECT for a windowed control of one of the application's
// forms; 0 when the system's default answer applies.
LRESULT AnswerGetObject(TWinControl& control, WPARAM wp, LPARAM lp) noexcept;
// The control goes: its accessible object leaves its tree, and the readers
// that hold it are cut off from it.
void ForgetAccessibleObject(const TControl& control) noexcept;
// What a reader's press of a button (its default action) posts to the
// button's window, which checks as it arrives that the button may still be
// pressed: a press before it may have put up a box meanwhile.
constexpr UINT kAccessiblePress = WM_APP + 1;
// Whether a reader may press the control now: it lies in a form, and neither
// it nor any control or window it lies in is disabled.
bool AccessiblyPressable(TControl& control);

#ifdef ZEMBRIK_TEST_HOOKS
// ---- test builds' hooks (TestHooks_win.cpp) ----

// Answers the test's queries sent to a form; false for any other message.
bool AnswerTestQuery(TCustomForm& form, UINT msg, WPARAM wp, LRESULT& result);
#endif

} // namespace vcl::win32
