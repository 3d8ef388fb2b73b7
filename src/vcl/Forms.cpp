/*
 * Builds forms from their descriptions and runs the application around them.
 * InitInheritedComponent loads and parses the text, sets the form's properties, creates the
 * components recursively, and then scales, docks and fits the result. TApplication takes the
 * finished form, gives it a system window and runs the message loop, where escaped errors end in
 * HandleException. RunProgram frames it all: it creates the global Application, runs the program's
 * steps and deletes it again. Forms consult that global to learn whether they are the main one.
 */
#include "Forms.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <utility>

#include "Platform.h"

TApplication* Application = nullptr;

namespace {

// Finds event handlers by exact name among the form's published methods. The exception for an
// unknown name carries no component or property; ReadProperties adds those when it passes through
// there.
class FormContext : public vcl::DescriptionContext {
public:
    explicit FormContext(std::vector<vcl::PublishedMethod> methods) : methods_(std::move(methods)) {}
    TNotifyEvent MethodByName(const std::wstring& name) override {
        for (const auto& m : methods_) {
            if (m.name == name) return m.handler;
        }
        throw Exception(L"Invalid property value: the window has no method " + name);
    }

private:
    std::vector<vcl::PublishedMethod> methods_;
};

// Visits a container before the controls on it. The function must not add or remove controls, as
// the lists are being iterated.
template <class F>
void ForEachControl(TWinControl& parent, const F& f) {
    for (TControl* c : parent.Controls()) {
        f(*c);
        if (auto* w = dynamic_cast<TWinControl*>(c)) ForEachControl(*w, f);
    }
}

const std::pair<const wchar_t*, TFormBorderStyle> kBorderStyles[] = {
    {L"bsNone", TFormBorderStyle::bsNone},         {L"bsSingle", TFormBorderStyle::bsSingle},
    {L"bsSizeable", TFormBorderStyle::bsSizeable}, {L"bsDialog", TFormBorderStyle::bsDialog},
    {L"bsToolWindow", TFormBorderStyle::bsToolWindow}, {L"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin}};
const std::pair<const wchar_t*, TPosition> kPositions[] = {
    {L"poDesigned", TPosition::poDesigned},             {L"poDefault", TPosition::poDefault},
    {L"poDefaultPosOnly", TPosition::poDefaultPosOnly}, {L"poDefaultSizeOnly", TPosition::poDefaultSizeOnly},
    {L"poScreenCenter", TPosition::poScreenCenter},     {L"poDesktopCenter", TPosition::poDesktopCenter},
    {L"poMainFormCenter", TPosition::poMainFormCenter}, {L"poOwnerFormCenter", TPosition::poOwnerFormCenter}};

// Works from the outside in: a container gets its size from its parent's docking before its own
// controls are laid out in it.
void DockAll(TWinControl& control) {
    control.AlignControls();
    for (TControl* c : control.Controls()) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) DockAll(*w);
    }
}

} // namespace

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    color_ = clBtnFace;
}

TCustomForm::~TCustomForm() {
    // Set first, so that LiveWindow is false for everything the teardown below sets off.
    going_ = true;
    // The form's own system window goes first: it takes the child windows with
    // it in one go, instead of losing them one by one while it still shows.
    vcl::platform::DestroyWindowOf(*this);
    // Done in this destructor, while virtual calls on the form still reach the overrides of this
    // class; in a base class's destructor they no longer would.
    DestroyComponents();
}

void TCustomForm::SetClientSize(int width, int height) {
    clientWidth_ = std::max(0, width);
    clientHeight_ = std::max(0, height);
    // During loading the size is only stored; InitInheritedComponent docks everything once the
    // form is complete.
    if (!Loading()) AlignControls();
}

// CloseQuery can veto the close by returning false. For the main form Terminate merely posts the
// quit message, so this returns normally and the form still exists afterwards.
void TCustomForm::Close() {
    if (!CloseQuery()) return;
    // Closing hides a window; closing the main one ends the application.
    if (IsMainForm()) {
        Application->Terminate();
    } else {
        SetVisible(false);
    }
}

