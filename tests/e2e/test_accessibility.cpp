// The window as a screen reader in another process reads it, through
// Microsoft Active Accessibility: the tree of the window's components with
// their roles, names, states, places and windows, hit-testing, the default
// action of the buttons, the announcement of each change of the time, the
// focus followed up the tree, the states while an error box is up, and the
// accessibility library loaded only once a reader asks and cut off at the end.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <functional>
#include <ios>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace e2e;

namespace {

// A COM reference, released when the owner goes.
template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            Reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For functions that hand out a reference.
    T** Put() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

using Object = Ref<IAccessible>;

VARIANT Self() {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

// Presses Close by its default action. The press is taken, and the call
// answered, before the window starts to close; but Wine sends the answer from
// an RPC thread of the program's own, and on a loaded machine the window's
// destruction may cut the program's objects off (and the process end) before
// that thread has sent it: the call then fails with RPC_S_CALL_FAILED. Whether
// the press was taken, the program's exit code tells.
testing::AssertionResult PressedToClose(const Object& close) {
    const HRESULT hr = close->accDoDefaultAction(Self());
    if (hr == S_OK || hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "Close's default action answered 0x" << std::hex << static_cast<unsigned long>(hr);
}

Object FromDispatch(IDispatch* dispatch) {
    Object object;
    if (dispatch) dispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(object.Put()));
    return object;
}

// The client object of a window, as a reader in another process gets it.
Object ClientObject(HWND hwnd) {
    Object object;
    AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                               reinterpret_cast<void**>(object.Put()));
    return object;
}

std::wstring TakeText(HRESULT hr, BSTR text) {
    std::wstring s = SUCCEEDED(hr) && text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return FAILED(hr) ? L"<failed>" : s;
}

std::wstring Name(const Object& o) {
    BSTR text = nullptr;
    const HRESULT hr = o->get_accName(Self(), &text);
    return TakeText(hr, text);
}

std::wstring DefaultAction(const Object& o) {
    BSTR text = nullptr;
    const HRESULT hr = o->get_accDefaultAction(Self(), &text);
    return hr == DISP_E_MEMBERNOTFOUND ? L"" : TakeText(hr, text);
}

LONG IntProperty(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), const Object& o) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = (o.get()->*get)(Self(), &v);
    const LONG value = SUCCEEDED(hr) && v.vt == VT_I4 ? v.lVal : -1;
    VariantClear(&v);
    return value;
}
LONG Role(const Object& o) { return IntProperty(&IAccessible::get_accRole, o); }
LONG State(const Object& o) { return IntProperty(&IAccessible::get_accState, o); }

RECT Location(const Object& o) {
    LONG x = 0, y = 0, w = 0, h = 0;
    if (FAILED(o->accLocation(&x, &y, &w, &h, Self()))) return {};
    return {x, y, x + w, y + h};
}

std::vector<Object> Children(const Object& o) {
    LONG count = 0;
    o->get_accChildCount(&count);
    std::vector<VARIANT> found(static_cast<size_t>(std::max<LONG>(count, 0)));
    LONG obtained = 0;
    if (count > 0) AccessibleChildren(o.get(), 0, count, found.data(), &obtained);
    std::vector<Object> children;
    for (LONG i = 0; i < obtained; ++i) {
        children.push_back(found[i].vt == VT_DISPATCH ? FromDispatch(found[i].pdispVal) : Object());
        VariantClear(&found[i]);
    }
    return children;
}

// The window an object says it is, or lies in, as a reader asks it.
HWND WindowOfObject(const Object& o) {
    HWND hwnd = nullptr;
    return SUCCEEDED(WindowFromAccessibleObject(o.get(), &hwnd)) ? hwnd : nullptr;
}

Object Parent(const Object& o) {
    Ref<IDispatch> parent;
    if (o->get_accParent(parent.Put()) != S_OK) return {};
    return FromDispatch(parent.get());
}

// Whether two references reach the same object (COM's identity).
bool Same(const Object& a, const Object& b) {
    Ref<IUnknown> x, y;
    a->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(x.Put()));
    b->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(y.Put()));
    return x && x.get() == y.get();
}

