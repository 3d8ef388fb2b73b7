// The countdown's behaviour over a stand-in timer that ticks on demand.
#include <algorithm>
#include <new>

#include "FormFixture.h"

namespace {

class Countdown : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        Build();
    }
    TForm9& F() { return *Form9; }
    bool TimerRunning() {
        const auto& r = fake::Current().runningTimers;
        return std::find(r.begin(), r.end(), F().tim1second) != r.end();
    }
    // Delivers one tick, as the system does only while the timer runs.
    bool Tick() {
        if (!TimerRunning()) return false;
        F().tim1second->Tick();
        return true;
    }
    std::wstring Shown() { return F().txtTime->Caption(); }
    std::size_t Beeps() { return fake::Current().beeps.size(); }
    void Start() { F().Button3->Click(); }
    void Reset() { F().Button2->Click(); }
    // All that was marked for painting since the record was last cleared, as
    // one rectangle.
    static TRect PaintedArea() {
        const auto& painted = fake::Current().invalidated;
        TRect area = painted.empty() ? TRect{} : painted.front();
        for (const TRect& r : painted) area = vcl::UnionRect(area, r);
        return area;
    }
};

std::wstring Clock(int s) {
    return s < 10 ? L"0:0" + std::to_wstring(s) : L"0:" + std::to_wstring(s);
}

} // namespace

TEST_F(Countdown, RedrawClockFormatsMinutesAndTwoDigitSeconds) {
    const struct {
        int m, s;
        const wchar_t* text;
    } cases[] = {{1, 0, L"1:00"}, {0, 59, L"0:59"}, {0, 10, L"0:10"}, {0, 9, L"0:09"}, {0, 0, L"0:00"}, {0, -1, L"0:0-1"}};
    for (const auto& c : cases) {
        F().RedrawClock(c.m, c.s);
        EXPECT_EQ(Shown(), c.text);
    }
}

TEST_F(Countdown, ResetBeforeStartChangesNothingVisible) {
    const int paintsBefore = fake::Current().invalidations;
    Reset();
    EXPECT_EQ(Shown(), L"1:00");
    EXPECT_EQ(fake::Current().invalidations, paintsBefore); // same text: no repaint
    EXPECT_FALSE(TimerRunning());
    EXPECT_EQ(F().Minutes(), 1);
    EXPECT_EQ(F().Seconds(), 0);
    EXPECT_EQ(Beeps(), 0u);
}

// A tick paints again where the old text was and where the new one goes, in
// the middle of the display, not the whole display. With the stand-in's
// metrics a text of four characters is 40 wide and its line 316 high, centred
// in the display (0, 89, 1018 x 538) as the window draws it.
TEST_F(Countdown, ATickRepaintsTheTextsNotTheWholeDisplay) {
    Start();
    auto& painted = fake::Current().invalidated;
    painted.clear();
    ASSERT_TRUE(Tick());
    ASSERT_EQ(Shown(), L"0:59");
    ASSERT_FALSE(painted.empty());
    const TRect area = PaintedArea();
    const TRect display = F().txtTime->BoundsRect();
    const TRect line = vcl::Bounds((1018 - 40) / 2, 89 + (538 - 316) / 2, 40, 316);
    EXPECT_EQ(vcl::UnionRect(area, line), area) << "the text's line is not painted again";
    EXPECT_EQ(vcl::IntersectRect(area, display), area) << "paints outside the display";
    EXPECT_LT(area.Width() * area.Height(), display.Width() * display.Height() / 2);
}