void TCustomForm::SessionEnded() {
    if (!IsMainForm()) return;
    // Windows is ending the session: the program ends now, without going back
    // to the message loop.
    Application->Terminate();
    // The application owns its forms, so this form is destroyed here too: nothing after this line
    // may touch a member.
    delete Application;
    vcl::platform::EndProcess(0);
}

// Walks up from the focused control, so that removing a panel also clears the focus of a button on
// it. The walk uses its own pointer and can go on after ActiveControl is set to null.
void TCustomForm::ControlRemoved(TControl& control) {
    for (const TControl* c = ActiveControl; c; c = c->Parent()) {
        if (c == &control) ActiveControl = nullptr;
    }
}

// Still false while the main form's constructor runs, because FormCreated records the main form
// only afterwards.
bool TCustomForm::IsMainForm() const {
    return Application && Application->MainForm() == this;
}

std::vector<TWinControl*> TCustomForm::TabStops() const {
    std::vector<TWinControl*> stops;
    const std::function<void(const TWinControl&)> walk = [&](const TWinControl& parent) {
        std::vector<TWinControl*> children;
        for (TControl* c : parent.Controls()) {
            if (auto* w = dynamic_cast<TWinControl*>(c)) children.push_back(w);
        }
        // By TabOrder, ties in creation order.
        vcl::StableSort(children, [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
        for (TWinControl* w : children) {
            // A hidden or disabled container drops out with everything on it, even controls that
            // are themselves visible and enabled.
            if (!w->Visible() || !w->Enabled()) continue;
            // Added before its children are walked, so a container that is a stop itself comes
            // ahead of the stops on it.
            if (w->TabStop()) stops.push_back(w);
            walk(*w);
        }
    };
    walk(*this);
    return stops;
}

// The stops are gathered anew on each call, so changes in visibility or order count at once. A
// current control that is null or no longer a stop is passed to CycleNext as npos.
TWinControl* TCustomForm::FindNextControl(TWinControl* current, bool forward) const {
    const auto stops = TabStops();
    const auto it = std::find(stops.begin(), stops.end(), current);
    const std::size_t index = it == stops.end() ? vcl::npos : static_cast<std::size_t>(it - stops.begin());
    const std::size_t next = vcl::CycleNext(index, stops.size(), forward);
    return next == vcl::npos ? nullptr : stops[next];
}

void TCustomForm::ReadProperty(const std::wstring& name, const vcl::DescValue& v,
                               vcl::DescriptionContext& context) {
    if (name == L"ClientWidth") {
        clientWidth_ = vcl::IntegerValue(v);
        if (clientWidth_ < 0 || clientWidth_ > 32767) throw Exception(L"Invalid property value: out of range");
    } else if (name == L"ClientHeight") {
        clientHeight_ = vcl::IntegerValue(v);
        if (clientHeight_ < 0 || clientHeight_ > 32767) throw Exception(L"Invalid property value: out of range");
    } else if (name == L"BorderStyle") {
        BorderStyle = vcl::EnumValue(v, kBorderStyles, L"border style");
    } else if (name == L"BorderIcons") {
        const std::pair<const wchar_t*, bool*> icons[] = {{L"biSystemMenu", &BorderIconSystemMenu},
                                                          {L"biMinimize", &BorderIconMinimize},
                                                          {L"biMaximize", &BorderIconMaximize},
                                                          {L"biHelp", nullptr}};
        vcl::SetValue(v, icons, L"border icon");
    } else if (name == L"Position") {
        Position = vcl::EnumValue(v, kPositions, L"position");
    } else if (name == L"PixelsPerInch") {
        PixelsPerInch = vcl::IntegerValue(v);
        // The lower bound also keeps zero out of ScaleToFont, which divides by this value; the
        // bound on TextHeight below does the same.
        if (PixelsPerInch < 24 || PixelsPerInch > 960) throw Exception(L"Invalid property value: out of range");
    } else if (name == L"TextHeight") {
        DesignTextHeight = vcl::IntegerValue(v);
        if (DesignTextHeight < 1 || DesignTextHeight > 1000) throw Exception(L"Invalid property value: out of range");
    } else if (name == L"Scaled") {
        Scaled = vcl::BooleanValue(v);
    } else if (name == L"OldCreateOrder") {
        vcl::BooleanValue(v); // no create or destroy handlers: nothing to order
    } else {
        TWinControl::ReadProperty(name, v, context);
    }
}

// Scales the client size, not the outer bounds, and then the controls, which scale themselves:
// with m = 16 and d = 13, a client width of 260 becomes 320. An inherited font is left alone, as
// its height is not the form's own.
void TCustomForm::ChangeScale(int m, int d, int ppi) {
    clientWidth_ = vcl::ScaleRound(clientWidth_, m, d);
    clientHeight_ = vcl::ScaleRound(clientHeight_, m, d);
    if (!ParentFont()) OwnFont().Height = vcl::ScaleFontHeight(OwnFont().Height, m, d, ppi);
    for (TControl* c : Controls()) c->ChangeScale(m, d, ppi);
}

// Applies the properties in the order of the description. An Exception is rethrown as EReadError
// with the component and property named; errors of other types, such as a failed allocation, pass
// unchanged.
void TCustomForm::ReadProperties(TComponent& component, const vcl::DescObject& obj,
                                 vcl::DescriptionContext& ctx) {
    for (const auto& prop : obj.properties) {
        try {
            component.ReadProperty(prop.name, prop.value, ctx);
        } catch (const Exception& e) {
            throw EReadError(L"Error reading " + obj.name + L"." + prop.name + L": " + e.Message());
        }
    }
}

void TCustomForm::ReadComponent(const vcl::DescObject& obj, TWinControl* parent, vcl::DescriptionContext& ctx) {
    const auto fail = [&](const std::wstring& what) { throw EReadError(L"Error reading " + obj.name + L": " + what); };
    // The form owns the components at every depth, so names must be unique across the whole
    // window, not just within one container. The test comes before creation, or the new component
    // could meet itself.
    for (const TComponent* existing : Components()) {
        if (existing->Name == obj.name) fail(L"a component named " + obj.name + L" already exists");
    }
    if (obj.name == Name) fail(L"the name is the window's own");
    TComponent* component = vcl::CreateComponentByClassName(obj.className, this);
    if (!component) fail(L"class " + obj.className + L" not found");
    component->Name = obj.name;
    auto* control = dynamic_cast<TControl*>(component);
    // Joining the parent here, before any children are read, keeps each parent's controls in the
    // order of the description. A component that is not a control gets no parent.
    if (control) control->SetParent(parent);
    const auto fields = PublishedFields();
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == obj.name; });
    // A component without a published field is fine, but a field whose type does not fit the
    // created class stops the build.
    if (field != fields.end() && !field->assign(component)) {
        fail(L"the window's field " + obj.name + L" does not hold a " + obj.className);
    }
    ReadProperties(*component, obj, ctx);
    auto* container = dynamic_cast<TWinControl*>(component);
    // Ensures that the recursion below never passes a null parent, which would leave the children
    // on no window.
    if (!obj.children.empty() && !container) fail(L"a " + obj.className + L" cannot hold controls");
    for (const auto& child : obj.children) ReadComponent(child, container, ctx);
}