// The form's windows: the header's and the footer's panels and the buttons.
struct FormWindows {
    explicit FormWindows(const Program& program)
        : form(program.Window()), close(program.Button(L"Close")), reset(program.Button(L"Reset")),
          start(program.Button(L"Start")), footer(GetParent(start)) {
        for (HWND w = nullptr; (w = FindWindowExW(form, w, L"TPanel", nullptr)) != nullptr;) {
            if (w != footer) header = w;
        }
    }
    std::vector<HWND> All() const { return {form, header, footer, close, reset, start}; }
    HWND form, close, reset, start, footer;
    HWND header = nullptr;
};

std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Runs the driver's messages (an out-of-context event hook is called through
// them) for the given time.
void PumpFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    } while (Clock::now() < end);
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_NE(program.Window(), nullptr) << program.Problem();
    }
    void TearDown() override { CoUninitialize(); }

    // A rectangle of the window's client area on the screen.
    RECT OnScreen(RECT client) const { return program.OnScreen(client); }
    POINT CentreOf(RECT client) const {
        const RECT r = OnScreen(client);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    Program program;
};

// Follows hit-testing down from an object to the innermost one at the point.
Object HitTest(Object o, POINT p) {
    for (int depth = 0; depth < 5 && o; ++depth) {
        VARIANT v;
        VariantInit(&v);
        const HRESULT hr = o->accHitTest(p.x, p.y, &v);
        if (hr != S_OK) {
            ADD_FAILURE() << "hit test at (" << p.x << ", " << p.y << ") answered 0x" << std::hex << hr;
            return {};
        }
        if (v.vt != VT_DISPATCH) {
            const bool self = v.vt == VT_I4 && v.lVal == CHILDID_SELF;
            if (!self) ADD_FAILURE() << "hit test answered a variant of type " << v.vt;
            VariantClear(&v);
            return self ? std::move(o) : Object();
        }
        o = FromDispatch(v.pdispVal);
        if (!o) ADD_FAILURE() << "hit test answered an object that is not accessible: " << v.pdispVal;
        VariantClear(&v);
    }
    return {};
}

} // namespace

TEST_F(Accessibility, TreeHoldsTheComponentsWithTheirRolesNamesStatesAndPlaces) {
    RECT client{};
    GetClientRect(program.Window(), &client);
    const int w = client.right;
    const int h = client.bottom;
    const RECT footer = layout.Footer(w, h);
    const auto inFooter = [&](RECT r) {
        OffsetRect(&r, 0, footer.top);
        return r;
    };
    const int creditWidth = Font(layout.FontHeight(-15)).Measure(kCredit).cx;
    const POINT image = layout.Image();
    const struct {
        int depth;
        LONG role;
        std::wstring name;
        RECT rect; // in the client area
        const wchar_t* action;
    } expected[] = {
        {0, ROLE_SYSTEM_CLIENT, kTitle, client, L""},
        {1, ROLE_SYSTEM_STATICTEXT, L"1:00", layout.TimeDisplay(w, h), L""},
        {1, ROLE_SYSTEM_GROUPING, kHeaderCaption, layout.Header(w), L""},
        {2, ROLE_SYSTEM_STATICTEXT, kCredit, {w - creditWidth, 0, w, layout.HeaderHeight()}, L""},
        {2, ROLE_SYSTEM_GRAPHIC, L"", {image.x, image.y, image.x + 60, image.y + 65}, L""},
        {1, ROLE_SYSTEM_GROUPING, L"", footer, L""},
        {2, ROLE_SYSTEM_PUSHBUTTON, L"Close", inFooter(layout.Close(w)), L"Press"},
        {2, ROLE_SYSTEM_PUSHBUTTON, L"Reset", inFooter(layout.Reset()), L"Press"},
        {2, ROLE_SYSTEM_PUSHBUTTON, L"Start", inFooter(layout.Start()), L"Press"},
    };

    Object root = ClientObject(program.Window());
    ASSERT_TRUE(root) << "the window answers no accessible object";
    // The tree walked depth-first, as a reader walks it.
    std::vector<std::pair<int, Object>> nodes;
    const std::function<void(Object, int)> walk = [&](Object o, int depth) {
        auto children = depth < 4 ? Children(o) : std::vector<Object>{};
        nodes.emplace_back(depth, std::move(o));
        for (auto& child : children) {
            if (child) walk(std::move(child), depth + 1);
        }
    };
    walk(std::move(root), 0);
    ASSERT_EQ(nodes.size(), std::size(expected));

    ASSERT_TRUE(WaitFor([&] { return program.Focus() == program.Button(L"Close"); }, 5s));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& e = expected[i];
        const Object& o = nodes[i].second;
        SCOPED_TRACE("component " + std::to_string(i) + ", " + Narrow(e.name));
        EXPECT_EQ(nodes[i].first, e.depth);
        EXPECT_EQ(Role(o), e.role);
        EXPECT_EQ(Name(o), e.name);
        const RECT r = Location(o);
        const RECT want = OnScreen(e.rect);
        EXPECT_TRUE(EqualRect(&r, &want)) << "at " << Show(r) << ", expected " << Show(want);
        EXPECT_EQ(DefaultAction(o), e.action);
        const LONG state = State(o);
        const bool button = e.role == ROLE_SYSTEM_PUSHBUTTON;
        EXPECT_EQ((state & STATE_SYSTEM_FOCUSABLE) != 0, button);
        EXPECT_EQ((state & STATE_SYSTEM_FOCUSED) != 0, e.name == L"Close") << "the focus starts on Close";
        EXPECT_EQ((state & STATE_SYSTEM_DEFAULT) != 0, e.name == L"Close") << "the focused button looks the default";
        EXPECT_EQ(state & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE), 0);
    }

    // The focus moves with Tab, and the tree follows it, the look of the
    // default button too.
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return program.Focus() == program.Button(L"Reset"); }, 5s));
    EXPECT_EQ(State(nodes[6].second) & (STATE_SYSTEM_FOCUSED | STATE_SYSTEM_DEFAULT), 0);
    EXPECT_EQ(State(nodes[7].second) & (STATE_SYSTEM_FOCUSED | STATE_SYSTEM_DEFAULT),
              STATE_SYSTEM_FOCUSED | STATE_SYSTEM_DEFAULT);
    VARIANT focus;
    VariantInit(&focus);
    ASSERT_EQ(nodes[0].second->get_accFocus(&focus), S_OK);
    ASSERT_EQ(focus.vt, VT_DISPATCH);
    EXPECT_EQ(Name(FromDispatch(focus.pdispVal)), L"Reset");
    VariantClear(&focus);

    // A button's own window answers with the same object as the tree, which
    // a reader that follows the focus meets.
    Object start = ClientObject(program.Button(L"Start"));
    ASSERT_TRUE(start);
    EXPECT_EQ(Role(start), ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(Name(start), L"Start");
}

