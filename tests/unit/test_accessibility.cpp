// The window as assistive technology sees it: the tree of its controls with
// their roles, names, places and states, hit-testing, and the announcements
// of the time display's changes.
#include <algorithm>
#include <functional>

#include "FormFixture.h"
#include "vcl/Accessibility.h"

using vcl::AccessibleRole;
using vcl::Bounds;

namespace {

class Accessibility : public FormFixture {
protected:
    void SetUp() override {
        // The base goes first: it resets the fake state and stores the description that the form
        // is built from in Build().
        FormFixture::SetUp();
        Build();
    }
    // Valid only between Build() and TearDown(), which sets Form9 to null.
    TForm9& F() { return *Form9; }

    struct Node {
        const TControl* control;
        int depth;
    };
    // The tree walked depth-first from the form, as a reader walks it.
    std::vector<Node> Walk() {
        std::vector<Node> nodes;
        // The lambda needs a named std::function type to call itself. A parent is stored before
        // its children, so the nodes come out in the order of the expected table.
        const std::function<void(const TControl&, int)> walk = [&](const TControl& c, int depth) {
            nodes.push_back({&c, depth});
            for (const TControl* child : vcl::AccessibleChildren(c)) walk(*child, depth + 1);
        };
        walk(F(), 0);
        return nodes;
    }
    // The 10 repeats the default charWidth of the fake state, so a test that changes that field
    // cannot use this. A caption of 20 characters would be 200 wide and, set against the right
    // edge, start at 1018 - 200 = 818.
    int CreditWidth() { return static_cast<int>(F().Label1->Caption().size()) * 10; }
};

} // namespace

// The rows stand in walk order, and their rectangles are in the form's coordinates even for nested
// controls: the footer's buttons start at 627, not at 0. The heights add up to the client area: 89
// for the header, 538 for the time and 112 for the footer make 739.
TEST_F(Accessibility, TreeHoldsTheVisibleComponentsInCreationOrderNestedByParent) {
    TForm9& f = F();
    const std::wstring credit = f.Label1->Caption();
    const struct {
        const TControl* control;
        int depth;
        AccessibleRole role;
        std::wstring name;
        vcl::TRect rect; // in the form's client area
        bool focusable;
        const wchar_t* action;
    } expected[] = {
        {&f, 0, AccessibleRole::Client, L"Ruvo\u6559\u6750", Bounds(0, 0, 1018, 739), false, L""},
        {f.txtTime, 1, AccessibleRole::StaticText, L"1:00", Bounds(0, 89, 1018, 538), false, L""},
        {f.Panel1, 1, AccessibleRole::Grouping, L" \u4E00\u5206\u9418\u5012\u6578\u8A08\u6642\u5668",
         Bounds(0, 0, 1018, 89), false, L""},
        {f.Label1, 2, AccessibleRole::StaticText, credit, Bounds(1018 - CreditWidth(), 0, CreditWidth(), 89), false,
         L""},
        {f.Image1, 2, AccessibleRole::Graphic, L"", Bounds(958, 24, 60, 65), false, L""},
        {f.Panel3, 1, AccessibleRole::Grouping, L"", Bounds(0, 627, 1018, 112), false, L""},
        {f.Button1, 2, AccessibleRole::PushButton, L"Close", Bounds(729, 627, 289, 112), true, L"Press"},
        {f.Button2, 2, AccessibleRole::PushButton, L"Reset", Bounds(0, 627, 289, 112), true, L"Press"},
        {f.Button3, 2, AccessibleRole::PushButton, L"Start", Bounds(289, 627, 289, 112), true, L"Press"},
    };
    const auto nodes = Walk();
    // This has to stop the test on a mismatch, because the loop indexes the table by node and a
    // longer tree would read past its end.
    ASSERT_EQ(nodes.size(), std::size(expected)) << "the timer is no part of the tree";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.control->Name.empty() ? L"the form" : e.control->Name);
        EXPECT_EQ(nodes[i].control, e.control);
        EXPECT_EQ(nodes[i].depth, e.depth);
        EXPECT_EQ(vcl::RoleOf(*e.control), e.role);
        EXPECT_EQ(vcl::AccessibleName(*e.control), e.name);
        EXPECT_EQ(vcl::RectInForm(*e.control), e.rect);
        const auto state = vcl::StateOf(*e.control);
        EXPECT_EQ(state.focusable, e.focusable);
        EXPECT_EQ(state.readOnly, e.role == AccessibleRole::StaticText || e.role == AccessibleRole::Graphic);
        EXPECT_FALSE(state.unavailable);
        EXPECT_EQ(vcl::DefaultActionOf(*e.control), e.action);
        // Each child is found again by the id that events name it by.
        if (e.depth > 0) {
            // The form is left out because the lookup goes through the parent, which the root of
            // this tree does not offer.
            EXPECT_EQ(vcl::AccessibleChild(*e.control->Parent(), vcl::AccessibleChildId(*e.control)), e.control);
        }
    }
    // The form has three children here and ids count from 1, so 0 and 4 are the first values
    // outside the range at either end.
    EXPECT_EQ(vcl::AccessibleChildId(*f.txtTime), 1);
    EXPECT_EQ(vcl::AccessibleChild(f, 0), nullptr);
    EXPECT_EQ(vcl::AccessibleChild(f, 4), nullptr);
}

