// Measures the program against the bare window from outside, under the same
// conditions and alternating the two, and prints the figures as a table.
//   bench.exe PROGRAM.exe BARE.exe BARE-WITH-CONTROLS.exe RUNS DAMAGE-LOG
//             BARE-WITH-TEXT.exe BARE-FIRST-PAINT.exe BARE-WITH-CHILDREN.exe [COUNTS]
// DAMAGE-LOG is the file that damage_listener writes, as a Windows path.
// RUNS launches of each program; COUNTS (default 5) counts of the program and
// of the floor made of the same windows, alternating.
//   bench.exe --requests TRACE PROGRAM.exe BARE-WITH-CHILDREN.exe BARE-WITH-TEXT.exe
// counts the Wine server requests of each step instead (ServerRequests.h).
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LinuxProcess.h"
#include "Report.h"
#include "Screen.h"
#include "ServerRequests.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Named callbacks, not lambdas: on 32-bit Windows they must be stdcall.
struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchProcessWindow(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == s->pid && IsWindowVisible(hwnd) && !GetWindow(hwnd, GW_OWNER)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindWindowOf(DWORD pid) {
    WindowSearch s{pid, nullptr};
    EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

RECT ClientOnScreen(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class Process {
public:
    explicit Process(const std::wstring& exe) : exe_(exe) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring cmd = L"\"" + exe + L"\"";
        started_ = Clock::now();
        if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) pi_ = {};
    }
    ~Process() {
        if (!pi_.hProcess) return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    bool Ok() const { return pi_.hProcess != nullptr; }
    unsigned long Pid() const { return pi_.dwProcessId; }
    Clock::time_point Started() const { return started_; }
    HWND WaitForWindow(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (HWND h = FindWindowOf(pi_.dwProcessId)) return h;
            std::this_thread::sleep_for(1ms);
        }
        return nullptr;
    }
    // CPU time and wake-ups so far; wake-ups are known only under Wine (-1 elsewhere).
    LinuxCounts Counts() {
        if (LinuxProcAvailable()) return LinuxCountsOf(LinuxPid());
        return {CpuMs(), -1};
    }
    int LinuxPid() {
        if (!linuxPid_ && LinuxProcAvailable()) linuxPid_ = LinuxPidOf(exe_);
        return linuxPid_;
    }
    double CpuMs() const {
        FILETIME c, e, k, u;
        if (!GetProcessTimes(pi_.hProcess, &c, &e, &k, &u)) return -1;
        const auto v = [](FILETIME f) { return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
        return static_cast<double>(v(k) + v(u)) / 10000.0;
    }
    double PeakWorkingSetKb() const {
        PROCESS_MEMORY_COUNTERS pmc{};
        pmc.cb = sizeof pmc;
        if (!GetProcessMemoryInfo(pi_.hProcess, &pmc, sizeof pmc)) return -1;
        return static_cast<double>(pmc.PeakWorkingSetSize) / 1024.0;
    }
    // Asks the window to close; returns the milliseconds until the process ended.
    double CloseAndTime(HWND window) {
        const auto t0 = Clock::now();
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi_.hProcess, 20000) != WAIT_OBJECT_0) return -1;
        return Ms(Clock::now() - t0);
    }

private:
    std::wstring exe_;
    int linuxPid_ = 0;
    PROCESS_INFORMATION pi_{};
    Clock::time_point started_;
};

// The final frame of a program's window once everything has settled.
Capture ReferenceFrame(const std::wstring& exe) {
    Process p(exe);
    HWND w = p.WaitForWindow(15s);
    if (!w) return {};
    std::this_thread::sleep_for(1500ms);
    Grabber g(ClientOnScreen(w));
    Capture c = g.Grab();
    p.CloseAndTime(w);
    return c;
}

struct LaunchFigures {
    std::vector<double> firstPaint, peakKb, exitMs;
};

// Launch to the first complete frame: the driver sees the final pixels.
void TimeLaunch(const std::wstring& exe, const Capture& reference, LaunchFigures& out) {
    Process p(exe);
    HWND w = p.WaitForWindow(15s);
    if (!w) return;
    Grabber g(ClientOnScreen(w));
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        if (g.Grab() == reference) {
            out.firstPaint.push_back(Ms(Clock::now() - p.Started()));
            break;
        }
        // A short pause between looks, so that looking does not crowd out the
        // program on a small machine.
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(300ms);
    out.peakKb.push_back(p.PeakWorkingSetKb());
    out.exitMs.push_back(p.CloseAndTime(w));
}

