// The window built from its description: components, layout, scaling, tab
// order and the reader's errors.
#include "FormFixture.h"

#include <algorithm>
#include <regex>
#include <utility>

using vcl::Bounds;

TEST_F(FormFixture, DesignSizeGivesEveryStoredRectangle) {
    Build();
    TForm9& f = *Form9;
    EXPECT_EQ(f.Caption(), L"Ruvo\u6559\u6750");
    EXPECT_EQ(f.ClientWidth(), 1018);
    EXPECT_EQ(f.ClientHeight(), 739);
    EXPECT_EQ(f.BorderStyle, TFormBorderStyle::bsSingle);
    EXPECT_EQ(f.Position, TPosition::poMainFormCenter);
    EXPECT_EQ(f.Color(), clWhite);
    EXPECT_EQ(RectOf(f.Panel1), Bounds(0, 0, 1018, 89));
    EXPECT_EQ(RectOf(f.Panel3), Bounds(0, 627, 1018, 112));
    EXPECT_EQ(RectOf(f.txtTime), Bounds(0, 89, 1018, 538));
    EXPECT_EQ(RectOf(f.Button2), Bounds(0, 0, 289, 112));
    EXPECT_EQ(RectOf(f.Button3), Bounds(289, 0, 289, 112));
    EXPECT_EQ(RectOf(f.Button1), Bounds(729, 0, 289, 112));
    EXPECT_EQ(RectOf(f.Image1), Bounds(958, 24, 60, 65));
    // The credit label is as wide as its text (the stand-in: 10 per character)
    // and as high as the header, against its right edge.
    const int creditWidth = static_cast<int>(f.Label1->Caption().size()) * 10;
    EXPECT_EQ(RectOf(f.Label1), Bounds(1018 - creditWidth, 0, creditWidth, 89));
    EXPECT_EQ(f.Label1->Caption().front(), L'\u3000');
}

TEST_F(FormFixture, ComponentsCarryTheirStoredSettings) {
    Build();
    TForm9& f = *Form9;
    EXPECT_EQ(f.txtTime->Caption(), L"1:00");
    EXPECT_EQ(f.txtTime->Font().Height, -267);
    EXPECT_EQ(f.txtTime->Font().Color, clBlue);
    EXPECT_EQ(f.txtTime->Color(), clWhite);
    EXPECT_EQ(f.txtTime->Alignment, TAlignment::taCenter);
    EXPECT_EQ(f.txtTime->Layout, TTextLayout::tlCenter);
    EXPECT_EQ(f.Panel1->Caption(), L" \u4E00\u5206\u9418\u5012\u6578\u8A08\u6642\u5668");
    EXPECT_EQ(f.Panel1->Color(), 8454016u);
    EXPECT_EQ(f.Panel1->Font().Height, -32);
    EXPECT_FALSE(f.Panel1->ParentBackground);
    EXPECT_EQ(f.Panel1->BevelOuter, TBevelCut::bvNone);
    EXPECT_EQ(f.Label1->Color(), 14548957u);
    EXPECT_EQ(f.Label1->Font().Color, clWhite);
    EXPECT_EQ(f.Label1->Font().Height, -15);
    EXPECT_EQ(f.Panel3->Caption(), L"");
    EXPECT_EQ(f.Button1->Caption(), L"Close");
    EXPECT_EQ(f.Button2->Caption(), L"Reset");
    EXPECT_EQ(f.Button3->Caption(), L"Start");
    EXPECT_EQ(&f.Button1->Font(), &f.Panel3->Font()); // buttons take the footer's font
    EXPECT_FALSE(f.tim1second->Enabled());
    EXPECT_EQ(f.tim1second->Interval(), 1000u);
    EXPECT_TRUE(fake::Current().runningTimers.empty());
}

TEST_F(FormFixture, TabCycleIsCloseResetStart) {
    Build();
    TForm9& f = *Form9;
    const std::vector<TWinControl*> expected = {f.Button1, f.Button2, f.Button3};
    EXPECT_EQ(f.TabStops(), expected);
    EXPECT_EQ(f.FindNextControl(nullptr, true), f.Button1); // first focus
    EXPECT_EQ(f.FindNextControl(f.Button1, true), f.Button2);
    EXPECT_EQ(f.FindNextControl(f.Button3, true), f.Button1);
    EXPECT_EQ(f.FindNextControl(f.Button1, false), f.Button3);
}

