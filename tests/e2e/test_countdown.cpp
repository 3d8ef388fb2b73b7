// The count as a user sees and hears it: which time the display shows, when
// it changes, and the bells. Times are checked with generous windows: a tick
// must never come early, and may come late on a loaded machine.
#include <gtest/gtest.h>

#include "Announcements.h"
#include "Bells.h"
#include "Driver.h"
#include "Expected.h"

#include <algorithm>
#include <iostream>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

class Countdown : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(program.Window(), nullptr) << program.Problem();
        ASSERT_GE(bellsAtStart, 0) << "no bell listener: run the suite through scripts/e2e-run.sh";
        ASSERT_EQ(display.Read(), L"1:00");
        ASSERT_EQ(heard.Problem(), "");
    }

    // Clicks a button and returns the moment just before the click.
    Clock::time_point Press(const wchar_t* caption) {
        const auto before = Clock::now();
        ClickCenter(program.Button(caption));
        return before;
    }

    ExpectedLayout layout = ExpectedLayout::ForThisPrefix();
    const int bellsAtStart = BellCount();
    Program program;
    TimeDisplay display{program, layout};
    // The program's own state: when its display's text changed, however late
    // the screen shows it.
    Announcements heard{program};
};

// The next change of the program's state at or after a press, and how long
// after the press it was made; ("", -1) when none came in time.
std::pair<std::wstring, long long> NextState(Announcements& heard, Clock::time_point since,
                                             std::chrono::milliseconds timeout) {
    const auto change = heard.NextAfter(since, timeout);
    if (!change) return {L"", -1};
    return {change->text, Announcements::After(*change, since)};
}

// A full period as seen from outside: the moment of a click is taken before
// the click is sent, so a period never seems shorter than it is; 50 ms are
// left for the granularity of the system's timers.
constexpr long long kFullPeriod = 950;
// Generous: ticks may be late on a loaded machine, never early.
constexpr auto kLate = 4s;
// A first tick later than this after Start is very late. It is timed from
// the program's state: the screen may show it seconds later still where the
// system enlarges the window on a loaded machine.
constexpr long long kVeryLate = 3000;

TEST_F(Countdown, ResetWhenIdleChangesNothingAndStartShows059AFullSecondLater) {
    const auto reset = Press(L"Reset");
    EXPECT_TRUE(display.Holds(L"1:00", 1500ms));
    EXPECT_EQ(NextState(heard, reset, 0ms).first, L"") << "Reset changed the display's text";

    const auto started = Press(L"Start");
    const auto [state, at] = NextState(heard, started, kLate);
    EXPECT_EQ(state, L"0:59");
    EXPECT_GE(at, kFullPeriod) << "the count ticked before a full period had passed";
    EXPECT_LE(at, kVeryLate) << "the first tick came very late";
    const auto [text, ms] = display.NextChange(L"1:00", started, kLate);
    EXPECT_EQ(text, L"0:59");
    EXPECT_GE(ms, kFullPeriod) << "the display changed before a full period had passed";
    EXPECT_EQ(BellCount(), bellsAtStart);
}

TEST_F(Countdown, StartWhileCountingKeepsTheShownValueForAFullPeriodThenShows059) {
    // Start again just after the count's second tick, as the program's state
    // tells it.
    const auto started = Press(L"Start");
    ASSERT_EQ(NextState(heard, started, kLate).first, L"0:59");
    ASSERT_EQ(NextState(heard, started, 1s + kLate).first, L"0:58");
    const auto restarted = Press(L"Start");
    ASSERT_TRUE(display.WaitFor(L"0:58", kLate)) << display.Read();
    const auto [text, ms] = display.NextChange(L"0:58", restarted, kLate);
    EXPECT_EQ(text, L"0:59");
    EXPECT_GE(ms, kFullPeriod);
    const auto [state, at] = NextState(heard, restarted, kLate);
    EXPECT_EQ(state, L"0:59");
    EXPECT_GE(at, kFullPeriod) << "the restarted count ticked before a full period had passed";
    EXPECT_LE(at, kVeryLate) << "the restarted count's first tick came very late";
}

