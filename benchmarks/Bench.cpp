// Measures the program against the bare window from outside, under the same
// conditions and alternating the two, and prints the figures as a table.
//   bench.exe PROGRAM.exe BARE.exe BARE-WITH-CONTROLS.exe RUNS DAMAGE-LOG
//             BARE-WITH-TEXT.exe BARE-FIRST-PAINT.exe
// DAMAGE-LOG is the file that damage_listener writes, as a Windows path.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <map>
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

// ---- Linux's figures for a process under Wine ----
// Wine keeps no CPU times for other processes (GetProcessTimes reports next to
// nothing), but Linux does, and Wine's Z: drive reaches its /proc.

std::string ReadSmallFile(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    CloseHandle(f);
    return text;
}

bool LinuxProcAvailable() {
    return GetFileAttributesW(L"Z:\\proc\\self\\stat") != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> ListDirectory(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (fd.cFileName[0] != L'.') names.emplace_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

// The Linux process whose name is the exe's file name (Wine names its
// processes so), the newest one if there are several.
int LinuxPidOf(const std::wstring& exe) {
    std::wstring name = exe.substr(exe.find_last_of(L"\\/") + 1);
    const std::string wanted = "(" + std::string(name.begin(), name.end()).substr(0, 15) + ")";
    int best = 0;
    unsigned long long bestStart = 0;
    for (const auto& entry : ListDirectory(L"Z:\\proc")) {
        if (entry.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        const std::string stat = ReadSmallFile(L"Z:\\proc\\" + entry + L"\\stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (stat.compare(open, close - open + 1, wanted) != 0) continue;
        // Field 22, the start time, counts from the field after the name.
        unsigned long long start = 0;
        std::size_t pos = close + 2;
        for (int field = 3; field < 22 && pos != std::string::npos; ++field) pos = stat.find(' ', pos) + 1;
        if (pos != std::string::npos) start = std::strtoull(stat.c_str() + pos, nullptr, 10);
        if (!best || start >= bestStart) {
            best = _wtoi(entry.c_str());
            bestStart = start;
        }
    }
    return best;
}

struct LinuxCounts {
    double cpuMs = -1;   // time on a CPU, all threads
    long long wakeups = -1; // voluntary context switches, all threads
};

LinuxCounts LinuxCountsOf(int pid) {
    LinuxCounts c;
    if (!pid) return c;
    const std::wstring tasks = L"Z:\\proc\\" + std::to_wstring(pid) + L"\\task";
    double ns = 0;
    long long switches = 0;
    bool any = false;
    for (const auto& tid : ListDirectory(tasks)) {
        const std::string sched = ReadSmallFile(tasks + L"\\" + tid + L"\\schedstat");
        if (sched.empty()) continue;
        ns += std::strtod(sched.c_str(), nullptr);
        const std::string status = ReadSmallFile(tasks + L"\\" + tid + L"\\status");
        const auto at = status.find("voluntary_ctxt_switches:");
        if (at != std::string::npos && (at == 0 || status[at - 1] == '\n')) {
            switches += std::strtoll(status.c_str() + at + 24, nullptr, 10);
        }
        any = true;
    }
    if (any) {
        c.cpuMs = ns / 1e6;
        c.wakeups = switches;
    }
    return c;
}

// Resident kilobytes per mapped file (anonymous memory as "[anon]"), from
// /proc/PID/smaps.
std::map<std::string, long> ResidentByMapping(int pid) {
    std::map<std::string, long> kb;
    if (!pid) return kb;
    const std::string text = ReadSmallFile(L"Z:\\proc\\" + std::to_wstring(pid) + L"\\smaps");
    std::string name = "[anon]";
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.rfind("Rss:", 0) == 0) {
            kb[name] += std::strtol(line.c_str() + 4, nullptr, 10);
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
                   line.find(':') > line.find(' ')) {
            // "start-end perms offset dev inode [path]": the path is the sixth field.
            int field = 0;
            std::size_t i = 0;
            while (i < line.size() && field < 5) {
                while (i < line.size() && line[i] != ' ') ++i;
                while (i < line.size() && line[i] == ' ') ++i;
                ++field;
            }
            name = i < line.size() ? line.substr(i) : "[anon]";
            const auto slash = name.find_last_of('/');
            if (slash != std::string::npos) name = name.substr(slash + 1);
        }
    }
    return kb;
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

// Milliseconds on the performance counter, which under Wine reads Linux's
// CLOCK_MONOTONIC_RAW, the damage listener's clock.
double NowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// The moments at which the pixels in a screen rectangle changed after a given
// moment, from the damage listener's log ("ms x y w h" per line). Rectangles
// drawn less than 200 ms apart belong to one change.
std::vector<double> ChangesIn(const std::wstring& log, const RECT& area, double after) {
    std::vector<double> changes;
    const std::string text = ReadSmallFile(log);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        double t = 0;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(text.c_str() + pos, "%lf %d %d %d %d", &t, &x, &y, &w, &h) == 5 && t > after &&
            x < area.right && x + w > area.left && y < area.bottom && y + h > area.top) {
            if (changes.empty() || t - changes.back() > 200.0) changes.push_back(t);
        }
        pos = eol + 1;
    }
    return changes;
}

std::string Count(long long before, long long after) {
    return before < 0 || after < 0 ? std::string("-") : std::to_string(after - before);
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

struct CountFigures {
    double cpuMs = -1;
    long long wakeups = -1;
    Stats lateness;
    std::size_t ticks = 0;
    double totalMs = -1; // start to the 60th change, -1 unless all 60 were seen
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
    std::vector<double> lateness;
    double previous = started;
    for (double t : changes) {
        lateness.push_back(t - previous - 1000.0);
        previous = t;
    }
    out.lateness = Summarise(lateness);
    out.ticks = changes.size();
    if (changes.size() == 60) out.totalMs = changes.back() - started;
    pr.CloseAndTime(w);
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: bench PROGRAM.exe BARE.exe BARE-WITH-CONTROLS.exe RUNS DAMAGE-LOG BARE-WITH-TEXT.exe "
                             "BARE-FIRST-PAINT.exe\n");
        return 2;
    }
    const std::wstring program = argv[1];
    const std::wstring bare = argv[2];
    const std::wstring bareControls = argv[3];
    const int runs = _wtoi(argv[4]);
    const std::wstring damageLog = argv[5];
    const std::wstring bareText = argv[6];
    const std::wstring bareFirstPaint = argv[7];

    const Capture programFrame = ReferenceFrame(program);
    const Capture bareFrame = ReferenceFrame(bare);
    const Capture bareControlsFrame = ReferenceFrame(bareControls);
    const Capture firstPaintFrame = ReferenceFrame(bareFirstPaint);
    LaunchFigures p, b, c, f;
    for (int i = 0; i < runs; ++i) { // alternating, so drift hits all alike
        TimeLaunch(program, programFrame, p);
        TimeLaunch(bare, bareFrame, b);
        TimeLaunch(bareControls, bareControlsFrame, c);
        TimeLaunch(bareFirstPaint, firstPaintFrame, f);
    }
    const Stats pp = Summarise(p.firstPaint), bp = Summarise(b.firstPaint), cp = Summarise(c.firstPaint),
                fp = Summarise(f.firstPaint);
    const Stats pm = Summarise(p.peakKb), bm = Summarise(b.peakKb), cm = Summarise(c.peakKb), fm = Summarise(f.peakKb);
    const Stats pe = Summarise(p.exitMs), be = Summarise(b.exitMs), ce = Summarise(c.exitMs);

    const auto spread = [](const Stats& s, std::size_t n) {
        char text[96];
        std::snprintf(text, sizeof text, "%.1f ms (%.1f to %.1f, %zu runs)", s.median, s.min, s.max, n);
        return std::string(text);
    };
    std::printf("| measure | program | bare window | ratio |\n|---|---|---|---|\n");
    Row("launch to first complete paint, median", spread(pp, p.firstPaint.size()), spread(bp, b.firstPaint.size()),
        R(pp.median, bp.median));
    Row("peak working set, median", F(pm.median, "KB"), F(bm.median, "KB"), R(pm.median, bm.median));
    Row("process exit after a close request, median", F(pe.median, "ms"), F(be.median, "ms"), R(pe.median, be.median));
    // The bare window again, with the manifest's common controls 6 loaded: the
    // part of the program's figures that comes with those controls alone.
    Row("bare window with common controls 6: launch to first complete paint, median", spread(pp, p.firstPaint.size()),
        spread(cp, c.firstPaint.size()), R(pp.median, cp.median));
    Row("bare window with common controls 6: peak working set, median", F(pm.median, "KB"), F(cm.median, "KB"),
        R(pm.median, cm.median));
    Row("bare window with common controls 6: process exit after a close request, median", F(pe.median, "ms"),
        F(ce.median, "ms"), R(pe.median, ce.median));
    // The start-up floor: that window painting what the program's first paint
    // shows but its controls (header caption through the font fallback, credit
    // line, time). Start-up and peak memory are held against this one.
    Row("bare window painting the first paint's texts (start-up floor): launch to first complete paint, median",
        spread(pp, p.firstPaint.size()), spread(fp, f.firstPaint.size()), R(pp.median, fp.median));
    Row("bare window painting the first paint's texts (start-up floor): peak working set, median", F(pm.median, "KB"),
        F(fm.median, "KB"), R(pm.median, fm.median));
    std::fflush(stdout);

    // CPU and wake-ups over 30 s of an idle window.
    std::map<std::string, long> residentProgram, residentBare;
    {
        Process pr(program), br(bare), fr(bareFirstPaint);
        HWND pw = pr.WaitForWindow(15s), bw = br.WaitForWindow(15s), fw = fr.WaitForWindow(15s);
        std::this_thread::sleep_for(1s);
        const LinuxCounts p0 = pr.Counts(), b0 = br.Counts();
        std::this_thread::sleep_for(30s);
        const LinuxCounts p1 = pr.Counts(), b1 = br.Counts();
        Row("CPU over 30 s idle", F(p1.cpuMs - p0.cpuMs, "ms"), F(b1.cpuMs - b0.cpuMs, "ms"), "-");
        Row("wake-ups over 30 s idle (all threads)", Count(p0.wakeups, p1.wakeups), Count(b0.wakeups, b1.wakeups), "-");
        // Memory is held against the start-up floor, which has loaded what
        // the program's first paint needs of the system too.
        residentProgram = ResidentByMapping(pr.LinuxPid());
        residentBare = ResidentByMapping(fr.LinuxPid());
        pr.CloseAndTime(pw);
        br.CloseAndTime(bw);
        fr.CloseAndTime(fw);
    }
    std::fflush(stdout);

    // A full count of the program, and the bare window's bare count, watched
    // through the screen's change events only, so that watching costs them
    // nothing: CPU and wake-ups over the count's first 30 s, and every tick's
    // lateness, each period from the previous change of the display.
    const CountFigures count = TimeCount(program, damageLog, [](HWND w) {
        PostMessageW(ButtonOf(w, L"Start"), BM_CLICK, 0, 0);
    });
    const CountFigures bareCount = TimeCount(bare, damageLog, [](HWND w) {
        PostMessageW(w, WM_LBUTTONUP, 0, 0);
    });
    Row("CPU over 30 s of a count", F(count.cpuMs, "ms"), F(bareCount.cpuMs, "ms"), R(count.cpuMs, bareCount.cpuMs));
    Row("wake-ups over 30 s of a count (all threads)", Count(0, count.wakeups), Count(0, bareCount.wakeups), "-");
    const auto ticks = [](const CountFigures& c) {
        char text[128];
        std::snprintf(text, sizeof text, "median %.1f ms, max %.1f ms (%zu ticks)", c.lateness.median, c.lateness.max,
                      c.ticks);
        return std::string(text);
    };
    Row("tick lateness (period - 1000 ms, seen from outside)", ticks(count), ticks(bareCount), "-");
    Row("full count, Start to 0:00 (60000 ms nominal)", F(count.totalMs, "ms"), F(bareCount.totalMs, "ms"),
        R(count.totalMs, bareCount.totalMs));
    std::fflush(stdout);
    // The bare count again, drawing the time text as the program shows it:
    // the part of the program's figure that drawing that text costs.
    const CountFigures textCount = TimeCount(bareText, damageLog, [](HWND w) {
        PostMessageW(w, WM_LBUTTONUP, 0, 0);
    });
    Row("bare window drawing the time text: CPU over 30 s of a count", F(count.cpuMs, "ms"), F(textCount.cpuMs, "ms"),
        R(count.cpuMs, textCount.cpuMs));
    Row("bare window drawing the time text: wake-ups over 30 s of a count", Count(0, count.wakeups),
        Count(0, textCount.wakeups), "-");

    // Where the idle program's resident memory exceeds the start-up floor's.
    if (!residentProgram.empty() && !residentBare.empty()) {
        std::vector<std::pair<long, std::string>> extra;
        long total = 0;
        for (const auto& [name, kb] : residentProgram) {
            const auto it = residentBare.find(name);
            const long more = kb - (it == residentBare.end() ? 0 : it->second);
            total += more;
            if (more >= 64) extra.emplace_back(more, name);
        }
        for (const auto& [name, kb] : residentBare) {
            if (!residentProgram.count(name)) total -= kb;
        }
        std::sort(extra.rbegin(), extra.rend());
        std::printf("\n## Resident memory of the idle program beyond the start-up floor's, by mapping\n\n");
        std::printf("| mapping | more than the bare window painting the first paint's texts |\n|---|---|\n");
        for (const auto& [kb, name] : extra) std::printf("| %s | %ld KB |\n", name.c_str(), kb);
        std::printf("| all mappings | %ld KB |\n", total);
    }
    return 0;
}