// Where the new text takes the same place as the old one, only what lies
// between their common start and end is painted again: from 0:59 to 0:58 the
// last digit, not the three characters before it. With digits as wide as the
// display's (150 here), "0:5" ends 450 into the 600-wide text, which starts at
// (1018 - 600) / 2; the margin for ink beyond the glyphs' boxes is a
// sixteenth of the 316-high line and one, 20.
TEST_F(Countdown, ATickWithinTheSamePlaceRepaintsOnlyTheCharactersThatChange) {
    fake::Current().charWidth = 150;
    Start();
    ASSERT_TRUE(Tick());
    auto& painted = fake::Current().invalidated;
    painted.clear();
    ASSERT_TRUE(Tick());
    ASSERT_EQ(Shown(), L"0:58");
    ASSERT_FALSE(painted.empty());
    TRect area = PaintedArea();
    const int left = (1018 - 600) / 2;
    EXPECT_EQ(area.Left, left + 450 - 20);
    EXPECT_EQ(area.Right, left + 600 + 20);
    EXPECT_EQ(area.Top, 89 + (538 - 316) / 2 - 20);
    EXPECT_EQ(area.Bottom, 89 + (538 - 316) / 2 + 316 + 20);
    const TRect firstDigits = vcl::Bounds(left, 89 + (538 - 316) / 2, 300, 316);
    EXPECT_EQ(vcl::IntersectRect(area, firstDigits).Width(), 0) << "0: is painted again";

    // From 0:10 to 0:09 two digits change.
    while (Shown() != L"0:10") ASSERT_TRUE(Tick());
    painted.clear();
    ASSERT_TRUE(Tick());
    area = PaintedArea();
    EXPECT_EQ(area.Left, left + 300 - 20);
    EXPECT_EQ(area.Right, left + 600 + 20);

    // Slanted glyphs lean out of their boxes: a quarter of the line, 80.
    F().txtTime->OwnFont().Italic = true;
    painted.clear();
    ASSERT_TRUE(Tick());
    ASSERT_EQ(Shown(), L"0:08");
    area = PaintedArea();
    EXPECT_EQ(area.Left, left + 450 - 80);
    EXPECT_EQ(area.Right, left + 600 + 80);
}

// A tick asks the system to measure nothing once the characters it shows have
// been measured: the new time's width follows from the old one's and the
// digits that changed.
TEST_F(Countdown, TicksMeasureEachCharacterOnce) {
    fake::Current().charWidth = 150;
    Start();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Tick()); // every digit has been shown: 0:48
    auto& measures = fake::Current().measures;
    const int left = (1018 - 600) / 2;
    // The rest of the count, 0:47 to 0:00.
    while (Shown() != L"0:00") {
        measures.clear();
        fake::Current().invalidated.clear();
        ASSERT_TRUE(Tick());
        SCOPED_TRACE(testing::Message() << "at " << testing::PrintToString(Shown()));
        EXPECT_TRUE(measures.empty()) << "measured " << measures.size() << " texts, the first "
                                      << testing::PrintToString(measures.front().first);
        // The area is where the text lies, as if it had been measured: the
        // last digit, or the last two where the tens change.
        const TRect area = PaintedArea();
        const bool tens = Shown().back() == L'9';
        EXPECT_EQ(area.Left, left + (tens ? 300 : 450) - 20);
        EXPECT_EQ(area.Right, left + 600 + 20);
    }
}

// The characters' widths a tick adds up are the label's font's: once the font
// changes, they are measured again in it, and the tick's area lies where the
// new font puts the changed digit.
TEST_F(Countdown, ANewFontsCharactersAreMeasuredAgain) {
    fake::Current().charWidth = 150;
    Start();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Tick()); // every digit measured at 150: 0:48
    fake::Current().charWidth = 100;
    F().txtTime->OwnFont().Bold = true;
    auto& measures = fake::Current().measures;
    measures.clear();
    fake::Current().invalidated.clear();
    ASSERT_TRUE(Tick());
    ASSERT_EQ(Shown(), L"0:47");
    const int left = (1018 - 400) / 2;
    const TRect area = PaintedArea();
    EXPECT_EQ(area.Left, left + 300 - 20);
    EXPECT_EQ(area.Right, left + 400 + 20);
    const auto run = F().txtTime->PlainCaptionRun(area);
    ASSERT_TRUE(run.has_value());
    // The colon's ink may reach the area too: the run starts with it.
    EXPECT_EQ(run->start, 2u);
    EXPECT_EQ(run->left, left + 200);
    EXPECT_FALSE(measures.empty());
}