TEST_F(Countdown, StartPressedRepeatedlyCountsFromTheLastPress) {
    // Four presses over more than one period: had any press but the last
    // started the period that ticks, the display would change too early.
    Clock::time_point first{}, last{};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(display.Read(), L"1:00") << "before press " << i + 1;
        last = Press(L"Start");
        if (i == 0) first = last;
        Pause(250ms);
    }
    const auto [text, ms] = display.NextChange(L"1:00", last, kLate);
    EXPECT_EQ(text, L"0:59");
    EXPECT_GE(ms, kFullPeriod);
    // The program's first change since the first press.
    const auto [state, at] = NextState(heard, first, kLate);
    const long long afterLast = at - std::chrono::duration_cast<std::chrono::milliseconds>(last - first).count();
    EXPECT_EQ(state, L"0:59");
    EXPECT_GE(afterLast, kFullPeriod) << "the count ticked before a full period after the last press";
    EXPECT_LE(afterLast, kVeryLate) << "the first tick came very late";
}

TEST_F(Countdown, ResetWhileCountingShowsOneMinuteAtOnceAndStopsTheCount) {
    // Reset early in a period: kResetPhase after the count's second tick, as
    // the program's state tells it (not the screen, which may show a tick
    // seconds late). The press is sent when the second tick is due, a period
    // after the first, and kResetPhase later; the stamps then tell how long
    // after the last tick it was sent. A press sent within kLatestPress of a
    // tick is early in a period: the next tick is then at least
    // kFullPeriod - kLatestPress away, so a Reset that waited for it could not
    // pass the bound kAtOnce, timed from the program's state too, in any try.
    // A press that came later after its tick (a late tick, or a loaded
    // driver) proves nothing either way: the count is then started again and
    // Reset pressed again, three tries in all.
    constexpr auto kResetPhase = 300ms;
    constexpr long long kLatestPress = 400;
    constexpr long long kAtOnce = 500;
    static_assert(kAtOnce < kFullPeriod - kLatestPress, "a Reset that waited for the next tick would pass");
    Clock::time_point reset{};
    std::optional<Announcements::Change> after; // the first change made after the press
    std::wstring before;                         // the text it replaced
    long long phase = -1;
    for (int i = 0; i < 3 && (phase < 0 || phase > kLatestPress); ++i) {
        const auto started = Press(L"Start");
        auto tick = heard.NextAfter(started, kLate);
        ASSERT_TRUE(tick) << "no tick after Start";
        ASSERT_EQ(tick->text, L"0:59");
        std::this_thread::sleep_until(tick->at + 1s + kResetPhase);
        reset = Press(L"Reset");
        // The ticks made before the press, up to the first change after it:
        // the last of them starts the period in which Reset was pressed.
        for (after = heard.Next(kLate); after && after->at < reset; after = heard.Next(kLate)) tick = std::move(after);
        ASSERT_TRUE(after) << "nothing changed after Reset";
        phase = std::chrono::duration_cast<std::chrono::milliseconds>(reset - tick->at).count();
        before = tick->text;
        std::cout << "[ reset    ] try " << i + 1 << ": Reset " << phase << " ms after the tick to "
                  << testing::PrintToString(tick->text) << std::endl;
    }
    ASSERT_LE(phase, kLatestPress) << "Reset could not be pressed early in a period in three tries";
    const std::wstring state = after->text;
    const long long at = Announcements::After(*after, reset);
    std::cout << "[ reset    ] the program showed " << testing::PrintToString(state) << " " << at
              << " ms after Reset" << std::endl;
    EXPECT_EQ(state, L"1:00");
    EXPECT_GE(at, 0);
    EXPECT_LE(at, kAtOnce) << "1:00 came late after Reset: Reset waits for something";

    // The screen shows it, and no tick follows. The screen may show the
    // states before Reset (0:59, 0:58, or 1:00 from before Start) for as long
    // as it lags; it must then settle on 1:00 and hold it for 2.5 s, more
    // than a period, and never show anything else.
    const auto settled = [&]() -> testing::AssertionResult {
        const auto end = reset + kLate;
        auto since = Clock::now();
        bool held = false;
        for (;;) {
            const std::wstring text = display.Read();
            const auto now = Clock::now();
            if (text != L"1:00" && text != L"0:59" && text != before) {
                return testing::AssertionFailure() << "the screen showed " << testing::PrintToString(text)
                                                   << " " << MillisecondsSince(reset) << " ms after Reset";
            }
            if (text == L"1:00" && !held) since = now;
            held = text == L"1:00";
            if (held && now - since >= 2500ms) return testing::AssertionSuccess();
            if (!held && now > end) return testing::AssertionFailure() << "the screen still showed " << testing::PrintToString(text);
            Pause(50ms);
        }
    };
    const auto [text, ms] = display.NextChange(before, reset, kLate);
    // Where the screen shows the window as the program draws it, 1:00 is
    // seen within a second. Where the system enlarges the window, the screen
    // shows each change some time after the program made it (seconds on a
    // loaded machine): there the program's state alone is timed.
    if (!layout.Scaled()) {
        EXPECT_EQ(text, L"1:00");
        EXPECT_LE(ms, 1000) << "1:00 came late after Reset";
    }
    EXPECT_TRUE(settled()) << "a tick came after Reset";
    EXPECT_EQ(NextState(heard, reset, 0ms).first, L"") << "the display's text changed after Reset";
    EXPECT_EQ(BellCount(), bellsAtStart);
}