TEST_F(Accessibility, PlacesFollowTheLayoutAndHiddenOrDisabledControlsShowIt) {
    TForm9& f = F();
    f.SetClientSize(1280, 977); // maximised
    // The footer keeps its height and the button its width: 1280 - 289 = 991 and 977 - 112 = 865.
    // The time display takes the height left over, 977 - 89 - 112 = 776.
    EXPECT_EQ(vcl::RectInForm(*f.Button1), Bounds(991, 865, 289, 112));
    EXPECT_EQ(vcl::RectInForm(*f.txtTime), Bounds(0, 89, 1280, 776));
    EXPECT_EQ(vcl::RectInForm(f), Bounds(0, 0, 1280, 977));

    f.Image1->SetVisible(false);
    // A hidden control drops out of its parent's children, whereas a disabled one, as below, still
    // has a state to report and only loses its focusability.
    const auto header = vcl::AccessibleChildren(*f.Panel1);
    EXPECT_EQ(header, std::vector<TControl*>{f.Label1});
    f.Button2->SetEnabled(false);
    EXPECT_TRUE(vcl::StateOf(*f.Button2).unavailable);
    EXPECT_FALSE(vcl::StateOf(*f.Button2).focusable);
}

// Each case switches one control off, checks all nine and switches it on again. Hiding must not
// show as unavailable, nor disabling as invisible: with Panel1 hidden, Panel1, Label1 and Image1
// are invisible and no control is unavailable.
TEST_F(Accessibility, ControlsInAHiddenOrDisabledParentAreHiddenOrUnavailableToo) {
    TForm9& f = F();
    const std::vector<TControl*> all = {&f,         f.txtTime,  f.Panel1,   f.Label1,  f.Image1,
                                        f.Panel3,   f.Button1,  f.Button2,  f.Button3};
    const std::vector<TControl*> footer = {f.Panel3, f.Button1, f.Button2, f.Button3};
    const struct {
        TControl* control;
        bool hide; // else disable
        std::vector<TControl*> affected;
    } cases[] = {
        {f.Image1, true, {f.Image1}},
        {f.Panel1, true, {f.Panel1, f.Label1, f.Image1}},
        {f.Panel3, true, footer},
        {f.Panel3, false, footer},
        {f.Button2, false, {f.Button2}},
        {&f, true, all}, // closed
        {&f, false, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.hide ? "hidden: " : "disabled: ")
                                        << (c.control == &f ? L"the form" : c.control->Name));
        // The same call undoes the change at the end of the case. Without that, a control left
        // hidden or disabled would add to the states expected in the next one.
        const auto set = [&](bool on) { c.hide ? c.control->SetVisible(on) : c.control->SetEnabled(on); };
        set(false);
        for (const TControl* control : all) {
            SCOPED_TRACE(control == &f ? L"the form" : control->Name);
            const bool affected = std::find(c.affected.begin(), c.affected.end(), control) != c.affected.end();
            const auto state = vcl::StateOf(*control);
            EXPECT_EQ(state.invisible, c.hide && affected);
            EXPECT_EQ(state.unavailable, !c.hide && affected);
            // Picks out the three footer buttons, the controls that can take the focus. They lose
            // it whether they or a parent are hidden or disabled.
            if (control->IsWindowed() && control->Parent() == f.Panel3) {
                EXPECT_EQ(state.focusable, !affected);
            }
        }
        set(true);
    }
}