// Repainting only the characters that change holds only where each character
// is drawn in its own place from left to right. A text with right-to-left
// characters, combining marks, surrogate pairs, letters that join or shape
// with their neighbours, or an accelerator mark (the characters after it move)
// is painted again where either text lies, whole.
TEST_F(Countdown, ATextNotDrawnCharacterByCharacterIsRepaintedWhole) {
    fake::Current().charWidth = 150;
    TLabel& label = *F().txtTime;
    const struct {
        const wchar_t* before;
        const wchar_t* after;
        bool whole;
    } cases[] = {
        {L"0:59", L"0:58", false},                      // the time: its last digit only
        {L"0:5\u4E00", L"0:5\u4E8C", false},          // ideographs keep their places
        {L"0:\u00E91", L"0:\u00E92", false},          // a precomposed accent
        {L"0:59", L"0:5\u05D0", true},                 // Hebrew runs right to left
        {L"\u05D0:59", L"\u05D0:58", true},           // even with the change elsewhere
        {L"0:5\u0628", L"0:5\u062A", true},           // Arabic letters join
        {L"0:5\uFEDF", L"0:5\uFEE0", true},           // Arabic presentation forms
        {L"0:e\u0301", L"0:e\u0300", true},           // combining accents
        {L"0:5\u0915", L"0:5\u0916", true},           // Devanagari shapes
        {L"0:5\u0E01", L"0:5\u0E02", true},           // Thai
        {L"0:\xD83D\xDE00", L"0:\xD83D\xDE01", true}, // a surrogate pair
        {L"0:5\u200D", L"0:6\u200D", true},           // a joiner
        {L"&0:59", L"&0:58", true},                     // an accelerator mark
    };
    auto& painted = fake::Current().invalidated;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        label.SetCaption(c.before);
        painted.clear();
        label.SetCaption(c.after);
        ASSERT_EQ(RectOf(&label), vcl::Bounds(0, 89, 1018, 538));
        const TRect both = vcl::UnionRect(label.TextArea(c.before), label.TextArea(c.after));
        if (c.whole) {
            EXPECT_EQ(PaintedArea(), both);
        } else {
            EXPECT_LT(PaintedArea().Width(), both.Width());
        }
    }
    // Without accelerator marks "&" is drawn as any other character.
    label.ShowAccelChar = false;
    label.SetCaption(L"&0:59");
    painted.clear();
    label.SetCaption(L"&0:58");
    EXPECT_LT(PaintedArea().Width(), label.TextArea(L"&0:58").Width());
}