TEST_F(Accessibility, HitTestingFindsTheComponentUnderAPoint) {
    RECT client{};
    GetClientRect(program.Window(), &client);
    const int w = client.right;
    const int h = client.bottom;
    const RECT footer = layout.Footer(w, h);
    const POINT image = layout.Image();
    const RECT creditLine{w - 20, 0, w, 4};
    const RECT gap{layout.Start().right, footer.top, footer.right - (layout.Close(w).right - layout.Close(w).left),
                   footer.bottom};
    const struct {
        RECT where; // in the client area: its centre is tested
        LONG role;
        std::wstring name;
    } cases[] = {
        {layout.TimeDisplay(w, h), ROLE_SYSTEM_STATICTEXT, L"1:00"},
        {{0, 0, 20, 20}, ROLE_SYSTEM_GROUPING, kHeaderCaption},
        {creditLine, ROLE_SYSTEM_STATICTEXT, kCredit},
        {{image.x, image.y + 30, image.x + 60, image.y + 65}, ROLE_SYSTEM_GRAPHIC, L""}, // over the credit label
        {gap, ROLE_SYSTEM_GROUPING, L""},
        {{layout.Start().left, footer.top, layout.Start().right, footer.bottom}, ROLE_SYSTEM_PUSHBUTTON, L"Start"},
    };
    Object root = ClientObject(program.Window());
    ASSERT_TRUE(root);
    // A reader asks again and again (at each event): each answer works.
    for (int i = 0; i < 3; ++i) {
        Object again;
        const HRESULT hr = AccessibleObjectFromWindow(program.Window(), static_cast<DWORD>(OBJID_CLIENT),
                                                      __uuidof(IAccessible), reinterpret_cast<void**>(again.Put()));
        ASSERT_EQ(hr, S_OK) << "request " << i + 2;
        EXPECT_EQ(Name(again), kTitle);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE("at the centre of " + Show(c.where));
        const Object found = HitTest(ClientObject(program.Window()), CentreOf(c.where));
        ASSERT_TRUE(found);
        EXPECT_EQ(Role(found), c.role);
        EXPECT_EQ(Name(found), c.name);
    }
    // Outside the window's client area nothing of it is hit.
    VARIANT v;
    VariantInit(&v);
    const RECT outer = OnScreen(client);
    EXPECT_EQ(root->accHitTest(outer.right + 5, outer.top + 5, &v), S_FALSE);
    EXPECT_EQ(v.vt, VT_EMPTY);

    // A reader that asks the system what lies under the mouse meets the same
    // objects, the buttons included.
    Object atPoint;
    VARIANT child;
    VariantInit(&child);
    const POINT reset = CentreOf({0, footer.top, layout.Reset().right, footer.bottom});
    ASSERT_EQ(AccessibleObjectFromPoint(reset, atPoint.Put(), &child), S_OK);
    EXPECT_EQ(child.vt, VT_I4);
    BSTR text = nullptr;
    const HRESULT hr = atPoint->get_accName(child, &text);
    EXPECT_EQ(TakeText(hr, text), L"Reset");
    VariantClear(&child);
}