// Meant for the constructor of the class that overrides PublishedFields and PublishedMethods:
// called from a base constructor, it would get the empty lists. The published fields must be null
// beforehand, or the test for missing components proves nothing.
void TCustomForm::InitInheritedComponent(const std::wstring& className) {
    std::wstring resourceName = className;
    // The lookup uses the name in capitals, TForm9 as TFORM9, so the exact class name is compared
    // again once the text is parsed.
    for (auto& c : resourceName) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    std::string text;
    if (!vcl::platform::LoadDescription(resourceName, text)) {
        throw EResNotFound(L"Resource " + className + L" not found");
    }
    const vcl::DescObject root = vcl::ParseDescription(text);
    if (root.className != className) {
        throw EReadError(L"Error reading " + root.name + L": the description is of " + root.className +
                         L", not of " + className);
    }
    Name = root.name;
    FormClassName = className;
    FormContext ctx(PublishedMethods());
    ReadProperties(*this, root, ctx);
    for (const auto& child : root.children) ReadComponent(child, this, ctx);
    for (const auto& field : PublishedFields()) {
        if (!field.assigned()) throw EReadError(L"Error reading " + Name + L": component " + field.name + L" is missing");
    }

    for (TComponent* c : Components()) c->Loaded();
    TComponent::Loaded();
    // The order matters: scaling changes fonts and sizes, docking needs the final client size, and
    // controls that fit themselves to their text need the final font.
    ScaleToFont();
    DockAll(*this);
    ForEachControl(*this, [](TControl& c) { c.AdjustBounds(); });
}

