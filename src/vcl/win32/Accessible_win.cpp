// The window's accessible objects (Microsoft Active Accessibility) for screen
// readers and other assistive technology. The labels and the picture have no
// system window, so the system alone would show the form's client area as a
// blank object with buttons in it; the form answers WM_GETOBJECT with objects
// of its own instead, one per visible control, over the tree that the
// portable layer describes (Accessibility.h).
//
// The accessibility library and the COM it needs are loaded from the system
// directory when the first WM_GETOBJECT arrives (Ole.h).
#include <windows.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "../Accessibility.h"
#include "../Forms.h"
#include "../Platform.h"
#include "Native.h"
#include "Ole.h"

namespace vcl::win32 {

class AccessibleObject;

// The objects handed out for one form, one per control, made when first asked
// for and kept while the form's window lives, so that a reader meets the same
// object each time; a control that goes takes its object out of the tree.
// Counted: the form's server and each object hold it.
class AccessibleTree {
public:
    AccessibleTree(TCustomForm& form, const OleRuntime& ole);
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;
    void AddRef() noexcept { ++refs_; }
    void Release() noexcept {
        if (--refs_ == 0) delete this;
    }
    // The control's object, borrowed (the tree holds it); null once
    // disconnected. May throw std::bad_alloc.
    IAccessible* ObjectOf(const TControl& control);
    // The form, while the tree is connected; null once disconnected.
    TCustomForm* Form() const { return form_; }
    // Whether the control lies in the form: the form itself, or a control
    // whose outermost parent it is. One left without a parent by a container
    // that went lies nowhere.
    bool Holds(const TControl& control) const;
    const OleRuntime& Ole() const { return ole_; }
    // The control goes: its object, if it has one, leaves the tree, and its
    // clients are cut off from it; the next control made gets its own.
    void Forget(const TControl& control) noexcept;
    // Ends every client's connection to the objects; they answer
    // RPC_E_DISCONNECTED from then on.
    void Disconnect() noexcept;
    // Every connected tree forgets the control.
    static void ForgetEverywhere(const TControl& control) noexcept;

private:
    ~AccessibleTree();
    long refs_ = 1;
    TCustomForm* form_;
    const OleRuntime& ole_;
    std::vector<std::pair<const TControl*, ComRef<AccessibleObject>>> objects_;
    AccessibleTree* nextConnected_ = nullptr;
};

namespace {

// The system window whose client area a control lies in.
HWND WindowBelow(const TControl& control) {
    for (const TControl* c = &control; c; c = c->Parent()) {
        if (HWND hwnd = WindowOf(*c)) return hwnd;
    }
    return nullptr;
}

// A control's state, with what the system adds: a control in a hidden window
// is hidden, one in a disabled window unavailable (a modal box disables the
// window it belongs to); neither takes the focus then. One that lies in no
// form any more (its container went) is neither shown nor available.
vcl::AccessibleState SystemStateOf(const TControl& control, const TCustomForm& form) {
    vcl::AccessibleState state = vcl::StateOf(control);
    if (Outermost(&control) != &form) state.invisible = state.unavailable = true;
    for (const TControl* c = &control; c; c = c->Parent()) {
        if (HWND hwnd = WindowOf(*c)) {
            state.invisible |= !IsWindowVisible(hwnd);
            state.unavailable |= !IsWindowEnabled(hwnd);
        }
    }
    state.focusable &= !state.invisible && !state.unavailable;
    return state;
}

bool IsWithin(const TControl& control, const TControl& ancestor) {
    for (const TControl* c = &control; c; c = c->Parent()) {
        if (c == &ancestor) return true;
    }
    return false;
}

VARIANT ChildIdVariant(LONG id) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

} // namespace

// One control's object. It says which window it is, or lies in, as the
// system's own objects do (IOleWindow), so that a reader that asks which
// window an object belongs to gets a button's own window, not the form's.
// A COM object: final, and deleted only by its own Release, never through an
// interface, which as COM defines it has no virtual destructor.
class AccessibleObject final : public IAccessible { // NOLINT(cppcoreguidelines-virtual-class-destructor)
public:
    AccessibleObject(AccessibleTree& tree, const TControl& control) : tree_(&tree), control_(&control) {
        tree.AddRef();
    }
    // The control goes: every call answers RPC_E_DISCONNECTED from now on.
    void Forget() noexcept { control_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) noexcept override {
        if (!out) return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
        } else if (riid == __uuidof(IOleWindow)) {
            *out = &window_;
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        const LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IDispatch: readers call IAccessible directly; there is no type library.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) noexcept override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) noexcept override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        return Run([&](const TControl& self) -> HRESULT {
            if (self.Parent()) return HandOut(*self.Parent(), parent);
            // A control left by its container lies nowhere.
            if (&self != tree_->Form()) return S_FALSE;
            // The form's client area lies in its window's object.
            return tree_->Ole().CreateStdAccessibleObject(WindowOf(self), OBJID_WINDOW, __uuidof(IDispatch),
                                                          reinterpret_cast<void**>(parent));
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) noexcept override {
        if (!count) return E_POINTER;
        *count = 0;
        return Run([&](const TControl& self) {
            *count = static_cast<LONG>(vcl::AccessibleChildren(self).size());
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT id, IDispatch** child) noexcept override {
        if (!child) return E_POINTER;
        *child = nullptr;
        return RunOn(id, [&](const TControl& target) { return HandOut(target, child); });
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) noexcept override {
        return Text(id, name, [](const TControl& c) { return vcl::AccessibleName(c); });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) noexcept override {
        if (value) *value = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT id, BSTR* text) noexcept override {
        return Text(id, text, [](const TControl&) { return std::wstring(); });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) noexcept override {
        if (!role) return E_POINTER;
        role->vt = VT_EMPTY;
        return RunOn(id, [&](const TControl& target) {
            *role = ChildIdVariant(Role(vcl::RoleOf(target)));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) noexcept override {
        if (!state) return E_POINTER;
        state->vt = VT_EMPTY;
        return RunOn(id, [&](const TControl& target) {
            *state = ChildIdVariant(State(target));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT id, BSTR* text) noexcept override {
        return Text(id, text, [](const TControl&) { return std::wstring(); });
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) noexcept override {
        if (file) *file = nullptr;
        if (topic) *topic = -1;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT id, BSTR* text) noexcept override {
        // No caption has an accelerator key.
        return Text(id, text, [](const TControl&) { return std::wstring(); });
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) noexcept override {
        if (!focus) return E_POINTER;
        focus->vt = VT_EMPTY;
        return Run([&](const TControl& self) -> HRESULT {
            const TControl* focused = FocusedControl();
            if (!focused || !IsWithin(*focused, self)) return S_FALSE;
            return Designate(*focused, self, focus);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) noexcept override {
        if (!selection) return E_POINTER;
        selection->vt = VT_EMPTY;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) noexcept override {
        return Text(id, action, [](const TControl& c) { return vcl::DefaultActionOf(c); });
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) noexcept override {
        return RunOn(id, [&](const TControl& target) -> HRESULT {
            if (flags != SELFLAG_TAKEFOCUS || !SystemState(target).focusable) return DISP_E_MEMBERNOTFOUND;
            SetFocus(WindowOf(target));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT id) noexcept override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        return RunOn(id, [&](const TControl& target) -> HRESULT {
            // A control that lies in no form is nowhere on the screen.
            if (!tree_->Holds(target)) return S_FALSE;
            const TRect r = vcl::RectInForm(target);
            POINT origin{r.Left, r.Top};
            ClientToScreen(WindowOf(*tree_->Form()), &origin);
            *left = origin.x;
            *top = origin.y;
            *width = r.Width();
            *height = r.Height();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) noexcept override {
        if (end) end->vt = VT_EMPTY;
        return DISP_E_MEMBERNOTFOUND; // readers walk the children instead
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* found) noexcept override {
        if (!found) return E_POINTER;
        found->vt = VT_EMPTY;
        return Run([&](const TControl& self) -> HRESULT {
            if (!tree_->Holds(self)) return S_FALSE;
            POINT p{x, y};
            ScreenToClient(WindowOf(*tree_->Form()), &p);
            const TRect r = vcl::RectInForm(self);
            if (p.x < r.Left || p.x >= r.Right || p.y < r.Top || p.y >= r.Bottom) return S_FALSE;
            const TControl* child = vcl::AccessibleChildAt(self, p.x, p.y);
            return Designate(child ? *child : self, self, found);
        });
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) noexcept override {
        return RunOn(id, [&](const TControl& target) -> HRESULT {
            if (vcl::DefaultActionOf(target).empty()) return DISP_E_MEMBERNOTFOUND;
            // A disabled button, or one while a box is up, is not pressed.
            if (SystemState(target).unavailable) return E_ACCESSDENIED;
            // A button is pressed as a click presses it, after the reader's
            // call has returned: the click's handler may show a box, which
            // must not keep the reader waiting. The button checks again as
            // the request arrives (a press before it may have shown a box).
            return PostMessageW(WindowOf(target), kAccessiblePress, 0, 0) ? S_OK : E_FAIL;
        });
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) noexcept override { return E_NOTIMPL; }

private:
    ~AccessibleObject() = default;

    // Runs a call on this object's control, while it is connected; nothing
    // the call raises leaves the method.
    template <class F>
    HRESULT Run(const F& call) noexcept {
        try {
            if (!control_ || !tree_->Form()) return RPC_E_DISCONNECTED;
            return call(*control_);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
    // The same for the control that a child id names: CHILDID_SELF this
    // one, 1 to the child count its accessible children.
    template <class F>
    HRESULT RunOn(const VARIANT& id, const F& call) noexcept {
        return Run([&](const TControl& self) -> HRESULT {
            if (id.vt != VT_I4) return E_INVALIDARG;
            if (id.lVal == CHILDID_SELF) return call(self);
            const TControl* child = vcl::AccessibleChild(self, id.lVal);
            return child ? call(*child) : E_INVALIDARG;
        });
    }
    // A text property: S_FALSE and no string when it is empty.
    template <class F>
    HRESULT Text(const VARIANT& id, BSTR* out, const F& text) noexcept {
        if (!out) return E_POINTER;
        *out = nullptr;
        return RunOn(id, [&](const TControl& target) -> HRESULT {
            const std::wstring s = text(target);
            if (s.empty()) return S_FALSE;
            *out = tree_->Ole().SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
            return *out ? S_OK : E_OUTOFMEMORY;
        });
    }
    // A new reference to a control's object.
    HRESULT HandOut(const TControl& control, IDispatch** out) {
        IAccessible* object = tree_->ObjectOf(control);
        if (!object) return RPC_E_DISCONNECTED;
        object->AddRef();
        *out = object;
        return S_OK;
    }
    // Names a control in an answer: this object itself by CHILDID_SELF, any
    // other control by its own object.
    HRESULT Designate(const TControl& control, const TControl& self, VARIANT* out) {
        if (&control == &self) {
            *out = ChildIdVariant(CHILDID_SELF);
            return S_OK;
        }
        IDispatch* object = nullptr;
        const HRESULT hr = HandOut(control, &object);
        if (SUCCEEDED(hr)) {
            out->vt = VT_DISPATCH;
            out->pdispVal = object;
        }
        return hr;
    }
    // The form's control that has the keyboard focus, or null.
    const TControl* FocusedControl() const {
        HWND focus = GetFocus();
        if (!focus) return nullptr;
        TCustomForm* form = tree_->Form();
        if (WindowOf(*form) == focus) return form;
        return OwnControl(*form, focus);
    }
    vcl::AccessibleState SystemState(const TControl& control) const {
        return SystemStateOf(control, *tree_->Form());
    }
    static LONG Role(vcl::AccessibleRole role) {
        switch (role) {
        case vcl::AccessibleRole::Grouping: return ROLE_SYSTEM_GROUPING;
        case vcl::AccessibleRole::StaticText: return ROLE_SYSTEM_STATICTEXT;
        case vcl::AccessibleRole::Graphic: return ROLE_SYSTEM_GRAPHIC;
        case vcl::AccessibleRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
        case vcl::AccessibleRole::Client: break;
        }
        return ROLE_SYSTEM_CLIENT;
    }
    LONG State(const TControl& control) const {
        const vcl::AccessibleState s = SystemState(control);
        LONG state = 0;
        if (s.focusable) state |= STATE_SYSTEM_FOCUSABLE;
        if (s.readOnly) state |= STATE_SYSTEM_READONLY;
        if (s.unavailable) state |= STATE_SYSTEM_UNAVAILABLE;
        if (s.invisible) state |= STATE_SYSTEM_INVISIBLE;
        if (FocusedControl() == &control) state |= STATE_SYSTEM_FOCUSED;
        // The button drawn as the default one (the focused one) says so.
        HWND hwnd = WindowOf(control);
        if (hwnd && vcl::RoleOf(control) == vcl::AccessibleRole::PushButton &&
            (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            state |= STATE_SYSTEM_DEFAULT;
        }
        return state;
    }

    // The object's IOleWindow: a part of it that answers for it (a second
    // base class would cost the program the runtime's support of multiple
    // inheritance, for a few kilobytes).
    // Destroyed with its object, never through the interface.
    class WindowPart final : public IOleWindow { // NOLINT(cppcoreguidelines-virtual-class-destructor)
    public:
        explicit WindowPart(AccessibleObject& object) : object_(object) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) noexcept override {
            return object_.QueryInterface(riid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() noexcept override { return object_.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() noexcept override { return object_.Release(); }
        // The window the control is, or lies in.
        HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) noexcept override {
            if (!hwnd) return E_POINTER;
            *hwnd = nullptr;
            return object_.Run([&](const TControl& self) {
                *hwnd = WindowBelow(self);
                return *hwnd ? S_OK : E_FAIL;
            });
        }
        HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }

    private:
        AccessibleObject& object_;
    };

    LONG refs_ = 1;
    ComRef<AccessibleTree> tree_;
    const TControl* control_;
    WindowPart window_{*this};
};

namespace {

// The trees that are connected, the latest first (one for each form a reader
// has asked).
AccessibleTree* connectedTrees = nullptr;

} // namespace

AccessibleTree::AccessibleTree(TCustomForm& form, const OleRuntime& ole)
    : form_(&form), ole_(ole), nextConnected_(connectedTrees) {
    connectedTrees = this;
}

AccessibleTree::~AccessibleTree() = default;

IAccessible* AccessibleTree::ObjectOf(const TControl& control) {
    if (!form_) return nullptr;
    for (const auto& [c, object] : objects_) {
        if (c == &control) return object.get();
    }
    objects_.reserve(objects_.size() + 1);
    ComRef<AccessibleObject> object(new AccessibleObject(*this, control));
    AccessibleObject* raw = object.get();
    objects_.emplace_back(&control, std::move(object));
    return raw;
}

bool AccessibleTree::Holds(const TControl& control) const {
    return form_ && Outermost(&control) == form_;
}

void AccessibleTree::Forget(const TControl& control) noexcept {
    const auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& e) { return e.first == &control; });
    if (it == objects_.end()) return;
    // Out of the list before its clients let go, which may free it.
    ComRef<AccessibleObject> object = std::move(it->second);
    objects_.erase(it);
    object->Forget();
    ole_.CoDisconnectObject(object.get(), 0);
}

void AccessibleTree::ForgetEverywhere(const TControl& control) noexcept {
    for (AccessibleTree* tree = connectedTrees; tree; tree = tree->nextConnected_) tree->Forget(control);
}

void AccessibleTree::Disconnect() noexcept {
    form_ = nullptr;
    for (AccessibleTree** t = &connectedTrees; *t; t = &(*t)->nextConnected_) {
        if (*t == this) {
            *t = nextConnected_;
            break;
        }
    }
    // The objects go once their last client lets go; each holds the tree,
    // which lives until then.
    auto objects = std::move(objects_);
    for (const auto& entry : objects) ole_.CoDisconnectObject(entry.second.get(), 0);
}

void ForgetAccessibleObject(const TControl& control) noexcept {
    AccessibleTree::ForgetEverywhere(control);
}

bool AccessiblyPressable(TControl& control) {
    const TCustomForm* form = FormOf(control);
    return form && !SystemStateOf(control, *form).unavailable;
}

LRESULT AccessibleServer::Answer(TCustomForm& form, TWinControl& control, WPARAM wp, LPARAM lp) noexcept {
    // lParam is compared as a 32-bit value: 64-bit systems may or may not
    // extend a negative object id's sign.
    if (disconnected_ || static_cast<DWORD>(lp) != static_cast<DWORD>(OBJID_CLIENT)) return 0;
    try {
        const OleRuntime* ole = OleRuntime::Get();
        if (!ole) return 0;
        if (!tree_) tree_ = new AccessibleTree(form, *ole);
        IAccessible* object = tree_->ObjectOf(control);
        if (!object) return 0;
        const LRESULT reference = ole->LresultFromObject(__uuidof(IAccessible), wp, object);
        return reference > 0 ? reference : 0;
    } catch (...) {
        return 0; // out of memory: the system's own object answers
    }
}

void AccessibleServer::Disconnect() noexcept {
    disconnected_ = true;
    if (!tree_) return;
    tree_->Disconnect();
    std::exchange(tree_, nullptr)->Release();
}

LRESULT AnswerGetObject(TWinControl& control, WPARAM wp, LPARAM lp) noexcept {
    auto* form = dynamic_cast<TCustomForm*>(Outermost(&control));
    auto* native = form ? RecordAs<WindowNative>(form->Native.get()) : nullptr;
    return native ? native->accessible.Answer(*form, control, wp, lp) : 0;
}

} // namespace vcl::win32

namespace vcl::platform {

void AccessibleNameChanged(TControl& control) {
    // Events name an object by the window it lies in and its child id there,
    // which the window's own object resolves.
    HWND hwnd = control.Parent() ? win32::WindowOf(*control.Parent()) : nullptr;
    const int id = vcl::AccessibleChildId(control);
    if (hwnd && id > 0) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd, OBJID_CLIENT, id);
}

} // namespace vcl::platform