struct ButtonSearch {
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK MatchButton(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<ButtonSearch*>(lp);
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    if (wcscmp(text, s->caption) == 0) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

HWND ButtonOf(HWND window, const wchar_t* caption) {
    ButtonSearch s{caption, nullptr};
    EnumChildWindows(window, MatchButton, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

struct CountFigures {
    double cpuMs = -1;
    long long wakeups = -1;
    std::vector<double> lateness; // each period - 1000 ms
    double totalMs = -1;          // start to the 60th change, -1 unless all 60 were seen
};

// Starts a count in a fresh process and follows it to its 60th tick.
template <typename StartCount>
CountFigures TimeCount(const std::wstring& exe, const std::wstring& damageLog, StartCount start) {
    CountFigures out;
    Process pr(exe);
    HWND w = pr.WaitForWindow(15s);
    if (!w) return out;
    std::this_thread::sleep_for(1s);
    const RECT client = ClientOnScreen(w);
    const int cw = client.right - client.left;
    const int ch = client.bottom - client.top;
    // The ones digit of the seconds, right of the display's centre.
    const RECT digit{client.left + cw * 60 / 100, client.top + ch * 30 / 100, client.left + cw * 85 / 100,
                     client.top + ch * 70 / 100};
    const LinuxCounts c0 = pr.Counts();
    const double started = NowMs();
    start(w);
    std::this_thread::sleep_for(30s);
    const LinuxCounts c1 = pr.Counts();
    if (c0.cpuMs >= 0 && c1.cpuMs >= 0) out.cpuMs = c1.cpuMs - c0.cpuMs;
    if (c0.wakeups >= 0 && c1.wakeups >= 0) out.wakeups = c1.wakeups - c0.wakeups;
    std::this_thread::sleep_for(32s);

    const std::vector<double> changes = ChangesIn(damageLog, digit, started);
    double previous = started;
    for (double t : changes) {
        out.lateness.push_back(t - previous - 1000.0);
        previous = t;
    }
    if (changes.size() == 60) out.totalMs = changes.back() - started;
    pr.CloseAndTime(w);
    return out;
}

// Several counts of one program, summarised: each figure as its median over
// the counts, with its range; the ticks of all counts together.
struct CountSeries {
    std::vector<double> cpuMs, wakeups, lateness, totalMs;
    std::size_t counts = 0, ticks = 0;
    void Add(const CountFigures& c) {
        ++counts;
        if (c.cpuMs >= 0) cpuMs.push_back(c.cpuMs);
        if (c.wakeups >= 0) wakeups.push_back(static_cast<double>(c.wakeups));
        lateness.insert(lateness.end(), c.lateness.begin(), c.lateness.end());
        ticks += c.lateness.size();
        if (c.totalMs >= 0) totalMs.push_back(c.totalMs);
    }
};

std::string Ticks(const CountSeries& s) {
    const Stats l = Summarise(s.lateness);
    char text[160];
    std::snprintf(text, sizeof text, "median %.1f ms, max %.1f ms (%zu ticks of %zu counts)", l.median, l.max, s.ticks,
                  s.counts);
    return text;
}

void StartWithButton(HWND w) {
    PostMessageW(ButtonOf(w, L"Start"), BM_CLICK, 0, 0);
}
void StartWithClick(HWND w) {
    PostMessageW(w, WM_LBUTTONUP, 0, 0);
}

// Where the idle program's resident memory exceeds the start-up floor's.
void ResidentBeyond(const std::map<std::string, long>& program, const std::map<std::string, long>& floor) {
    if (program.empty() || floor.empty()) return;
    std::vector<std::pair<long, std::string>> extra;
    long total = 0;
    for (const auto& [name, kb] : program) {
        const auto it = floor.find(name);
        const long more = kb - (it == floor.end() ? 0 : it->second);
        total += more;
        if (more >= 64) extra.emplace_back(more, name);
    }
    for (const auto& [name, kb] : floor) {
        if (!program.count(name)) total -= kb;
    }
    std::sort(extra.rbegin(), extra.rend());
    std::printf("\n## Resident memory of the idle program beyond the start-up floor's, by mapping\n\n");
    std::printf("| mapping | more than the bare window made of the program's windows |\n|---|---|\n");
    for (const auto& [kb, name] : extra) std::printf("| %s | %ld KB |\n", name.c_str(), kb);
    std::printf("| all mappings | %ld KB |\n", total);
}


// One run of a program, step by step, under a wineserver that traces every
// request: its start-up until it has settled, five ticks of a count, and its
// exit after a close request. The driver's marks split the trace.
struct Steps {
    std::map<std::string, long> startup, ticks, exit;
    bool ok = false;
};

template <typename StartCount>
Steps TraceRun(const std::wstring& exe, const std::wstring& trace, const std::string& run, StartCount start) {
    Steps out;
    MarkTrace(run + ":start-up");
    Process p(exe);
    HWND w = p.WaitForWindow(30s);
    if (!w) return out;
    // Settled: first paint done, focus given, nothing left queued.
    std::this_thread::sleep_for(2s);
    MarkTrace(run + ":start");
    start(w);
    // Ticks come at 1, 2, ... s after the start: the marks fall half way
    // between them, and five whole ticks lie between the two.
    std::this_thread::sleep_for(1500ms);
    MarkTrace(run + ":ticks");
    std::this_thread::sleep_for(5000ms);
    MarkTrace(run + ":rest");
    std::this_thread::sleep_for(300ms);
    MarkTrace(run + ":exit");
    const double exited = p.CloseAndTime(w);
    MarkTrace(run + ":end");
    if (exited < 0) return out;
    StepCounts steps = CountRequests(trace, p.Pid(), run + ":");
    out.startup = steps["start-up"];
    out.ticks = steps["ticks"];
    out.exit = steps["exit"];
    out.ok = true;
    return out;
}

std::string Per(long n, int runs) {
    char text[32];
    std::snprintf(text, sizeof text, runs == 1 ? "%.0f" : "%.1f", static_cast<double>(n) / runs);
    return text;
}

// The request types of one step, the program's beside the floor's, those
// that differ most first.
void StepTable(const char* step, const std::map<std::string, long>& program, const std::map<std::string, long>& floor,
               int per) {
    std::vector<std::pair<long, std::string>> order;
    std::map<std::string, int> names;
    for (const auto& [n, c] : program) names[n] = 1;
    for (const auto& [n, c] : floor) names[n] = 1;
    for (const auto& [n, one] : names) {
        const auto a = program.count(n) ? program.at(n) : 0, b = floor.count(n) ? floor.at(n) : 0;
        order.emplace_back(-(a > b ? a - b : b - a), n);
    }
    std::sort(order.begin(), order.end());
    std::printf("\n### %s: the requests by type\n\n| request | program | floor |\n|---|---|---|\n", step);
    int shown = 0;
    long restA = 0, restB = 0;
    for (const auto& [d, n] : order) {
        const auto a = program.count(n) ? program.at(n) : 0, b = floor.count(n) ? floor.at(n) : 0;
        if (shown < 12 && d != 0) {
            std::printf("| %s | %s | %s |\n", n.c_str(), Per(a, per).c_str(), Per(b, per).c_str());
            ++shown;
        } else {
            restA += a;
            restB += b;
        }
    }
    std::printf("| all others | %s | %s |\n", Per(restA, per).c_str(), Per(restB, per).c_str());
    std::printf("| all | %s | %s |\n", Per(Total(program), per).c_str(), Per(Total(floor), per).c_str());
}

int RequestsMode(const std::wstring& trace, const std::wstring& program, const std::wstring& floor,
                 const std::wstring& text, const std::wstring& cells) {
    const Steps p = TraceRun(program, trace, "program", StartWithButton);
    const Steps k = TraceRun(floor, trace, "floor", StartWithButton);
    const Steps t = TraceRun(text, trace, "text", StartWithClick);
    const Steps c = cells.empty() ? Steps{} : TraceRun(cells, trace, "cells", StartWithButton);
    if (!p.ok || !k.ok || !t.ok || (!cells.empty() && !c.ok)) {
        std::fprintf(stderr, "bench: a traced run did not complete\n");
        return 1;
    }
    std::printf("## Wine server requests, step by step\n\n");
    std::printf("| step | program | floor made of the same windows | ratio | bare window drawing the time text |%s\n"
                "|---|---|---|---|---|%s\n",
                cells.empty() ? "" : " count's floor: the same windows painting only the changed cells | ratio |",
                cells.empty() ? "" : "---|---|");
    const auto row = [&](const char* what, const std::map<std::string, long>& a, const std::map<std::string, long>& b,
                         const std::map<std::string, long>& t3, const std::map<std::string, long>& c4, int per) {
        std::printf("| %s | %s | %s | %s | %s |", what, Per(Total(a), per).c_str(), Per(Total(b), per).c_str(),
                    R(Total(a), Total(b)).c_str(), Per(Total(t3), per).c_str());
        if (!cells.empty()) std::printf(" %s | %s |", Per(Total(c4), per).c_str(), R(Total(a), Total(c4)).c_str());
        std::printf("\n");
    };
    row("start-up: launch to a settled window", p.startup, k.startup, t.startup, c.startup, 1);
    row("one tick of a count (mean of 5)", p.ticks, k.ticks, t.ticks, c.ticks, 5);
    row("exit after a close request", p.exit, k.exit, t.exit, c.exit, 1);
    StepTable("Start-up", p.startup, k.startup, 1);
    StepTable("One tick (mean of 5)", p.ticks, k.ticks, 5);
    StepTable("Exit", p.exit, k.exit, 1);
    return 0;
}


// The checks that the test command runs (bench.exe --check): the floors paint
// what the program paints, and a tick reaches the screen as one update.

// Client coordinates of the window's parts, as the window is designed.
constexpr RECT kPicture{958, 24, 1018, 89};
constexpr RECT kDisplay{0, 89, 1018, 627};

// The pixels where two frames differ, outside SKIP and inside ONLY (client
// coordinates); prints the first few.
long DifferingPixels(const Capture& a, const Capture& b, const RECT& only, const RECT& skip, const char* what) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) {
        std::printf("%s: the frames differ in size (%dx%d against %dx%d)\n", what, a.width, a.height, b.width, b.height);
        return -1;
    }
    long n = 0;
    for (int y = only.top; y < std::min<int>(only.bottom, a.height); ++y) {
        for (int x = only.left; x < std::min<int>(only.right, a.width); ++x) {
            if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) continue;
            const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
            if (a.pixels[i] == b.pixels[i]) continue;
            if (n < 5) std::printf("%s: at (%d, %d) the program shows %06x, the floor %06x\n", what, x, y, a.pixels[i], b.pixels[i]);
            ++n;
        }
    }
    return n;
}

// The smallest rectangle that holds every pixel that differs between two
// frames of the same size; empty when none does.
RECT ChangedArea(const Capture& a, const Capture& b) {
    RECT r{a.width, a.height, 0, 0};
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
            if (a.pixels[i] == b.pixels[i]) continue;
            r.left = std::min<LONG>(r.left, x);
            r.top = std::min<LONG>(r.top, y);
            r.right = std::max<LONG>(r.right, x + 1);
            r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    }
    return r.right > r.left ? r : RECT{};
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A count's ticks as the screen receives them: each tick's change of the
// display must arrive as one update that holds all of the change. A paint
// that put the ground on the screen before the text would show as two
// updates of the same tick, the first of them with the digits gone.
bool TicksReachTheScreenWhole(const std::wstring& program, const std::wstring& damageLog) {
    Process p(program);
    HWND w = p.WaitForWindow(30s);
    if (!w) {
        std::printf("flicker: the program showed no window\n");
        return false;
    }
    std::this_thread::sleep_for(1500ms);
    const RECT client = ClientOnScreen(w);
    RECT display = kDisplay;
    OffsetRect(&display, client.left, client.top);
    Grabber g(display);
    // Frames half way between the ticks, which come 1, 2, ... s after Start.
    std::vector<Capture> frames;
    const double started = NowMs();
    StartWithButton(w);
    std::this_thread::sleep_for(1500ms);
    for (int i = 0; i < 4; ++i) {
        frames.push_back(g.Grab());
        std::this_thread::sleep_for(1000ms);
    }
    const double ended = NowMs();
    p.CloseAndTime(w);
    std::this_thread::sleep_for(300ms);

    // Each update of the display, in the order the screen received them.
    struct Update {
        double t;
        RECT r;
    };
    std::vector<Update> updates;
    const std::string text = ReadSmallFile(damageLog);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        double t = 0;
        int x = 0, y = 0, cw = 0, ch = 0;
        if (std::sscanf(text.c_str() + pos, "%lf %d %d %d %d", &t, &x, &y, &cw, &ch) == 5 && t > started + 1500.0 &&
            t < ended) {
            RECT r{x, y, x + cw, y + ch}, in;
            if (IntersectRect(&in, &r, &display)) {
                OffsetRect(&in, -display.left, -display.top);
                updates.push_back({t, in});
            }
        }
        pos = eol + 1;
    }
    bool ok = true;
    // Between two frames lies one tick: its updates are those the screen
    // received between the two grabs.
    std::size_t next = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double from = started + 1500.0 + 1000.0 * static_cast<double>(i - 1);
        const double to = from + 1000.0;
        std::vector<RECT> tick;
        while (next < updates.size() && updates[next].t < to) {
            if (updates[next].t >= from) tick.push_back(updates[next].r);
            ++next;
        }
        const RECT changed = ChangedArea(frames[i - 1], frames[i]);
        if (IsRectEmpty(&changed)) {
            std::printf("flicker: tick %zu changed nothing on the display\n", i + 1);
            ok = false;
        } else if (tick.size() != 1) {
            std::printf("flicker: tick %zu reached the display in %zu updates, not one\n", i + 1, tick.size());
            ok = false;
        } else if (!Contains(tick[0], changed)) {
            std::printf("flicker: tick %zu's update (%ld,%ld)-(%ld,%ld) does not hold all of its change (%ld,%ld)-(%ld,%ld)\n",
                        i + 1, tick[0].left, tick[0].top, tick[0].right, tick[0].bottom, changed.left, changed.top,
                        changed.right, changed.bottom);
            ok = false;
        }
    }
    if (ok) std::printf("flicker: each of %zu ticks reached the display as one update holding its whole change\n",
                        frames.size() - 1);
    return ok;
}