// A caption that one plain text call shows as the label draws it (each
// character in its place, no control characters, within the label's width)
// gives the run of its characters that may ink an area, and where the run
// starts; any other gives nothing, and the label is then painted as any
// other control.
TEST_F(Countdown, APlainCaptionGivesTheCharactersThatInkAnArea) {
    fake::Current().charWidth = 150;
    TLabel& label = *F().txtTime;
    const TRect whole = RectOf(&label);
    const int top = 89 + (538 - 316) / 2;
    const struct {
        const wchar_t* caption;
        bool plain;
    } cases[] = {
        {L"0:59", true},
        {L"123456", true},      // 900 pixels of the label's 1018
        {L"1234567", false},    // 1050: wider than the label
        {L"0:5\u05D0", false}, // Hebrew runs right to left
        {L"&0:59", false},      // an accelerator mark moves what follows it
        {L"0:5\t", false},     // control characters: a tab,
        {L"0:5\n", false},     // a line break
        {L"\x7F", true},       // DEL is drawn as a character
        {L"", true},            // nothing to draw but the ground
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.caption)));
        label.SetCaption(c.caption);
        ASSERT_EQ(RectOf(&label), vcl::Bounds(0, 89, 1018, 538));
        const auto run = label.PlainCaptionRun(whole);
        ASSERT_EQ(run.has_value(), c.plain);
        if (!run) continue;
        const std::size_t n = std::wstring(c.caption).size();
        EXPECT_EQ(run->start, 0u);
        EXPECT_EQ(run->count, n);
        EXPECT_EQ(run->left, (1018 - static_cast<int>(n) * 150) / 2);
        EXPECT_EQ(run->top, top);
    }

    // A tick's area: the characters whose advances, widened by the ink
    // margin (20), meet it, from where the first of them starts.
    label.SetCaption(L"0:58");
    const int left = (1018 - 600) / 2;
    const struct {
        int from, to; // of the area, from the line's left
        std::size_t start, count;
    } parts[] = {
        {450 - 20, 600 + 20, 2, 2}, // the last digit's area reaches into the ink of the one before it
        {471, 600, 3, 1},           // past that ink, the last digit alone
        {300 - 20, 600 + 20, 1, 3}, // two digits
        {-100, -21, 0, 0},          // left of every glyph's ink: the ground alone
        {-100, -19, 0, 1},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(testing::Message() << "from " << p.from << " to " << p.to);
        const auto run = label.PlainCaptionRun(TRect{left + p.from, top, left + p.to, top + 316});
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->count, p.count);
        if (p.count == 0) continue;
        EXPECT_EQ(run->start, p.start);
        EXPECT_EQ(run->left, left + static_cast<int>(p.start) * 150);
        EXPECT_EQ(run->top, top);
    }
    label.ShowAccelChar = false;
    label.SetCaption(L"&0:58");
    ASSERT_TRUE(label.PlainCaptionRun(whole).has_value());
    EXPECT_EQ(label.PlainCaptionRun(whole)->count, 5u);
}

TEST_F(Countdown, AFullCountShowsEveryValueOnceAndBeepsOnceAtZero) {
    Start();
    EXPECT_EQ(Shown(), L"1:00"); // unchanged until the first tick
    EXPECT_TRUE(TimerRunning());
    EXPECT_EQ(F().Seconds(), 60);
    for (int s = 59; s >= 0; --s) {
        ASSERT_TRUE(Tick()) << "no tick for " << s;
        EXPECT_EQ(Shown(), Clock(s));
        EXPECT_EQ(Beeps(), s == 0 ? 1u : 0u);
    }
    EXPECT_EQ(fake::Current().beeps, std::vector<unsigned>{0u}); // MB_OK
    EXPECT_FALSE(Tick()) << "a tick after 0:00";
    EXPECT_EQ(Shown(), L"0:00");
    EXPECT_EQ(fake::Current().timerStarts, 60); // Start, then 59 re-arms
}

TEST_F(Countdown, StartWhileCountingBeginsAFullPeriodAndNeverBeepsForTheAbandonedCount) {
    Start();
    for (int i = 0; i < 18; ++i) Tick();
    EXPECT_EQ(Shown(), L"0:42");
    const int starts = fake::Current().timerStarts;
    Start();
    EXPECT_EQ(fake::Current().timerStarts, starts + 1); // a new period, not the old one
    EXPECT_EQ(Shown(), L"0:42");
    Tick();
    EXPECT_EQ(Shown(), L"0:59");
    while (Tick()) {
    }
    EXPECT_EQ(Beeps(), 1u);
}

TEST_F(Countdown, ResetWhileCountingStopsAtOnce) {
    Start();
    Tick();
    Tick();
    Reset();
    EXPECT_EQ(Shown(), L"1:00");
    EXPECT_FALSE(TimerRunning());
    EXPECT_FALSE(Tick());
    EXPECT_EQ(Beeps(), 0u);
}