namespace {
// Events that the out-of-context hook saw: window, object and child.
struct Event {
    HWND hwnd;
    LONG object;
    LONG child;
};
std::vector<Event>* seenEvents = nullptr;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (seenEvents) seenEvents->push_back({hwnd, object, child});
}
} // namespace

TEST_F(Accessibility, StartPressedByItsDefaultActionCountsAndEveryTickIsAnnounced) {
    std::vector<Event> events;
    seenEvents = &events;
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, OnEvent,
                                               program.ProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);

    Object root = ClientObject(program.Window());
    ASSERT_TRUE(root);
    const auto children = Children(root);
    ASSERT_EQ(children.size(), 3u);
    const Object& time = children[0];
    const auto buttons = Children(children[2]);
    ASSERT_EQ(buttons.size(), 3u);
    const Object& reset = buttons[1];
    const Object& start = buttons[2];
    ASSERT_EQ(Name(start), L"Start");
    EXPECT_EQ(Name(time), L"1:00");

    // The names the time label takes, read every few milliseconds: a tick
    // comes once a second, so none is missed.
    std::vector<std::wstring> names{Name(time)};
    const auto watchUntil = [&](const std::wstring& wanted, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            const std::wstring name = Name(time);
            if (name != names.back()) names.push_back(name);
            if (name == wanted) return true;
            PumpFor(10ms);
        }
        return false;
    };
    TimeDisplay display(program, layout);
    ASSERT_EQ(display.Read(), L"1:00");
    const auto pressed = Clock::now();
    ASSERT_EQ(start->accDoDefaultAction(Self()), S_OK);
    ASSERT_TRUE(watchUntil(L"0:59", 6s)) << Narrow(names.back());
    EXPECT_GE(MillisecondsSince(pressed), 950) << "the count changed before a full period";
    // The display shows what the label's name says once the change is
    // painted, which on a loaded machine comes a little after the name.
    EXPECT_TRUE(display.WaitFor(names.back(), 800ms)) << Narrow(display.Read()) << " while the name is " << Narrow(names.back());
    ASSERT_TRUE(watchUntil(L"0:57", 8s)) << Narrow(names.back());
    ASSERT_EQ(reset->accDoDefaultAction(Self()), S_OK);
    ASSERT_TRUE(watchUntil(L"1:00", 5s)) << Narrow(names.back());
    PumpFor(1500ms); // events arrive a little after the change they announce
    UnhookWinEvent(hook);
    seenEvents = nullptr;

    // 1:00, 0:59 … down to where Reset came, then 1:00 again, one second apart.
    ASSERT_GE(names.size(), 5u);
    for (size_t i = 1; i + 1 < names.size(); ++i) {
        wchar_t expected[8];
        swprintf(expected, 8, L"0:%02d", static_cast<int>(60 - i));
        EXPECT_EQ(names[i], expected);
    }
    EXPECT_EQ(names.back(), L"1:00");
    EXPECT_TRUE(display.WaitFor(L"1:00", 1500ms));

    // One announcement per change, naming the time label: the form's client
    // object, child 1.
    size_t announced = 0;
    for (const Event& e : events) {
        if (e.hwnd != program.Window()) continue;
        ++announced;
        EXPECT_EQ(e.object, OBJID_CLIENT);
        EXPECT_EQ(e.child, 1);
    }
    EXPECT_EQ(announced, names.size() - 1);
    // A reader resolves the announcement to the label and reads its new name.
    ASSERT_FALSE(events.empty());
    Object announcedObject;
    VARIANT child;
    VariantInit(&child);
    ASSERT_EQ(AccessibleObjectFromEvent(events.back().hwnd, static_cast<DWORD>(events.back().object),
                                        static_cast<DWORD>(events.back().child), announcedObject.Put(), &child),
              S_OK);
    BSTR text = nullptr;
    const HRESULT hr = announcedObject->get_accName(child, &text);
    EXPECT_EQ(TakeText(hr, text), L"1:00");
    VariantClear(&child);
}