TEST_F(FormFixture, MaximisedAndRestoredDocking) {
    Build();
    TForm9& f = *Form9;
    f.SetClientSize(1280, 977);
    EXPECT_EQ(RectOf(f.Panel1), Bounds(0, 0, 1280, 89));
    EXPECT_EQ(RectOf(f.Panel3), Bounds(0, 865, 1280, 112));
    EXPECT_EQ(RectOf(f.txtTime), Bounds(0, 89, 1280, 776));
    EXPECT_EQ(RectOf(f.Button1), Bounds(991, 0, 289, 112));
    EXPECT_EQ(RectOf(f.Button3), Bounds(289, 0, 289, 112));
    EXPECT_EQ(f.Label1->BoundsRect().Right, 1280);
    EXPECT_EQ(RectOf(f.Image1), Bounds(958, 24, 60, 65));
    f.SetClientSize(1018, 739);
    EXPECT_EQ(RectOf(f.Panel3), Bounds(0, 627, 1018, 112));
    EXPECT_EQ(RectOf(f.Button1), Bounds(729, 0, 289, 112));
    EXPECT_EQ(RectOf(f.txtTime), Bounds(0, 89, 1018, 538));
}

TEST_F(FormFixture, ASmallerDigitScalesEverythingButThePicture) {
    fake::Current().lineHeight = [](int em) { return vcl::ScaleRound(em, 12, 11); }; // T = 12
    Build();
    TForm9& f = *Form9;
    EXPECT_EQ(f.ClientWidth(), 940);
    EXPECT_EQ(f.ClientHeight(), 682);
    EXPECT_EQ(RectOf(f.Panel1), Bounds(0, 0, 940, 82));
    EXPECT_EQ(RectOf(f.Panel3), Bounds(0, 579, 940, 103));
    EXPECT_EQ(RectOf(f.txtTime), Bounds(0, 82, 940, 497));
    EXPECT_EQ(RectOf(f.Button1), (TRect{673, 0, 940, 103}));
    EXPECT_EQ(RectOf(f.Image1), Bounds(884, 22, 60, 65));
    EXPECT_EQ(f.txtTime->Font().Height, -247);
    EXPECT_EQ(f.Panel3->Font().Height, -29); // 24 pt -> 22 pt
}

TEST_F(FormFixture, At120PixelsPerInchTheMeasuredDigitDrivesTheScale) {
    fake::Current().pixelsPerInch = 120;
    // The window's font grows to 14 pixels; its digit 0 measures 16.
    fake::Current().lineHeight = [](int em) { return em == 14 ? 16 : vcl::ScaleRound(em, 16, 14); };
    Build();
    TForm9& f = *Form9;
    EXPECT_EQ(f.Font().Height, -17); // 14 pixels at 120 ppi, then scaled with the rest
    EXPECT_EQ(f.ClientWidth(), 1253);
    EXPECT_EQ(f.ClientHeight(), 910);
    EXPECT_EQ(RectOf(f.Panel1), Bounds(0, 0, 1253, 110));
    EXPECT_EQ(RectOf(f.Panel3), (TRect{0, 772, 1253, 910}));
    EXPECT_EQ(RectOf(f.Button2), (TRect{0, 0, 356, 138}));
    EXPECT_EQ(RectOf(f.Button3), (TRect{356, 0, 711, 138}));
    EXPECT_EQ(RectOf(f.Button1), (TRect{897, 0, 1253, 138}));
    EXPECT_EQ(RectOf(f.Image1), Bounds(1179, 30, 60, 65));
}

namespace {
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
} // namespace

TEST_F(FormFixture, MissingDescriptionFailsWithResourceNotFound) {
    fake::Current().descriptions.clear();
    Application = new TApplication();
    try {
        Application->CreateForm(Form9);
        ADD_FAILURE() << "built without a description";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), L"Resource TForm9 not found");
    }
    EXPECT_EQ(Form9, nullptr);
    EXPECT_TRUE(Application->Components().empty());
}