// The display half way between the ticks of a count of n ticks, started
// from the window's Start button; empty when the window did not show.
std::vector<Capture> CountFrames(const std::wstring& exe, int n) {
    std::vector<Capture> frames;
    Process p(exe);
    HWND w = p.WaitForWindow(30s);
    if (!w) return frames;
    std::this_thread::sleep_for(1500ms);
    const RECT client = ClientOnScreen(w);
    RECT display = kDisplay;
    OffsetRect(&display, client.left, client.top);
    Grabber g(display);
    const auto started = std::chrono::steady_clock::now();
    StartWithButton(w);
    for (int i = 0; i < n; ++i) {
        std::this_thread::sleep_until(started + 1500ms + std::chrono::milliseconds(1000 * i));
        frames.push_back(g.Grab());
    }
    p.CloseAndTime(w);
    std::this_thread::sleep_for(300ms);
    return frames;
}

// The count's floor shows, at every tick of a count, the program's pixels:
// the display half way between each two ticks of a whole count (1:00 to
// 0:01), one count of each.
bool TheCountsFloorShowsWhatTheProgramShows(const std::wstring& program, const std::wstring& cells) {
    constexpr int kTicks = 59;
    const std::vector<Capture> a = CountFrames(program, kTicks), b = CountFrames(cells, kTicks);
    if (a.size() != kTicks || b.size() != kTicks) {
        std::printf("ticks: a count was not seen (%zu and %zu frames of %d)\n", a.size(), b.size(), kTicks);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < kTicks; ++i) {
        char what[64];
        std::snprintf(what, sizeof what, "ticks: BareWindowCells after tick %d", i + 1);
        const long n = DifferingPixels(a[i], b[i], RECT{0, 0, a[i].width, a[i].height}, RECT{}, what);
        if (n != 0) {
            std::printf("%s differs from the program in %ld pixels\n", what, n);
            ok = false;
        }
    }
    if (ok) std::printf("ticks: BareWindowCells shows the program's display after each of %d ticks\n", kTicks);
    return ok;
}