// The count is restarted at 0:57, so the abandoned count would end about
// three seconds before the one that runs: a bell before 0:00 is shown, or a
// second bell, would come from it. Where the system enlarges the window, the
// screen shows each value some time after the program drew it (more than a
// second on a loaded machine), while the bell goes to the display at once:
// there no bell may have rung by the time 0:02 is shown rather than 0:01,
// which still leaves the abandoned count's bell a second to be heard.
TEST_F(Countdown, AFullCountShowsEveryValueOnceInOrderWithOneBellAtTheEnd) {
    // Restarted just after the tick to 0:57, as the program's state tells
    // it; the screen shows 0:57 until the restarted count's first tick.
    const auto started = Press(L"Start");
    for (const wchar_t* step : {L"0:59", L"0:58", L"0:57"}) ASSERT_EQ(NextState(heard, started, 1s + kLate).first, step);
    const auto restarted = Press(L"Start");
    ASSERT_TRUE(display.WaitFor(L"0:57", kLate)) << display.Read();

    std::vector<std::wstring> seen{L"0:57"};
    std::vector<long long> at{0};
    const std::wstring quietUntil = layout.Scaled() ? L"0:02" : L"0:01";
    int bellsWhenQuiet = -1;
    while (seen.back() != L"0:00" && MillisecondsSince(restarted) < 90'000) {
        const auto [text, ms] = display.NextChange(seen.back(), restarted, kLate);
        if (text == seen.back()) break; // no change within the time-out
        if (text == quietUntil) bellsWhenQuiet = BellCount();
        seen.push_back(text);
        at.push_back(ms);
    }
    std::vector<std::wstring> expected{L"0:57"};
    for (int s = 59; s >= 0; --s) expected.push_back(s < 10 ? L"0:0" + std::to_wstring(s) : L"0:" + std::to_wstring(s));
    ASSERT_EQ(seen, expected);

    // The program's own steps since the restart: every value once, in order,
    // each a full period after the one before it (a period starts when the
    // tick before it ends), wherever and however late the screen shows them.
    std::vector<std::wstring> steps;
    std::vector<long long> stepAt;
    for (auto change = heard.NextAfter(restarted, kLate); change; change = heard.Next(steps.size() < 60 ? kLate : 0ms)) {
        steps.push_back(change->text);
        stepAt.push_back(Announcements::After(*change, restarted));
    }
    ASSERT_EQ(steps, std::vector<std::wstring>(expected.begin() + 1, expected.end()));
    EXPECT_GE(stepAt[0], kFullPeriod) << "the restarted count's first tick came early";
    EXPECT_LE(stepAt[0], kVeryLate) << "the restarted count's first tick came very late";
    for (size_t i = 1; i < stepAt.size(); ++i) {
        EXPECT_GE(stepAt[i] - stepAt[i - 1], kFullPeriod) << "the step to " << testing::PrintToString(steps[i]) << " came early";
    }

    EXPECT_GE(at[1], kFullPeriod) << "the restarted count's first tick came early";
    for (size_t i = 2; i < at.size(); ++i) {
        // Each period starts when the tick before it ends, so no value can be
        // seen before its full seconds since the restart have passed, however
        // late the screen shows it (50 ms for the timers' granularity).
        const auto due = static_cast<long long>(i - 1) * 1000 + kFullPeriod;
        EXPECT_GE(at[i], due) << "the step to " << testing::PrintToString(seen[i]) << " came before its time";
        // Where the system enlarges the window, it resamples each change in
        // the program's own process before the screen shows it, which under
        // the emulator delays some sightings by hundreds of milliseconds: the
        // spacing of sightings then measures that, not the timer.
        if (layout.Scaled()) continue;
        // Polling shifts each sighting by up to a poll; the period itself is a full second.
        EXPECT_GE(at[i] - at[i - 1], 700) << "the step to " << testing::PrintToString(seen[i]) << " came early";
    }
    EXPECT_EQ(bellsWhenQuiet, bellsAtStart) << "a bell rang by the time the display showed " << testing::PrintToString(quietUntil);
    EXPECT_TRUE(WaitFor([&] { return BellCount() > bellsAtStart; }, 3s)) << "no bell at 0:00";
    EXPECT_TRUE(display.Holds(L"0:00", 2500ms)) << "a tick came after 0:00";
    EXPECT_FALSE(heard.Next(0ms)) << "the display's text changed after 0:00";
    EXPECT_EQ(BellCount(), bellsAtStart + 1) << "expected exactly one bell";

    // Start after a finished count: 0:00 stays for a full period, then 0:59.
    const auto again = Press(L"Start");
    const auto [state, stateMs] = NextState(heard, again, kLate);
    EXPECT_EQ(state, L"0:59");
    EXPECT_GE(stateMs, kFullPeriod) << "the count ticked before a full period had passed";
    EXPECT_LE(stateMs, kVeryLate) << "the first tick came very late";
    const auto [text, ms] = display.NextChange(L"0:00", again, kLate);
    EXPECT_EQ(text, L"0:59");
    EXPECT_GE(ms, kFullPeriod);
    // Reset stops it (how soon, the Reset test tells; an enlarged window may
    // take more than a second to show any change on a loaded machine).
    Press(L"Reset");
    EXPECT_TRUE(display.WaitFor(L"1:00", layout.Scaled() ? kLate : 1s)) << display.Read();
    EXPECT_TRUE(display.Holds(L"1:00", 1500ms));
    EXPECT_EQ(BellCount(), bellsAtStart + 1);
}

} // namespace

// A tick of an abandoned period may already wait in the queue when its period
// ends; only the running period's ticks count. The test build posts such
// ticks on request: ticks of the period before the running one.
TEST(StaleTicks, ATickOfAnAbandonedPeriodChangesNothing) {
    Program program(ProbeBuild());
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const TimeDisplay display(program, ExpectedLayout::ForThisPrefix());
    ClickCenter(program.Button(L"Start"));
    ASSERT_TRUE(display.WaitFor(L"0:59", 1s + kLate)) << display.Read();
    // Just after a tick, so that the running period has most of its second to go.
    ASSERT_EQ(display.NextChange(L"0:59", Clock::now(), kLate).first, L"0:58");
    ASSERT_EQ(AskProbe(program, L"Zembrik.StaleTicks", 5), 5) << "the test build posted no stale ticks";

    const auto [next, ms] = display.NextChange(L"0:58", Clock::now(), kLate);
    EXPECT_EQ(next, L"0:57") << "a stale tick counted";
    EXPECT_EQ(display.NextChange(L"0:57", Clock::now(), kLate).first, L"0:56") << "the count stopped";
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}