TEST_F(Accessibility, ObjectsNameTheirWindowsAndAFocusEventLeadsUpTheTreeThatAWalkDownFinds) {
    const FormWindows windows(program);
    ASSERT_NE(windows.header, nullptr);
    Object root = ClientObject(windows.form);
    ASSERT_TRUE(root);
    const auto top = Children(root);
    ASSERT_EQ(top.size(), 3u);
    const auto inHeader = Children(top[1]);
    ASSERT_EQ(inHeader.size(), 2u);
    const auto buttons = Children(top[2]);
    ASSERT_EQ(buttons.size(), 3u);

    // Each object says which window it is, the labels and the picture the
    // window they lie in, as the system's own objects do.
    const struct {
        const Object& object;
        HWND window;
        const char* what;
    } cases[] = {
        {root, windows.form, "the client area"}, {top[0], windows.form, "the time"},
        {top[1], windows.header, "the header"},  {inHeader[0], windows.header, "the credit line"},
        {inHeader[1], windows.header, "the picture"}, {top[2], windows.footer, "the footer"},
        {buttons[0], windows.close, "Close"},    {buttons[1], windows.reset, "Reset"},
        {buttons[2], windows.start, "Start"},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowOfObject(c.object), c.window) << c.what;

    // A reader that follows the focus resolves the event, which names the
    // button's window, and walks up from there: through the same objects
    // that the walk down found, to the form's window.
    std::vector<Event> events;
    seenEvents = &events;
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, OnEvent,
                                               program.ProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    ASSERT_TRUE(WaitFor([&] { return program.Focus() == windows.close; }, 5s));
    PressKey(VK_TAB);
    const auto heard = [&] {
        return std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.hwnd == windows.reset; });
    };
    const bool focused = WaitFor(
        [&] {
            PumpFor(10ms);
            return heard() != events.end();
        },
        5s);
    UnhookWinEvent(hook);
    seenEvents = nullptr;
    ASSERT_TRUE(focused) << "no focus event for Reset's window";
    const Event event = *heard();

    Object object;
    VARIANT child;
    VariantInit(&child);
    ASSERT_EQ(AccessibleObjectFromEvent(event.hwnd, static_cast<DWORD>(event.object), static_cast<DWORD>(event.child),
                                        object.Put(), &child),
              S_OK);
    EXPECT_TRUE(child.vt == VT_I4 && child.lVal == CHILDID_SELF);
    VariantClear(&child);
    ASSERT_TRUE(object);
    EXPECT_EQ(Name(object), L"Reset");
    EXPECT_NE(State(object) & STATE_SYSTEM_FOCUSED, 0);
    EXPECT_TRUE(Same(object, buttons[1])) << "the focus event's object is not the tree's";
    EXPECT_EQ(WindowOfObject(object), windows.reset);

    const struct {
        const Object* walkedDown; // null: the window's own object, the system's, above the tree
        HWND window;
        const char* what;
    } up[] = {
        {&top[2], windows.footer, "the footer"},
        {&root, windows.form, "the client area"},
        {nullptr, windows.form, "the form's window"},
    };
    for (const auto& u : up) {
        SCOPED_TRACE(u.what);
        object = Parent(object);
        ASSERT_TRUE(object);
        if (u.walkedDown) {
            EXPECT_TRUE(Same(object, *u.walkedDown));
            EXPECT_EQ(Role(object), Role(*u.walkedDown));
        }
        EXPECT_EQ(WindowOfObject(object), u.window);
    }
}