TEST_F(Countdown, StartAndResetAfterAFinishedCount) {
    Start();
    while (Tick()) {
    }
    Start();
    EXPECT_EQ(Shown(), L"0:00");
    Tick();
    EXPECT_EQ(Shown(), L"0:59");
    while (Tick()) {
    }
    EXPECT_EQ(Beeps(), 2u);
    Reset();
    EXPECT_EQ(Shown(), L"1:00");
}

TEST_F(Countdown, ATickAfterTheTimerWasSwitchedOffDoesNothing) {
    Start();
    F().tim1second->SetEnabled(false);
    F().tim1second->Tick(); // a tick that was already due
    EXPECT_EQ(Shown(), L"1:00");
    EXPECT_EQ(F().Seconds(), 60);
}

TEST_F(Countdown, CloseEndsTheApplicationAndLeavesTheCountAlone) {
    Start();
    Tick();
    F().Button1->Click();
    EXPECT_EQ(fake::Current().quits, std::vector<int>{0});
    EXPECT_EQ(F().Seconds(), 59);
    EXPECT_EQ(Shown(), L"0:59");
}

TEST_F(Countdown, ARefusedTimerOnStartIsReportedAndStartTriesAgain) {
    fake::Current().refuseTimers = true;
    try {
        Start();
        ADD_FAILURE() << "no error";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), L"Not enough timers available");
        // The window procedure hands it to the default handling.
        Application->HandleException(std::current_exception());
    }
    ASSERT_EQ(fake::Current().errorBoxes.size(), 1u);
    EXPECT_EQ(fake::Current().errorBoxes[0].first, L"Not enough timers available.");
    EXPECT_EQ(fake::Current().errorBoxes[0].second, L"Zembrik");
    EXPECT_EQ(F().Seconds(), 60);
    EXPECT_EQ(Shown(), L"1:00");
    EXPECT_FALSE(TimerRunning());
    fake::Current().refuseTimers = false;
    Start();
    EXPECT_TRUE(Tick());
    EXPECT_EQ(Shown(), L"0:59");
}

TEST_F(Countdown, ARefusedTimerInATickStopsTheDisplayWhereItIs) {
    Start();
    Tick();
    fake::Current().refuseTimers = true;
    Tick(); // the tick's guard reports the error
    EXPECT_EQ(Shown(), L"0:58");
    EXPECT_EQ(F().Seconds(), 58);
    EXPECT_FALSE(TimerRunning());
    ASSERT_EQ(fake::Current().errorBoxes.size(), 1u);
    EXPECT_EQ(fake::Current().errorBoxes[0].first, L"Not enough timers available.");
    fake::Current().refuseTimers = false;
    Reset();
    EXPECT_EQ(Shown(), L"1:00");
}

TEST_F(Countdown, SilentErrorsShowNoBox) {
    Application->HandleException(std::make_exception_ptr(EAbort(L"quiet")));
    EXPECT_TRUE(fake::Current().errorBoxes.empty());
    Application->HandleException(std::make_exception_ptr(std::runtime_error("plain")));
    ASSERT_EQ(fake::Current().errorBoxes.size(), 1u);
    EXPECT_EQ(fake::Current().errorBoxes[0].first, L"plain.");
}

// Reporting an error may itself run out of memory: the report then falls back
// to a box with a fixed text, and nothing escapes to the window procedure.
TEST_F(Countdown, AReportThatFailsFallsBackToAFixedBox) {
    const std::exception_ptr errors[] = {std::make_exception_ptr(Exception(L"Broken")),
                                         std::make_exception_ptr(std::bad_alloc())};
    for (const auto& error : errors) {
        fake::Current().errorBoxes.clear();
        fake::Current().failingBoxes = 1;
        EXPECT_NO_THROW(Application->HandleException(error));
        ASSERT_EQ(fake::Current().errorBoxes.size(), 1u);
        EXPECT_EQ(fake::Current().errorBoxes[0].first, L"Out of memory.");
        EXPECT_EQ(fake::Current().errorBoxes[0].second, L"Zembrik");
    }
}