// Each floor's settled first paint against the program's, pixel for pixel
// but the picture (which no floor draws). The floor without child windows
// draws no buttons: it is held to the header and the display; the one
// drawing only the time text, to the display.
bool FloorsPaintWhatTheProgramPaints(const std::wstring& program, const std::wstring& children,
                                     const std::wstring& firstPaint, const std::wstring& text,
                                     const std::wstring& cells) {
    const Capture p = ReferenceFrame(program);
    const struct {
        const char* name;
        const std::wstring& exe;
        RECT only;
    } floors[] = {{"BareWindowChildren", children, RECT{0, 0, 1018, 739}},
                  {"BareWindowCells", cells, RECT{0, 0, 1018, 739}},
                  {"BareWindowFirstPaint", firstPaint, RECT{0, 0, 1018, 627}},
                  {"BareWindowText", text, kDisplay}};
    bool ok = !p.pixels.empty();
    if (!ok) std::printf("floors: the program's first paint was not seen\n");
    for (const auto& f : floors) {
        const long n = DifferingPixels(p, ReferenceFrame(f.exe), f.only, kPicture, f.name);
        if (n != 0) {
            std::printf("floors: %s differs from the program in %ld pixels\n", f.name, n);
            ok = false;
        } else {
            std::printf("floors: %s paints what the program paints\n", f.name);
        }
    }
    return ok;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // bench.exe --requests TRACE PROGRAM.exe BARE-WITH-CHILDREN.exe BARE-WITH-TEXT.exe [BARE-CELLS.exe]: the step-by-step
    // request counts, under a wineserver that writes its trace to TRACE.
    // A sixth program, the count's floor (BareWindowCells.exe), adds its column.
    if ((argc == 6 || argc == 7) && std::wstring(argv[1]) == L"--requests") {
        return RequestsMode(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : L"");
    }
    // bench.exe --count EXE DAMAGE-LOG: one count of EXE (the program, Zembrik*.exe, and the floor made of
    // the same windows, BareWindowChildren*.exe, started with their Start buttons, the other floors with a click),
    // its CPU and wake-ups over 30 s, for trying a change.
    if (argc == 4 && std::wstring(argv[1]) == L"--count") {
        const std::wstring exe = argv[2];
        const bool button =
            exe.find(L"Zembrik") != std::wstring::npos || exe.find(L"BareWindowChildren") != std::wstring::npos ||
            exe.find(L"BareWindowCells") != std::wstring::npos;
        const CountFigures c = button ? TimeCount(exe, argv[3], StartWithButton) : TimeCount(exe, argv[3], StartWithClick);
        std::printf("%.1f ms CPU, %lld wake-ups\n", c.cpuMs, c.wakeups);
        return 0;
    }
    // bench.exe --check PROGRAM.exe BARE-WITH-CHILDREN.exe BARE-FIRST-PAINT.exe BARE-WITH-TEXT.exe DAMAGE-LOG:
    // the checks of the test command; non-zero when one fails.
    if (argc == 8 && std::wstring(argv[1]) == L"--check") {
        const bool floors = FloorsPaintWhatTheProgramPaints(argv[2], argv[3], argv[4], argv[5], argv[7]);
        const bool ticks = TicksReachTheScreenWhole(argv[2], argv[6]);
        const bool cells = TheCountsFloorShowsWhatTheProgramShows(argv[2], argv[7]);
        return floors && ticks && cells ? 0 : 1;
    }
    if (argc < 10) {
        std::fprintf(stderr, "usage: bench PROGRAM.exe BARE.exe BARE-WITH-CONTROLS.exe RUNS DAMAGE-LOG BARE-WITH-TEXT.exe "
                             "BARE-FIRST-PAINT.exe BARE-WITH-CHILDREN.exe BARE-CELLS.exe [COUNTS]\n");
        return 2;
    }
    const std::wstring program = argv[1];
    const std::wstring bare = argv[2];
    const std::wstring bareControls = argv[3];
    const int runs = _wtoi(argv[4]);
    const std::wstring damageLog = argv[5];
    const std::wstring bareText = argv[6];
    const std::wstring bareFirstPaint = argv[7];
    const std::wstring bareChildren = argv[8];
    const std::wstring bareCells = argv[9];
    const int counts = argc > 10 ? _wtoi(argv[10]) : 5;

    const Capture programFrame = ReferenceFrame(program);
    const Capture bareFrame = ReferenceFrame(bare);
    const Capture bareControlsFrame = ReferenceFrame(bareControls);
    const Capture firstPaintFrame = ReferenceFrame(bareFirstPaint);
    const Capture childrenFrame = ReferenceFrame(bareChildren);
    LaunchFigures p, b, c, f, k;
    for (int i = 0; i < runs; ++i) { // alternating, so drift hits all alike
        TimeLaunch(program, programFrame, p);
        TimeLaunch(bare, bareFrame, b);
        TimeLaunch(bareControls, bareControlsFrame, c);
        TimeLaunch(bareChildren, childrenFrame, k);
        TimeLaunch(bareFirstPaint, firstPaintFrame, f);
    }
    const Stats pp = Summarise(p.firstPaint), bp = Summarise(b.firstPaint), cp = Summarise(c.firstPaint),
                fp = Summarise(f.firstPaint), kp = Summarise(k.firstPaint);
    const Stats pm = Summarise(p.peakKb), bm = Summarise(b.peakKb), cm = Summarise(c.peakKb), fm = Summarise(f.peakKb),
                km = Summarise(k.peakKb);
    const Stats pe = Summarise(p.exitMs), be = Summarise(b.exitMs), ce = Summarise(c.exitMs), ke = Summarise(k.exitMs);

    std::printf("| measure | program | bare window | ratio |\n|---|---|---|---|\n");
    Row("launch to first complete paint, median", Spread(pp, "ms"), Spread(bp, "ms"), R(pp.median, bp.median));
    Row("peak working set, median", F(pm.median, "KB"), F(bm.median, "KB"), R(pm.median, bm.median));
    Row("process exit after a close request, median", F(pe.median, "ms"), F(be.median, "ms"), R(pe.median, be.median));
    // The bare window again, with the manifest's common controls 6 loaded: the
    // part of the program's figures that comes with those controls alone.
    Row("bare window with common controls 6: launch to first complete paint, median", Spread(pp, "ms"),
        Spread(cp, "ms"), R(pp.median, cp.median));
    Row("bare window with common controls 6: peak working set, median", F(pm.median, "KB"), F(cm.median, "KB"),
        R(pm.median, cm.median));
    Row("bare window with common controls 6: process exit after a close request, median", F(pe.median, "ms"),
        F(ce.median, "ms"), R(pe.median, ce.median));
    // The start-up floor, against which start-up and peak memory are held:
    // that window made of the program's windows (two panels, three push
    // buttons) painting what the program's first paint shows but its picture.
    const char* floorName = "start-up floor: bare window made of the program's windows, painting the first paint";
    const std::string launchRow = std::string(floorName) + ": launch to first complete paint, median";
    const std::string peakRow = std::string(floorName) + ": peak working set, median";
    const std::string exitRow = std::string(floorName) + ": process exit after a close request, median";
    Row(launchRow.c_str(), Spread(pp, "ms"), Spread(kp, "ms"), R(pp.median, kp.median));
    Row(peakRow.c_str(), F(pm.median, "KB"), F(km.median, "KB"), R(pm.median, km.median));
    Row(exitRow.c_str(), F(pe.median, "ms"), F(ke.median, "ms"), R(pe.median, ke.median));
    // The first floor: the same paint, all of it on the one window, without
    // the child windows. Between the two floors lies what the five child
    // windows cost any program made of them.
    Row("bare window painting the first paint's texts without child windows: launch to first complete paint, median",
        Spread(pp, "ms"), Spread(fp, "ms"), R(pp.median, fp.median));
    Row("bare window painting the first paint's texts without child windows: peak working set, median",
        F(pm.median, "KB"), F(fm.median, "KB"), R(pm.median, fm.median));
    std::fflush(stdout);

    // CPU and wake-ups over 30 s of an idle window.
    std::map<std::string, long> residentProgram, residentFloor;
    {
        Process pr(program), br(bare), kr(bareChildren);
        HWND pw = pr.WaitForWindow(15s), bw = br.WaitForWindow(15s), kw = kr.WaitForWindow(15s);
        std::this_thread::sleep_for(1s);
        const LinuxCounts p0 = pr.Counts(), b0 = br.Counts();
        std::this_thread::sleep_for(30s);
        const LinuxCounts p1 = pr.Counts(), b1 = br.Counts();
        Row("CPU over 30 s idle", F(p1.cpuMs - p0.cpuMs, "ms"), F(b1.cpuMs - b0.cpuMs, "ms"), "-");
        Row("wake-ups over 30 s idle (all threads)", Count(p0.wakeups, p1.wakeups), Count(b0.wakeups, b1.wakeups), "-");
        // Memory is held against the start-up floor, which has loaded what
        // the program's windows and first paint need of the system too.
        residentProgram = ResidentByMapping(pr.LinuxPid());
        residentFloor = ResidentByMapping(kr.LinuxPid());
        pr.CloseAndTime(pw);
        br.CloseAndTime(bw);
        kr.CloseAndTime(kw);
    }
    std::fflush(stdout);

    // Counts of the program and of the floor made of the same windows, whose
    // count draws the time as the program shows it (the same font, place and
    // colour, the same re-armed one-second timer), alternating, watched
    // through the screen's change events only, so that watching costs them
    // nothing: CPU and wake-ups over each count's first 30 s, and every
    // tick's lateness, each period from the previous change of the display.
    // One count's CPU varies by half from run to run; the medians of several
    // are the figures.
    CountSeries programCounts, cellsCounts, floorCounts, textCounts, bareCounts;
    for (int i = 0; i < counts; ++i) {
        programCounts.Add(TimeCount(program, damageLog, StartWithButton));
        // The floors made of the same windows start their counts with their
        // own Start buttons, as the program does: all pay for the press.
        cellsCounts.Add(TimeCount(bareCells, damageLog, StartWithButton));
        floorCounts.Add(TimeCount(bareChildren, damageLog, StartWithButton));
    }
    const Stats pc = Summarise(programCounts.cpuMs), pw = Summarise(programCounts.wakeups);
    // A count's CPU, wake-ups and tick lateness against a floor's counts.
    const auto countRows = [&](const std::string& floorName, const CountSeries& floor) {
        const Stats fc = Summarise(floor.cpuMs), fw = Summarise(floor.wakeups);
        Row((floorName + ": CPU over 30 s of a count, median").c_str(), Spread(pc, "ms", "counts"),
            Spread(fc, "ms", "counts"), R(pc.median, fc.median));
        Row((floorName + ": wake-ups over 30 s of a count (all threads), median").c_str(), Spread(pw, "", "counts", 0),
            Spread(fw, "", "counts", 0), R(pw.median, fw.median));
        Row((floorName + ": tick lateness (period - 1000 ms, seen from outside)").c_str(), Ticks(programCounts),
            Ticks(floor), "-");
    };
    // The count's floor: the same windows, painting only the character cells
    // that changed, each in one opaque ExtTextOut; and, a row of its own, the
    // same windows repainting the whole display at each tick.
    countRows("count's floor: the same windows painting only the changed cells", cellsCounts);
    countRows("whole-display floor: the same windows repainting the whole display", floorCounts);
    const Stats pt = Summarise(programCounts.totalMs), kt = Summarise(floorCounts.totalMs);
    Row("full count, Start to 0:00 (60000 ms nominal), median, against the whole-display floor",
        Spread(pt, "ms", "counts"), Spread(kt, "ms", "counts"), R(pt.median, kt.median));
    std::fflush(stdout);
    // Once each: the bare window drawing the time text on a window without
    // child windows, and its bare count, which draws no text: the least any
    // such count costs on the system. Rows of their own, no floors.
    textCounts.Add(TimeCount(bareText, damageLog, StartWithClick));
    bareCounts.Add(TimeCount(bare, damageLog, StartWithClick));
    const Stats tc = Summarise(textCounts.cpuMs), tw = Summarise(textCounts.wakeups);
    const Stats bc = Summarise(bareCounts.cpuMs), bw = Summarise(bareCounts.wakeups);
    Row("bare window drawing the time text without child windows (one count): CPU over 30 s", F(pc.median, "ms"),
        F(tc.median, "ms"), R(pc.median, tc.median));
    Row("bare window drawing the time text without child windows (one count): wake-ups over 30 s",
        Count(0, static_cast<long long>(pw.median)), Count(0, static_cast<long long>(tw.median)), "-");
    Row("bare window's bare count, drawing no text (one count): CPU over 30 s", F(pc.median, "ms"), F(bc.median, "ms"),
        R(pc.median, bc.median));
    Row("bare window's bare count, drawing no text (one count): wake-ups over 30 s", Count(0, static_cast<long long>(pw.median)),
        Count(0, static_cast<long long>(bw.median)), "-");
    Row("bare window's bare count, drawing no text (one count): tick lateness", Ticks(programCounts), Ticks(bareCounts),
        "-");

    ResidentBeyond(residentProgram, residentFloor);
    return 0;
}