namespace {
// Whether an object is one of the program's own and not the system's standard
// object for a window's client area: that one has the window's own object as
// its parent, not a client area or a group, and no texts among its children.
bool OwnObject(const Object& o) {
    const Object parent = Parent(o);
    const LONG parentRole = parent ? Role(parent) : -1;
    if (parentRole == ROLE_SYSTEM_CLIENT || parentRole == ROLE_SYSTEM_GROUPING) return true;
    for (const Object& child : Children(o)) {
        if (child && Role(child) == ROLE_SYSTEM_STATICTEXT) return true;
    }
    return false;
}

struct BoxSearch {
    DWORD pid;
    int boxes;
};

// EnumWindows calls back with the system's convention (stdcall on 32-bit x86),
// which a lambda cannot be given: a function of its own.
BOOL CALLBACK CountShownBox(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<BoxSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == s->pid && IsWindowVisible(hwnd) && ClassName(hwnd) == L"#32770") ++s->boxes;
    return TRUE;
}

// How many message boxes of the process are shown.
int BoxesShown(DWORD pid) {
    BoxSearch search{pid, 0};
    EnumWindows(CountShownBox, reinterpret_cast<LPARAM>(&search));
    return search.boxes;
}
} // namespace

TEST(AccessibleStates, WhileAnErrorBoxIsUpTheControlsAreUnavailableAndTheButtonsPressNothing) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
    RefusalCopy copy(L"Zembrik.exe");
    ASSERT_TRUE(copy.copied);
    Program program(copy.exe);
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    Object root = ClientObject(program.Window());
    ASSERT_TRUE(root);
    const auto top = Children(root);
    ASSERT_EQ(top.size(), 3u);
    const auto buttons = Children(top[2]);
    ASSERT_EQ(buttons.size(), 3u);
    const Object& reset = buttons[1];
    const Object& start = buttons[2];
    ASSERT_EQ(Name(start), L"Start");
    const Object* const watched[] = {&root, &top[0], &buttons[0], &start};
    for (const Object* o : watched) EXPECT_EQ(State(*o) & STATE_SYSTEM_UNAVAILABLE, 0) << Narrow(Name(*o));

    // Start is refused its timer: the error box is up, and the window takes
    // no input meanwhile.
    ASSERT_TRUE(Touch(copy.refuse));
    ASSERT_EQ(start->accDoDefaultAction(Self()), S_OK);
    const HWND box = WaitForMessageBox(program.ProcessId(), 5s);
    ASSERT_NE(box, nullptr) << "no error box";
    ASSERT_FALSE(IsWindowEnabled(program.Window()));
    for (const Object* o : watched) EXPECT_NE(State(*o) & STATE_SYSTEM_UNAVAILABLE, 0) << Narrow(Name(*o));
    EXPECT_EQ(State(start) & STATE_SYSTEM_FOCUSABLE, 0);
    // Neither button is pressed by its default action: Start pressed again
    // would show a second box.
    EXPECT_TRUE(FAILED(start->accDoDefaultAction(Self())));
    EXPECT_TRUE(FAILED(reset->accDoDefaultAction(Self())));
    Pause(1500ms);
    EXPECT_EQ(BoxesShown(program.ProcessId()), 1) << "a button was pressed while the box was up";

    // With the box gone, they are available and pressed again.
    ASSERT_TRUE(DeleteFileW(copy.refuse.c_str()));
    DismissMessageBox(box);
    ASSERT_TRUE(WaitFor([&] { return BoxesShown(program.ProcessId()) == 0; }, 5s));
    EXPECT_TRUE(WaitFor([&] { return (State(start) & STATE_SYSTEM_UNAVAILABLE) == 0; }, 5s));
    ASSERT_EQ(start->accDoDefaultAction(Self()), S_OK);
    const TimeDisplay display(program, ExpectedLayout::ForThisPrefix());
    EXPECT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();
    ASSERT_TRUE(PressedToClose(buttons[0]));
    EXPECT_EQ(program.WaitForExit(10s), 0);
    }
    CoUninitialize();
}

