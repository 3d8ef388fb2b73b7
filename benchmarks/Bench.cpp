// Measures the program against the bare window from outside, under the same
// conditions and alternating the two, and prints the figures as a table.
//   bench.exe PROGRAM.exe BARE.exe [runs]
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median = 0, min = 0, max = 0;
};
Stats Summarise(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

struct Capture {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    bool operator==(const Capture& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// Copies a screen rectangle through a reusable DIB.
class Grabber {
public:
    explicit Grabber(const RECT& r) : r_(r), w_(r.right - r.left), h_(r.bottom - r.top) {
        screen_ = GetDC(nullptr);
        mem_ = CreateCompatibleDC(screen_);
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w_, -h_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap_ = CreateDIBSection(screen_, &bmi, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(mem_, bitmap_);
    }
    ~Grabber() {
        SelectObject(mem_, old_);
        DeleteObject(bitmap_);
        DeleteDC(mem_);
        ReleaseDC(nullptr, screen_);
    }
    Capture Grab() {
        BitBlt(mem_, 0, 0, w_, h_, screen_, r_.left, r_.top, SRCCOPY);
        GdiFlush();
        Capture c{w_, h_, {}};
        const auto* p = static_cast<const unsigned*>(bits_);
        c.pixels.assign(p, p + static_cast<size_t>(w_) * h_);
        for (auto& px : c.pixels) px &= 0xFFFFFF;
        return c;
    }

private:
    RECT r_;
    int w_, h_;
    HDC screen_, mem_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    void* bits_ = nullptr;
};

HWND FindWindowOf(DWORD pid) {
    struct S {
        DWORD pid;
        HWND found;
    } s{pid, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<S*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && IsWindowVisible(hwnd) && !GetWindow(hwnd, GW_OWNER)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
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
    explicit Process(const std::wstring& exe) {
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
    Clock::time_point Started() const { return started_; }
    HWND WaitForWindow(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (HWND h = FindWindowOf(pi_.dwProcessId)) return h;
            std::this_thread::sleep_for(1ms);
        }
        return nullptr;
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
    }
    std::this_thread::sleep_for(300ms);
    out.peakKb.push_back(p.PeakWorkingSetKb());
    out.exitMs.push_back(p.CloseAndTime(w));
}

HWND ButtonOf(HWND window, const wchar_t* caption) {
    struct S {
        const wchar_t* caption;
        HWND found;
    } s{caption, nullptr};
    EnumChildWindows(
        window,
        [](HWND h, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<S*>(lp);
            wchar_t text[64] = {};
            GetWindowTextW(h, text, 64);
            if (wcscmp(text, s->caption) == 0) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

void Row(const char* what, const std::string& program, const std::string& bare, const std::string& ratio) {
    std::printf("| %s | %s | %s | %s |\n", what, program.c_str(), bare.c_str(), ratio.c_str());
}
std::string F(double v, const char* unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, unit);
    return buf;
}
std::string R(double a, double b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", b > 0 ? a / b : 0.0);
    return buf;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench PROGRAM.exe BARE.exe [runs]\n");
        return 2;
    }
    const std::wstring program = argv[1];
    const std::wstring bare = argv[2];
    const int runs = argc > 3 ? _wtoi(argv[3]) : 20;

    const Capture programFrame = ReferenceFrame(program);
    const Capture bareFrame = ReferenceFrame(bare);
    LaunchFigures p, b;
    for (int i = 0; i < runs; ++i) { // alternating, so drift hits both alike
        TimeLaunch(program, programFrame, p);
        TimeLaunch(bare, bareFrame, b);
    }
    const Stats pp = Summarise(p.firstPaint), bp = Summarise(b.firstPaint);
    const Stats pm = Summarise(p.peakKb), bm = Summarise(b.peakKb);
    const Stats pe = Summarise(p.exitMs), be = Summarise(b.exitMs);

    std::printf("| measure | program | bare window | ratio |\n|---|---|---|---|\n");
    char spread[96];
    std::snprintf(spread, sizeof spread, "%.1f ms (%.1f to %.1f, %zu runs)", pp.median, pp.min, pp.max, p.firstPaint.size());
    char bspread[96];
    std::snprintf(bspread, sizeof bspread, "%.1f ms (%.1f to %.1f, %zu runs)", bp.median, bp.min, bp.max, b.firstPaint.size());
    Row("launch to first complete paint, median", spread, bspread, R(pp.median, bp.median));
    Row("peak working set, median", F(pm.median, "KB"), F(bm.median, "KB"), R(pm.median, bm.median));
    Row("process exit after a close request, median", F(pe.median, "ms"), F(be.median, "ms"), R(pe.median, be.median));
    std::fflush(stdout);

    // CPU over 30 s of an idle window.
    double idleProgram = 0, idleBare = 0;
    {
        Process pr(program), br(bare);
        HWND pw = pr.WaitForWindow(15s), bw = br.WaitForWindow(15s);
        std::this_thread::sleep_for(1s);
        const double p0 = pr.CpuMs(), b0 = br.CpuMs();
        std::this_thread::sleep_for(30s);
        idleProgram = pr.CpuMs() - p0;
        idleBare = br.CpuMs() - b0;
        pr.CloseAndTime(pw);
        br.CloseAndTime(bw);
    }
    Row("CPU over 30 s idle", F(idleProgram, "ms"), F(idleBare, "ms"), "-");
    std::fflush(stdout);

    // CPU over 30 s of a count, with nothing watching the screen (capturing
    // the screen makes Wine wake the program).
    {
        Process counting(program);
        HWND cw = counting.WaitForWindow(15s);
        std::this_thread::sleep_for(1s);
        PostMessageW(ButtonOf(cw, L"Start"), BM_CLICK, 0, 0);
        const double c0 = counting.CpuMs();
        std::this_thread::sleep_for(30s);
        Row("CPU over 30 s of a count", F(counting.CpuMs() - c0, "ms"), "-", "-");
        counting.CloseAndTime(cw);
    }
    std::fflush(stdout);

    // A full count: every tick's lateness seen from outside, each period from
    // the previous change of the display's ones digit.
    Process pr(program);
    HWND w = pr.WaitForWindow(15s);
    std::this_thread::sleep_for(1s);
    const RECT client = ClientOnScreen(w);
    const int cw = client.right - client.left;
    const int ch = client.bottom - client.top;
    // The ones digit of the seconds, right of the display's centre.
    const RECT digit{client.left + cw * 60 / 100, client.top + ch * 30 / 100, client.left + cw * 85 / 100,
                     client.top + ch * 70 / 100};
    Grabber g(digit);
    Capture last = g.Grab();
    std::vector<Clock::time_point> changes;
    PostMessageW(ButtonOf(w, L"Start"), BM_CLICK, 0, 0);
    const auto clicked = Clock::now();
    const auto deadline = clicked + 75s;
    while (changes.size() < 60 && Clock::now() < deadline) {
        Capture now = g.Grab();
        if (!(now == last)) {
            changes.push_back(Clock::now());
            last = std::move(now);
        }
    }
    std::vector<double> lateness;
    Clock::time_point previous = clicked;
    for (const auto& t : changes) {
        lateness.push_back(Ms(t - previous) - 1000.0);
        previous = t;
    }
    const Stats late = Summarise(lateness);
    char ticks[128];
    std::snprintf(ticks, sizeof ticks, "median %.1f ms, max %.1f ms (%zu ticks)", late.median, late.max, changes.size());
    Row("tick lateness (period - 1000 ms, seen from outside)", ticks, "-", "-");
    const double total = changes.empty() ? -1 : Ms(changes.back() - clicked);
    Row("full count, Start to 0:00", F(total, "ms"), "60000 ms nominal", R(total, 60000.0));
    pr.CloseAndTime(w);
    return 0;
}