// Points are in the form's coordinates whichever parent is asked, and only direct children are
// found: (10, 10) gives Panel1 from the form but nothing from Panel1 itself. Left and top edges
// belong to a control, right and bottom edges do not, so (1017, 88) is the last point of the
// header.
TEST_F(Accessibility, HitTestFindsTheTopmostChildAtAPoint) {
    TForm9& f = F();
    const int creditLeft = 1018 - CreditWidth();
    const struct {
        const TControl* parent;
        int x, y;
        const TControl* found;
    } cases[] = {
        {&f, 500, 300, f.txtTime},
        {&f, 0, 89, f.txtTime},
        {&f, 10, 10, f.Panel1},
        {&f, 1017, 88, f.Panel1},
        {&f, 650, 700, f.Panel3},
        {&f, 1018, 300, nullptr}, // the right edge is outside
        {&f, -1, 300, nullptr},
        {f.Panel1, 10, 10, nullptr}, // the header's caption: the panel itself
        {f.Panel1, creditLeft, 5, f.Label1},
        {f.Panel1, 1000, 5, f.Label1},
        {f.Panel1, 958, 24, f.Image1}, // the picture lies over the credit label
        {f.Panel1, 1017, 88, f.Image1},
        {f.Panel3, 0, 627, f.Button2},
        {f.Panel3, 289, 700, f.Button3},
        {f.Panel3, 650, 700, nullptr}, // the footer between Start and Close
        {f.Panel3, 1017, 738, f.Button1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parent->Name << " at " << c.x << ", " << c.y);
        EXPECT_EQ(vcl::AccessibleChildAt(*c.parent, c.x, c.y), c.found);
    }
    f.Image1->SetVisible(false);
    // The same point gave the picture above. Once hidden, it no longer covers the label beneath
    // it.
    EXPECT_EQ(vcl::AccessibleChildAt(*f.Panel1, 1017, 88), f.Label1);
}

// A doubled mark stands for one "&" and a single one is dropped. In "&&&x" the first two give "&"
// and the third marks the x, which leaves "&x".
TEST_F(Accessibility, NamesAreCaptionsAsShownWithoutAcceleratorMarks) {
    const struct {
        const wchar_t* caption;
        const wchar_t* name;
    } cases[] = {{L"Start", L"Start"}, {L"&Start", L"Start"}, {L"St&art", L"Start"},
                 {L"R&&D", L"R&D"},    {L"&&&x", L"&x"},      {L"", L""}};
    for (const auto& c : cases) EXPECT_EQ(vcl::WithoutAcceleratorMarks(c.caption), c.name) << c.caption;
    F().Button3->SetCaption(L"&Go");
    EXPECT_EQ(vcl::AccessibleName(*F().Button3), L"Go");
}

TEST_F(Accessibility, EachChangeOfTheTimeIsAnnouncedOnceWithTheNewText) {
    TForm9& f = F();
    EXPECT_TRUE(fake::Current().nameChanges.empty()) << "building the window announces nothing";
    f.Button2->Click(); // Reset while showing 1:00: no change, nothing to announce
    EXPECT_TRUE(fake::Current().nameChanges.empty());

    f.Button3->Click();
    // Ticks are delivered by hand, so no time passes. Start itself announces nothing, as the
    // display stays at 1:00 until the first tick; three ticks and the Reset then make four
    // changes.
    for (int i = 0; i < 3; ++i) f.tim1second->Tick();
    f.Button2->Click();
    const std::vector<std::pair<const TControl*, std::wstring>> expected = {
        {f.txtTime, L"0:59"}, {f.txtTime, L"0:58"}, {f.txtTime, L"0:57"}, {f.txtTime, L"1:00"}};
    // Comparing the whole list also catches repeated, extra or misordered notices. The fake reads
    // the name as each notice arrives, so one sent before the caption changed would carry the old
    // text.
    EXPECT_EQ(fake::Current().nameChanges, expected);
}