TEST(AccessibilityLibrary, OnceTheReadersAreCutOffNoWindowOfTheFormHandsOutItsObjectsAgain) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const FormWindows windows(program);
    ASSERT_NE(windows.header, nullptr);
    for (HWND w : windows.All()) {
        const Object o = ClientObject(w);
        ASSERT_TRUE(o) << Narrow(WindowText(w));
        EXPECT_TRUE(OwnObject(o)) << Narrow(WindowText(w)) << " answers with the system's object";
    }
    Object held = ClientObject(windows.form);
    ASSERT_TRUE(held);

    // The test build cuts its readers off as the window's destruction does.
    ASSERT_EQ(AskProbe(program, L"Zembrik.DisconnectReaders", 0), 1);
    LONG count = 0;
    EXPECT_TRUE(FAILED(held->get_accChildCount(&count)));
    // The system's own objects may answer now, but none of the program's.
    for (HWND w : windows.All()) {
        const Object o = ClientObject(w);
        if (o) EXPECT_FALSE(OwnObject(o)) << Narrow(WindowText(w)) << " handed out a new tree";
    }
    EXPECT_EQ(AskProbe(program, L"Zembrik.LiveHandles", 3), 0) << "access violations";
    ClickCenter(windows.close);
    EXPECT_EQ(program.WaitForExit(10s), 0);
    }
    CoUninitialize();
}

TEST(AccessibilityLibrary, IsLoadedOnlyWhenAReaderAsksAndClosingWithObjectsHeldEndsCleanly) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
    // The test build says whether it has loaded the accessibility library.
    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    EXPECT_EQ(AskProbe(program, L"Zembrik.LiveHandles", 4), 0) << "loaded at start-up";
    Object root = ClientObject(program.Window());
    ASSERT_TRUE(root);
    EXPECT_EQ(AskProbe(program, L"Zembrik.LiveHandles", 4), 1);
    EXPECT_EQ(AskProbe(program, L"Zembrik.LiveHandles", 3), 0) << "access violations";

    // The reader still holds objects when the window closes: the program
    // ends as always, and the objects answer errors.
    const auto children = Children(root);
    ASSERT_EQ(children.size(), 3u);
    const auto buttons = Children(children[2]);
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_EQ(Name(buttons[0]), L"Close");
    ASSERT_TRUE(PressedToClose(buttons[0]));
    EXPECT_EQ(program.WaitForExit(10s), 0);
    LONG count = 0;
    EXPECT_TRUE(FAILED(root->get_accChildCount(&count)));
    EXPECT_TRUE(FAILED(children[0]->get_accChildCount(&count)));
    }
    CoUninitialize();
}

// Two presses by readers that come while the window is enabled: the test
// build stalls while both calls arrive, so that both are taken while nothing
// is up. The first one's click puts up an error box, and the second, which
// arrives while the box is up, is checked again and presses nothing.
TEST(AccessibleStates, ASecondPressArrivingWhileTheFirstOnesBoxIsUpPressesNothing) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
    RefusalCopy copy(L"Zembrik.exe");
    ASSERT_TRUE(copy.copied);
    Program program(copy.exe);
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const HWND start = program.Button(L"Start");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(Touch(copy.refuse));
    // Two readers, each on a thread of its own with the button's object.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HRESULT answers[2] = {E_FAIL, E_FAIL};
    HANDLE ready[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::vector<std::thread> readers;
    readers.reserve(2);
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&, i] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            {
                Object button = ClientObject(start);
                SetEvent(ready[i]);
                WaitForSingleObject(go, 10000);
                if (button) answers[i] = button->accDoDefaultAction(Self());
            }
            CoUninitialize();
        });
    }
    EXPECT_EQ(WaitForMultipleObjects(2, ready, TRUE, 10000), WAIT_OBJECT_0);
    PostMessageW(program.Window(), RegisterWindowMessageW(L"Zembrik.Stall"), 1500, 0);
    Pause(200ms);
    SetEvent(go);
    for (auto& t : readers) t.join();
    for (HANDLE h : {go, ready[0], ready[1]}) CloseHandle(h);
    EXPECT_EQ(answers[0], S_OK);
    EXPECT_EQ(answers[1], S_OK);
    const HWND box = WaitForMessageBox(program.ProcessId(), 5s);
    ASSERT_NE(box, nullptr) << "no error box";
    Pause(1500ms);
    EXPECT_EQ(BoxesShown(program.ProcessId()), 1) << "the second press opened a box inside the first";
    ASSERT_TRUE(DeleteFileW(copy.refuse.c_str()));
    DismissMessageBox(box);
    ASSERT_TRUE(WaitFor([&] { return BoxesShown(program.ProcessId()) == 0; }, 5s));
    Pause(500ms);
    EXPECT_EQ(BoxesShown(program.ProcessId()), 0) << "a press waited behind the box";
    PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(10s), 0);
    }
    CoUninitialize();
}

