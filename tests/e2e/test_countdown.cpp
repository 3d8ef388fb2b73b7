// The count as a user sees and hears it: which time the display shows, when
// it changes, and the bells. Times are checked with generous windows: a tick
// must never come early, and may come late on a loaded machine.
#include <gtest/gtest.h>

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
};

// A full period as seen from outside: the moment of a click is taken before
// the click is sent, so a period never seems shorter than it is; 50 ms are
// left for the granularity of the system's timers.
constexpr long long kFullPeriod = 950;
// Generous: ticks may be late on a loaded machine, never early.
constexpr auto kLate = 4s;

TEST_F(Countdown, ResetWhenIdleChangesNothingAndStartShows059AFullSecondLater) {
    Press(L"Reset");
    EXPECT_TRUE(display.Holds(L"1:00", 1500ms));

    const auto started = Press(L"Start");
    const auto [text, ms] = display.NextChange(L"1:00", started);
    EXPECT_EQ(text, L"0:59");
    EXPECT_GE(ms, kFullPeriod) << "the display changed before a full period had passed";
    EXPECT_LE(ms, 3000) << "the first tick came very late";
    EXPECT_EQ(BellCount(), bellsAtStart);
}

TEST_F(Countdown, StartWhileCountingKeepsTheShownValueForAFullPeriodThenShows059) {
    Press(L"Start");
    ASSERT_TRUE(display.WaitFor(L"0:58", 2s + kLate)) << display.Read();
    const auto restarted = Press(L"Start");
    const auto [text, ms] = display.NextChange(L"0:58", restarted);
    EXPECT_EQ(text, L"0:59");
    EXPECT_GE(ms, kFullPeriod);
}

TEST_F(Countdown, StartPressedRepeatedlyCountsFromTheLastPress) {
    // Four presses over more than one period: had any press but the last
    // started the period that ticks, the display would change too early.
    Clock::time_point last{};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(display.Read(), L"1:00") << "before press " << i + 1;
        last = Press(L"Start");
        Pause(250ms);
    }
    const auto [text, ms] = display.NextChange(L"1:00", last);
    EXPECT_EQ(text, L"0:59");
    EXPECT_GE(ms, kFullPeriod);
}

TEST_F(Countdown, ResetWhileCountingShowsOneMinuteAtOnceAndStopsTheCount) {
    // When a text was first seen after a moment: the start of the screen read
    // that found it (a read of an enlarged window takes a good part of a
    // second), or -1 if it was not seen in time; `before` gets the start of
    // the read before it, which did not see it.
    const auto firstSeen = [&](const wchar_t* text, Clock::time_point since, long long& before) {
        long long seen = -1;
        before = -1;
        WaitFor(
            [&] {
                const long long readStarted = MillisecondsSince(since);
                if (display.Read() != text) {
                    before = readStarted;
                    return false;
                }
                seen = readStarted;
                return true;
            },
            kLate, 50ms);
        return seen;
    };
    // One try: Start, the first two ticks, then Reset early in a period.
    // Gives how long after Reset 1:00 was seen, and the screen's lag.
    const auto tryReset = [&](long long& lag) -> long long {
        long long before = 0;
        const auto started = Press(L"Start");
        // The ticks show how long the screen takes to show a change (however
        // slowly that is: an enlarged window is resampled first): each is
        // seen some time after its full periods, the longer the lag.
        lag = 0;
        long long tick = 0;
        struct Tick {
            const wchar_t* text;
            const char* name;
            long long periods;
        };
        for (const Tick& t : {Tick{L"0:59", "0:59", 1}, Tick{L"0:58", "0:58", 2}}) {
            tick = firstSeen(t.text, started, before);
            if (tick < 0) return -1;
            std::cout << "[ reset    ] " << t.name << " seen " << tick << " ms after Start (not at " << before << ")"
                      << std::endl;
            lag = std::max(lag, tick - t.periods * kFullPeriod);
        }
        // Reset early in a period: a whole number of periods and kResetPhase
        // after Start, when the count has ticked (its ticks come no sooner)
        // and its next tick is most of a period away. A Reset that waited for
        // that tick would leave the display as it is for that long.
        constexpr long long kResetPhase = 200;
        const long long periods = (tick - kResetPhase + 999) / 1000;
        std::this_thread::sleep_until(started + std::chrono::milliseconds(periods * 1000 + kResetPhase));
        const long long shown = firstSeen(L"1:00", Press(L"Reset"), before);
        std::cout << "[ reset    ] Reset " << periods * 1000 + kResetPhase << " ms after Start, 1:00 seen " << shown
                  << " ms after it (not at " << before << ")" << std::endl;
        return shown;
    };
    // At once: 1:00 is seen within the lag that the ticks showed, give or
    // take a read for either sighting; a Reset that waited for the next tick
    // comes most of a period later. Where the system enlarges the window on a
    // loaded machine, the lag itself varies by more than that from one
    // sighting to the next (up to 650 ms seen): there Reset gets three tries,
    // since a Reset that waits for a tick is late every time.
    constexpr long long kSightings = 400;
    const int tries = layout.Scaled() ? 3 : 1;
    long long shown = -1, lag = 0;
    for (int i = 0; i < tries; ++i) {
        shown = tryReset(lag);
        ASSERT_GE(shown, 0) << display.Read();
        if (shown <= lag + kSightings) break;
        ASSERT_TRUE(display.Holds(L"1:00", 1500ms)) << "a tick came after Reset";
    }
    EXPECT_LE(shown, lag + kSightings) << "1:00 came later after Reset than the screen's lag of " << lag << " ms";
    // Where the screen shows the window as the program draws it, that is
    // within a second. Where the system enlarges the window, it resamples
    // each change in the program's own (emulated) process first, which alone
    // takes most of a second here (0.8 to 1.3 s seen on an idle machine).
    if (!layout.Scaled()) EXPECT_LE(shown, 1000) << "1:00 came late after Reset";
    EXPECT_TRUE(display.Holds(L"1:00", 2500ms)) << "a tick came after Reset";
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
    Press(L"Start");
    ASSERT_TRUE(display.WaitFor(L"0:57", 3s + kLate)) << display.Read();
    const auto restarted = Press(L"Start");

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
    EXPECT_EQ(BellCount(), bellsAtStart + 1) << "expected exactly one bell";

    // Start after a finished count: 0:00 stays for a full period, then 0:59.
    const auto again = Press(L"Start");
    const auto [text, ms] = display.NextChange(L"0:00", again);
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