// Works in two steps. An own font is first brought to the screen's resolution: a height of -12
// made at 96 becomes -18 at 144. Then the digit 0 is measured in the font that applies, and if it
// differs from the design height, the whole form is scaled by that ratio; a failed measurement of
// 0 skips this.
void TCustomForm::ScaleToFont() {
    const int ppi = vcl::platform::ScreenPixelsPerInch();
    if (ppi != PixelsPerInch && !ParentFont()) {
        OwnFont().Height = vcl::ScaleRound(OwnFont().Height, ppi, PixelsPerInch);
    }
    const int measured = vcl::platform::MeasureText(Font(), L"0", false).cy;
    if (Scaled && measured > 0 && measured != DesignTextHeight) ChangeScale(measured, DesignTextHeight, ppi);
}

// ---- TApplication ----

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), Title(DefaultTitleFromModulePath(vcl::platform::ModuleFileName())) {
    TComponent::Loaded();
}

TApplication::~TApplication() {
    // The components go while the global still points here, so a form being destroyed can still
    // ask IsMainForm.
    DestroyComponents();
    if (Application == this) Application = nullptr;
}

void TApplication::FormCreated(TCustomForm& form) {
    const bool isMain = mainForm_ == nullptr;
    // Recorded before the window is created, so IsMainForm already answers true during its
    // creation. MainFormOnTaskBar is read just below and must therefore be set before the first
    // CreateForm.
    if (isMain) mainForm_ = &form;
    vcl::platform::CreateFormWindow(form, isMain && MainFormOnTaskBar);
}

void TApplication::Run() {
    // Without a main form, or with ShowMainForm off, the loop still runs and nothing is shown
    // first.
    if (mainForm_ && ShowMainForm) vcl::platform::ShowMainWindow(*mainForm_);
    vcl::platform::RunMessageLoop([this](std::exception_ptr error) { HandleException(std::move(error)); });
}

void TApplication::Terminate() {
    vcl::platform::PostQuit(0);
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    try {
        // Released before the error box opens, so that the box does not come up while a control
        // still holds the mouse.
        vcl::platform::EndMouseCapture();
        ReportException(std::move(error));
    } catch (...) {
        // Reporting allocates (the texts, the error objects): what fails
        // there is memory.
        vcl::platform::ShowFixedErrorBox(mainForm_, L"Out of memory.", Title.c_str());
    }
}

void TApplication::ReportException(std::exception_ptr error) {
    const ErrorReport report = DescribeError(std::move(error));
    if (!report.silent) ShowException(Exception(report.message));
}

void TApplication::ShowException(const Exception& error) {
    vcl::platform::ShowErrorBox(mainForm_, WithTerminatingPeriod(error.Message()), Title);
}

// ---- the program's start-up and teardown ----

namespace vcl {
namespace {

void ShowStartupError(std::exception_ptr error) {
    const ErrorReport report = DescribeError(std::move(error));
    platform::ShowStartupErrorBox(
        StartupErrorText(report.className, platform::ModuleNameAt(report.address), report.address, report.message));
}

} // namespace

// An error in the steps is reported while Application may still exist, and teardown follows on
// both paths. If the error came before Application was set, the delete acts on null and does
// nothing. PrepareProcess stands outside the try, so an exception from it would leave this
// function.
int RunProgram(const std::function<void()>& steps) {
    platform::PrepareProcess();
    int exitCode = 0;
    try {
        RegisterPictureTypes();
        Application = new TApplication();
        steps();
    } catch (...) {
        ShowStartupError(std::current_exception());
        exitCode = 1;
    }
    delete Application;
    return exitCode;
}

} // namespace vcl