namespace {
// Asks the test build to delete the form's component of that name; true
// when it did.
bool DeleteComponent(const Program& program, const wchar_t* name) {
    const ATOM atom = GlobalAddAtomW(name);
    const long answer = atom ? AskProbe(program, L"Zembrik.DeleteComponent", atom) : 0;
    if (atom) GlobalDeleteAtom(atom);
    return answer == 1;
}
} // namespace

// Controls deleted while the program runs and a reader holds their objects:
// the objects of the controls that went answer RPC_E_DISCONNECTED; the
// buttons left without a parent by the footer answer as unavailable and are
// neither focused nor pressed; the keyboard focus leaves a window before it
// goes, for the next tab stop or the form, and the keys go on working.
TEST(AccessibleObjectsOfDeletedControls, AreCutOffWhileTheFocusAndTheKeysStayInTheWindow) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const FormWindows windows(program);
    Object root = ClientObject(program.Window());
    ASSERT_TRUE(root);
    const auto top = Children(root);
    ASSERT_EQ(top.size(), 3u);
    const Object& header = top[1];
    const Object& footer = top[2];
    const auto credit = Children(header);
    ASSERT_EQ(credit.size(), 2u);
    ASSERT_EQ(Name(credit[0]), kCredit);
    const auto buttons = Children(footer);
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_EQ(Name(buttons[2]), L"Start");
    LONG count = 0;

    // The credit line goes while its object is held.
    ASSERT_TRUE(DeleteComponent(program, L"Label1"));
    BSTR text = nullptr;
    EXPECT_EQ(credit[0]->get_accName(Self(), &text), RPC_E_DISCONNECTED);
    SysFreeString(text);
    EXPECT_EQ(Children(header).size(), 1u);

    // The focused Start goes: the focus is on the first tab stop, and Tab
    // moves it on.
    ASSERT_EQ(buttons[2]->accSelect(SELFLAG_TAKEFOCUS, Self()), S_OK);
    ASSERT_TRUE(WaitFor([&] { return program.Focus() == windows.start; }, 5s));
    ASSERT_TRUE(DeleteComponent(program, L"Button3"));
    EXPECT_EQ(buttons[2]->get_accChildCount(&count), RPC_E_DISCONNECTED);
    EXPECT_EQ(Children(footer).size(), 2u);
    EXPECT_EQ(program.Focus(), windows.close);
    PressKey(VK_TAB);
    EXPECT_TRUE(WaitFor([&] { return program.Focus() == windows.reset; }, 5s)) << "Tab moved nothing";

    // The footer goes with the focused Reset in it: the form's window has
    // the focus, and the buttons left without a parent are nowhere.
    ASSERT_TRUE(DeleteComponent(program, L"Panel3"));
    EXPECT_EQ(program.Focus(), windows.form);
    EXPECT_EQ(footer->get_accChildCount(&count), RPC_E_DISCONNECTED);
    EXPECT_EQ(Children(root).size(), 2u);
    for (const Object* orphan : {&buttons[0], &buttons[1]}) {
        const LONG state = State(*orphan);
        EXPECT_NE(state & STATE_SYSTEM_UNAVAILABLE, 0) << Narrow(Name(*orphan));
        EXPECT_NE(state & STATE_SYSTEM_INVISIBLE, 0) << Narrow(Name(*orphan));
        EXPECT_EQ(state & STATE_SYSTEM_FOCUSABLE, 0) << Narrow(Name(*orphan));
        EXPECT_TRUE(FAILED((*orphan)->accDoDefaultAction(Self()))) << Narrow(Name(*orphan));
        EXPECT_TRUE(FAILED((*orphan)->accSelect(SELFLAG_TAKEFOCUS, Self()))) << Narrow(Name(*orphan));
        EXPECT_FALSE(Parent(*orphan)) << Narrow(Name(*orphan));
        EXPECT_EQ(WindowOfObject(*orphan), nullptr) << Narrow(Name(*orphan));
    }
    // Close went with the footer but lives on without a parent: a press of
    // it must not end the program.
    Pause(1000ms);
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(AskProbe(program, L"Zembrik.LiveHandles", 3), 0) << "access violations";
    // The keys reach the window: Alt+F4 closes it.
    PressKey(VK_F4, false, false, true);
    EXPECT_EQ(program.WaitForExit(10s), 0);
    }
    CoUninitialize();
}