TEST_F(FormFixture, BrokenDescriptionsNameComponentAndProperty) {
    const std::string good = fake::Current().descriptions[L"TFORM9"];
    const struct {
        std::string from, to;
        const wchar_t* message;
    } cases[] = {
        {"    Layout = tlCenter", "    Layout = tlMiddle",
         L"Error reading txtTime.Layout: Invalid property value: tlMiddle is no text layout"},
        {"    Align = alClient\n    Alignment = taCenter", "    Align = alMiddle\n    Alignment = taCenter",
         L"Error reading txtTime.Align: Invalid property value: alMiddle is no alignment"},
        {"  Position = poMainFormCenter", "  Position = 'centre'",
         L"Error reading Form9.Position: Invalid property value: a name is expected"},
        {"  Font.Style = []\n  OldCreateOrder", "  Font.Style = [fsBold, fsWavy]\n  OldCreateOrder",
         L"Error reading Form9.Font.Style: Invalid property value: fsWavy is no font style"},
        {"  Font.Style = []\n  OldCreateOrder", "  Font.Style = fsBold\n  OldCreateOrder",
         L"Error reading Form9.Font.Style: Invalid property value: a set is expected"},
        {"    Caption = '1:00'", "    Kaption = '1:00'", L"Error reading txtTime.Kaption: Property Kaption does not exist"},
        {"OnClick = Button2Click", "OnClick = Button2Klick",
         L"Error reading Button2.OnClick: Invalid property value: the window has no method Button2Klick"},
        {"object Image1: TImage", "object Image1: TPicture", L"Error reading Image1: class TPicture not found"},
        {"object Label1: TLabel", "object Label1: TButton",
         L"Error reading Label1: the window's field Label1 does not hold a TButton"},
        {"ClientHeight = 739", "ClientHeight = 'tall'",
         L"Error reading Form9.ClientHeight: Invalid property value: an integer is expected"},
        {"object tim1second: TTimer\n    Enabled = False", "object tim1second: TTimer\n    Enabled = 0",
         L"Error reading tim1second.Enabled: Invalid property value: True or False is expected"},
        {"object Button3: TButton", "object Button2: TButton",
         L"Error reading Button2: a component named Button2 already exists"},
        {"object Form9: TForm9", "object Form9: TForm8",
         L"Error reading Form9: the description is of TForm8, not of TForm9"},
        {"object tim1second: TTimer\n    Enabled = False\n    OnTimer = tim1secondTimer\n  end\n", "",
         L"Error reading Form9: component tim1second is missing"},
        // Edges are bounded as sizes are, so that no edge plus size overflows.
        {"    Left = 0\n    Top = 89", "    Left = 2147483647\n    Top = 89",
         L"Error reading txtTime.Left: Invalid property value: out of range"},
        {"      Left = 958\n      Top = 24", "      Left = 958\n      Top = -2147483648",
         L"Error reading Image1.Top: Invalid property value: out of range"},
        {"  Left = 0\n  Top = 0\n  BorderStyle", "  Left = 100001\n  Top = 0\n  BorderStyle",
         L"Error reading Form9.Left: Invalid property value: out of range"},
    };
    for (const auto& c : cases) {
        fake::Current().descriptions[L"TFORM9"] = Replace(good, c.from, c.to);
        auto* app = new TApplication();
        Application = app;
        try {
            Application->CreateForm(Form9);
            ADD_FAILURE() << "accepted: " << c.to;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(Form9, nullptr);
        EXPECT_TRUE(app->Components().empty()) << "a half-built window was left";
        delete app;
    }
    Application = nullptr;
}

// Closing a window hides it and leaves the program running; closing the main
// window ends it. Hiding a docked control gives its place to the others.
TEST_F(FormFixture, CloseHidesASecondWindowAndHidingADockedPanelRedocksTheRest) {
    Build();
    TForm9* second = nullptr;
    Application->CreateForm(second);
    ASSERT_NE(second, nullptr);
    fake::Current().stateChanges.clear();
    second->Close();
    EXPECT_FALSE(second->Visible());
    EXPECT_EQ(fake::Current().stateChanges, std::vector<const TControl*>{second});
    EXPECT_TRUE(fake::Current().quits.empty());
    Form9->Close();
    EXPECT_TRUE(Form9->Visible());
    EXPECT_EQ(fake::Current().quits, std::vector<int>{0});

    Form9->Panel1->SetVisible(false);
    EXPECT_EQ(RectOf(Form9->txtTime), Bounds(0, 0, 1018, 627));
    Form9->Panel1->SetVisible(true);
    EXPECT_EQ(RectOf(Form9->txtTime), Bounds(0, 89, 1018, 538));
}

// The program's start-up as a whole: an error escaping a step is reported in
// the start-up box, the application object goes, and the exit code is 1; a
// start-up that succeeds shows the main window and ends with 0.
TEST_F(FormFixture, RunProgramReportsAFailedStartUpAndEndsWithOne) {
    const auto steps = [] {
        Application->CreateForm(Form9);
        Application->Run();
    };
    EXPECT_EQ(vcl::RunProgram(steps), 0);
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(fake::Current().shownMainWindows.size(), 1u);
    EXPECT_TRUE(fake::Current().errorBoxes.empty());

    fake::Current().descriptions.clear();
    EXPECT_EQ(vcl::RunProgram(steps), 1);
    EXPECT_EQ(Application, nullptr);
    // At the address where the error was raised, in the program's own code.
    ASSERT_EQ(fake::Current().errorBoxes.size(), 1u);
    const auto& [text, caption] = fake::Current().errorBoxes.front();
    const std::wregex shown(L"Exception EResNotFound in module Zembrik\\.exe at [0-9A-F]{" +
                            std::to_wstring(2 * sizeof(void*)) + L"}\\.\nResource TForm9 not found\\.");
    EXPECT_TRUE(std::regex_match(text, shown)) << testing::PrintToString(text);
    EXPECT_EQ(text.find(L" at " + std::wstring(2 * sizeof(void*), L'0') + L"."), std::wstring::npos) << "no address";
    EXPECT_EQ(caption, L"Application Error");
    EXPECT_EQ(fake::Current().shownMainWindows.size(), 1u);
}

// A control deleted while its parent lives leaves the parent's controls, the
// docking, the accessible tree and the focus; its place is painted again and
// given to the docked controls beside it. Its own controls stay, without a
// parent. (Under the sanitizers, a freed control still listed is a fault.)
TEST_F(FormFixture, ADeletedControlLeavesItsParentAndTheWindow) {
    Build();
    TForm9& f = *Form9;
    const TRect credit = RectOf(f.Label1);
    fake::Current().invalidated.clear();
    delete f.Label1;
    f.Label1 = nullptr;
    EXPECT_EQ(f.Panel1->Controls(), std::vector<TControl*>{f.Image1});
    EXPECT_EQ(vcl::AccessibleChildren(*f.Panel1), std::vector<TControl*>{f.Image1});
    EXPECT_EQ(fake::Current().invalidated, std::vector<TRect>{credit});
    f.SetClientSize(1280, 977);
    EXPECT_EQ(RectOf(f.Image1), Bounds(958, 24, 60, 65));

    f.ActiveControl = f.Button2;
    delete f.Button2;
    f.Button2 = nullptr;
    EXPECT_EQ(f.ActiveControl, nullptr);
    EXPECT_EQ(f.TabStops(), (std::vector<TWinControl*>{f.Button1, f.Button3}));

    // The footer goes with a button still focused; its buttons stay, orphaned.
    f.ActiveControl = f.Button3;
    delete f.Panel3;
    f.Panel3 = nullptr;
    EXPECT_EQ(f.ActiveControl, nullptr);
    EXPECT_EQ(f.Button1->Parent(), nullptr);
    EXPECT_EQ(f.Button3->Parent(), nullptr);
    EXPECT_TRUE(f.TabStops().empty());
    EXPECT_EQ(RectOf(f.txtTime), Bounds(0, 89, 1280, 888));
    EXPECT_EQ(vcl::AccessibleChildren(f), (std::vector<TControl*>{f.txtTime, f.Panel1}));
}

// Whoever owns a control, the window it lies in hears once that it goes, and
// the window forgets it as the focused control before the platform hears (so
// that the platform moves the focus elsewhere before the control's system
// window goes). A control owned by another one that goes is deleted by its
// owner, not by the form: the form must hear all the same. (Under the
// sanitizers, a freed control still listed or focused is a fault.)
TEST_F(FormFixture, AControlThatGoesIsForgottenByItsWindowWhoeverOwnsIt) {
    using Going = fake::State::Going;
    Build();
    TForm9& f = *Form9;
    auto& goings = fake::Current().goings;
    const auto onForm = [&](TComponent* owner, TWinControl* parent) {
        auto* button = new TButton(owner);
        button->SetParent(parent);
        button->SetTabStop(true);
        return button;
    };

    // A panel owns a button that lies on the form beside it.
    auto* owner = new TPanel(&f);
    owner->SetParent(&f);
    TButton* button = onForm(owner, &f);
    f.ActiveControl = button;
    goings.clear();
    delete owner;
    EXPECT_EQ(f.ActiveControl, nullptr);
    EXPECT_EQ(std::count(f.Controls().begin(), f.Controls().end(), button), 0);
    EXPECT_EQ(f.TabStops(), (std::vector<TWinControl*>{f.Button1, f.Button2, f.Button3}));
    // The panel does not hold the focus; the button, which its owner deletes
    // next, is forgotten before its own notice.
    EXPECT_EQ(goings, (std::vector<Going>{{owner, &f, button}, {button, &f, nullptr}}));

    // A panel owns the focused button on it: the panel's notice comes with
    // the focus already forgotten, the orphaned button's from no window.
    owner = new TPanel(&f);
    owner->SetParent(&f);
    button = onForm(owner, owner);
    f.ActiveControl = button;
    goings.clear();
    delete owner;
    EXPECT_EQ(f.ActiveControl, nullptr);
    EXPECT_EQ(goings, (std::vector<Going>{{owner, &f, nullptr}, {button, nullptr, nullptr}}));

    // A button made while the program runs leaves the window that has it
    // focused, and the window forgets it.
    button = onForm(&f, f.Panel3);
    f.ActiveControl = button;
    button->SetParent(nullptr);
    EXPECT_EQ(f.ActiveControl, nullptr);
    goings.clear();
    delete button;
    EXPECT_EQ(goings, (std::vector<Going>{{button, nullptr, nullptr}}));

    // A control of the program's own: the focused footer button goes, heard
    // once, with the focus already forgotten.
    f.ActiveControl = f.Button3;
    goings.clear();
    TButton* start = std::exchange(f.Button3, nullptr);
    delete start;
    EXPECT_EQ(f.ActiveControl, nullptr);
    EXPECT_EQ(goings, (std::vector<Going>{{start, &f, nullptr}}));
}

// When the window goes as a whole, the form decides that nothing is shown to
// update: its controls leave no repaint and no docking behind, and each, the
// form last, is heard going exactly once.
TEST_F(FormFixture, AWindowThatGoesTellsEachControlOnceAndRepaintsNothing) {
    Build();
    std::vector<const TControl*> controls;
    for (TComponent* c : Form9->Components()) {
        if (const auto* control = dynamic_cast<const TControl*>(c)) controls.push_back(control);
    }
    ASSERT_EQ(controls.size(), 8u);
    const TCustomForm* form = Form9;
    auto& s = fake::Current();
    s.invalidated.clear();
    s.goings.clear();
    delete Application;
    Application = nullptr;
    EXPECT_TRUE(s.invalidated.empty());
    std::vector<const TControl*> heard;
    for (const auto& g : s.goings) heard.push_back(g.control);
    ASSERT_EQ(heard.size(), controls.size() + 1);
    EXPECT_EQ(heard.back(), form);
    for (const TControl* c : controls) EXPECT_EQ(std::count(heard.begin(), heard.end(), c), 1);
}

// A label is measured as it is drawn: by default "&" marks the next character
// as the accelerator and is not drawn, "&&" draws one ampersand; with
// ShowAccelChar off every character is drawn. The credit label is sized to
// its text (10 per character drawn), against the header's right edge.
TEST_F(FormFixture, ALabelIsSizedByItsCaptionAsDrawn) {
    Build();
    TLabel& label = *Form9->Label1;
    EXPECT_TRUE(label.ShowAccelChar);
    const struct {
        const wchar_t* caption;
        bool showAccelChar;
        int width;
    } cases[] = {{L"&Start", true, 50}, {L"A&&B", true, 30}, {L"&&&x", true, 20}, {L"Start", true, 50},
                 {L"&Start", false, 60}, {L"A&&B", false, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.caption << (c.showAccelChar ? "" : " without accelerators"));
        label.ShowAccelChar = c.showAccelChar;
        label.SetCaption(L"?");
        fake::Current().measures.clear();
        label.SetCaption(c.caption);
        EXPECT_EQ(RectOf(&label), Bounds(1018 - c.width, 0, c.width, 89));
        ASSERT_FALSE(fake::Current().measures.empty());
        for (const auto& [text, accel] : fake::Current().measures) EXPECT_EQ(accel, c.showAccelChar) << text;
    }

    // A description may turn the marks off.
    const std::string good = fake::Current().descriptions[L"TFORM9"];
    fake::Current().descriptions[L"TFORM9"] = Replace(good, "      ParentColor = False\n",
                                                      "      ParentColor = False\n      ShowAccelChar = False\n");
    TForm9* second = nullptr;
    Application->CreateForm(second);
    EXPECT_FALSE(second->Label1->ShowAccelChar);
    EXPECT_TRUE(second->txtTime->ShowAccelChar);
}
