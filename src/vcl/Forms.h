// Forms and the application object.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "Controls.h"

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                       poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

namespace vcl {
// A component field of a form that the description may fill by name: the
// field's address, with the two functions of its class that fill and read it
// (plain functions, one pair for each class of field, rather than two
// function objects for each field).
struct PublishedField {
    const wchar_t* name;
    void* field; // a T**
    bool (*fill)(void* field, TComponent* component);
    bool (*filled)(const void* field);

    bool assign(TComponent* component) const { return fill(field, component); } // false when the class does not fit
    bool assigned() const { return filled(field); }
};
template <class T>
bool FillField(void* field, TComponent* component) {
    T* typed = dynamic_cast<T*>(component);
    if (typed) *static_cast<T**>(field) = typed;
    return typed != nullptr;
}
template <class T>
bool FieldFilled(const void* field) {
    return *static_cast<T* const*>(field) != nullptr;
}
template <class T>
PublishedField Field(const wchar_t* name, T*& field) {
    return {name, &field, FillField<T>, FieldFilled<T>};
}
// A handler method of a form that the description may bind by name.
struct PublishedMethod {
    std::wstring name;
    TNotifyEvent handler;
};
} // namespace vcl

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TPosition Position = TPosition::poDefaultPosOnly;
    bool BorderIconSystemMenu = true;
    bool BorderIconMinimize = true;
    bool BorderIconMaximize = true;
    int PixelsPerInch = 96;     // resolution the description was made at
    int DesignTextHeight = 13;  // height of the digit 0 in the form's font then
    bool Scaled = true;
    std::wstring FormClassName; // the class the description was made for

    TRect ClientRect() const override { return {0, 0, clientWidth_, clientHeight_}; }
    vcl::AccessibleRole AccessibleRole() const override { return vcl::AccessibleRole::Client; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    // Sets the client size and docks the controls on it.
    void SetClientSize(int width, int height);

    // Requests the window to close: hides it; on the main window this ends
    // the application.
    void Close();
    virtual bool CloseQuery() { return true; }
    // The user's session has ended: the main window ends the program at once.
    void SessionEnded();
    bool IsMainForm() const;

    // The tab stops in tab order: windowed controls walked depth-first by
    // TabOrder, keeping those that are tab stops, visible and enabled.
    std::vector<TWinControl*> TabStops() const;
    // The tab stop after (or before) the given control, wrapping around.
    TWinControl* FindNextControl(TWinControl* current, bool forward) const;
    // The control that has, or last had, the keyboard focus.
    TWinControl* ActiveControl = nullptr;

    void ReadProperty(const std::wstring& name, const vcl::DescValue& value,
                      vcl::DescriptionContext& context) override;
    void ChangeScale(int m, int d, int ppi) override;

protected:
    // Builds the form from the description stored under the class name.
    // Raises EResNotFound when it is missing and EReadError or EParserError
    // when it is malformed.
    void InitInheritedComponent(const std::wstring& className);
    virtual std::vector<vcl::PublishedField> PublishedFields() { return {}; }
    virtual std::vector<vcl::PublishedMethod> PublishedMethods() { return {}; }
    // Built, and not going.
    bool LiveWindow() const override { return !Loading() && !going_; }
    // A control that leaves the window no longer has the focus in it.
    void ControlRemoved(TControl& control) override;

private:
    void ReadComponent(const vcl::DescObject& obj, TWinControl* parent, vcl::DescriptionContext& ctx);
    void ReadProperties(TComponent& component, const vcl::DescObject& obj, vcl::DescriptionContext& ctx);
    void ScaleToFont();
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    bool going_ = false;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* owner = nullptr);
    ~TApplication() override;

    std::wstring Title; // default: derived from the executable's file name
    bool MainFormOnTaskBar = false;
    bool ShowMainForm = true;
    TCustomForm* MainForm() const { return mainForm_; }

    void Initialize() {}
    // Creates a form owned by the application; the first one becomes the
    // main window. The reference is null again if construction fails.
    template <class T>
    void CreateForm(T*& reference) {
        reference = nullptr;
        T* form = new T(this);
        reference = form;
        FormCreated(*form);
    }
    // Shows the main window and runs the message loop until the quit message.
    void Run();
    // Ends the message loop: posts the quit message with exit code 0.
    void Terminate();
    // Default handling of an error that escaped the handling of a message.
    // Never throws: when the report itself fails (out of memory), a box with
    // a fixed text is shown instead.
    void HandleException(std::exception_ptr error) noexcept;
    // Errors that escape the handlers of the components it owns end here.
    void HandleEventError(std::exception_ptr error) noexcept override { HandleException(error); }
    void ShowException(const Exception& error);

private:
    void FormCreated(TCustomForm& form);
    // Shows the error's box; may throw when memory runs out.
    void ReportException(std::exception_ptr error);
    TCustomForm* mainForm_ = nullptr;
};

// The application object, from the program's start-up until its end.
extern TApplication* Application;

namespace vcl {
// Runs the program's steps between the class library's start-up and its
// teardown and returns the process's exit code: 0, or 1 after an error
// escaped a step (reported in the "Application Error" box).
int RunProgram(const std::function<void()>& steps);
} // namespace vcl
