#include "Expected.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace e2e {

ExpectedLayout ExpectedLayout::ForThisPrefix() {
    ExpectedLayout layout;
    layout.screenPpi = ScreenPixelsPerInch();
    // Where the runner says the system scales the program's window, the
    // program is told what a program unaware of display scaling is told.
    const char* scaled = std::getenv("ZEMBRIK_E2E_SCREEN_PPI");
    layout.ppi = scaled && *scaled ? UnawarePixelsPerInch() : layout.screenPpi;
    layout.t = MeasuredDigitHeight(layout.ppi);
    return layout;
}

int ExpectedLayout::FontHeight(int stored) const {
    if (t == 13) return stored;
    if (stored >= 0) return ScaleRound(stored, t, 13);
    // The size in points at the reported resolution scales, and the height
    // follows from it.
    const int points = ScaleRound(-stored, 72, ppi);
    return -ScaleRound(ScaleRound(points, t, 13), ppi, 72);
}

Font::Font(int height, const wchar_t* face)
    : font_(CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face)) {}

Font::Font(const LOGFONTW& description) : font_(CreateFontIndirectW(&description)) {}

Font::~Font() {
    DeleteObject(font_);
}

SIZE Font::Measure(const std::wstring& text) const {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

Capture Render(int width, int height, unsigned background, const std::function<void(HDC)>& paint) {
    Surface surface(width, height);
    const RECT all{0, 0, width, height};
    SetBkColor(surface.Dc(), RGB(background >> 16 & 0xFF, background >> 8 & 0xFF, background & 0xFF));
    ExtTextOutW(surface.Dc(), 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    paint(surface.Dc());
    return surface.Read();
}

// ---- the time display ----

const std::vector<std::wstring>& TimeDisplay::Texts() {
    return TimeTextList();
}

namespace {

// The pictures drawn by e2e_time_texts.exe beside the program under test, in a
// process of the program's own architecture; false when there is no such tool.
bool TimeTextsFromTool(int width, int height, int fontHeight, TimeTexts& texts) {
    const std::wstring tool = ProgramDirectory() + L"e2e_time_texts.exe";
    if (GetFileAttributesW(tool.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    const ScratchDir dir;
    const std::wstring file = dir / L"texts.bin";
    std::wstring commandLine = L"\"" + tool + L"\" " + std::to_wstring(width) + L" " + std::to_wstring(height) + L" " +
                               std::to_wstring(fontHeight) + L" \"" + file + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi)) {
        ADD_FAILURE() << "cannot start e2e_time_texts.exe: error " << GetLastError();
        return false;
    }
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (code == 3) {
        ADD_FAILURE() << "e2e_time_texts.exe could not write its pictures to the driver's scratch folder (is the disk full?)";
        return false;
    }
    if (code != 0 || !LoadTimeTexts(texts, file)) {
        ADD_FAILURE() << "e2e_time_texts.exe drew no pictures (exit code " << code << ")";
        return false;
    }
    return true;
}

} // namespace

const TimeTexts& TimeDisplay::For(int width, int height) const {
    static std::mutex lock;
    static std::map<std::tuple<int, int, int>, std::unique_ptr<TimeTexts>> cache;
    const int fontHeight = layout_.FontHeight(-267);
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = cache[{width, height, fontHeight}];
    if (slot) return *slot;
    auto texts = std::make_unique<TimeTexts>();
    if (TimeTextsFromTool(width, height, fontHeight, *texts)) {
        slot = std::move(texts);
        return *slot;
    }
    *texts = DrawTimeTexts(width, height, fontHeight);
    const std::wstring tool = ProgramDirectory() + L"e2e_time_texts.exe";
    if (GetFileAttributesW(tool.c_str()) == INVALID_FILE_ATTRIBUTES) {
        slot = std::move(texts);
        return *slot;
    }
    // The tool failed (the failure is reported): this reading makes do with
    // the driver's own pictures, and the next one asks the tool again, so that
    // one failure does not spoil every later reading of the run.
    static std::vector<std::unique_ptr<TimeTexts>> stopgaps;
    stopgaps.push_back(std::move(texts));
    return *stopgaps.back();
}

RECT ProgramClientRect(HWND hwnd) {
    RECT client{};
    const AsItsProgramSees own(hwnd);
    GetClientRect(hwnd, &client);
    return client;
}

TimeDisplay::TimeDisplay(const Program& program, const ExpectedLayout& layout) : program_(program), layout_(layout) {
    // Draw the texts now rather than at the first reading, which may be
    // watching a running count.
    if (program.Window()) {
        const RECT display = Area();
        if (display.right > display.left && display.bottom > display.top) {
            For(display.right - display.left, display.bottom - display.top);
        }
    }
}

RECT TimeDisplay::Area() const {
    const RECT client = ProgramClientRect(program_.Window());
    return layout_.TimeDisplay(client.right, client.bottom);
}

namespace {
// How far apart two colours lie: the sum of their channels' differences.
int Distance(unsigned a, unsigned b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) d += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
    return d;
}
// Blue on white: two channels of 255 apart.
constexpr int kContrast = 2 * 255;
// Of the pixels where the text read has ink, how many may differ on an
// enlarged screen (at 1.25 and 1.5 times, the correct text differs in none
// or a few; any other text in thousands).
constexpr double kScaledTolerance = 0.01;
} // namespace

Capture TimeDisplay::Shot(const RECT& area) const {
    if (!layout_.Scaled()) return CaptureScreen(program_.OnScreen(area));
    // The screen's pixels of the area, each added to the program pixel that
    // its centre lies in.
    const RECT onScreen = layout_.OnScreen(area);
    const Capture screen = CaptureScreen(program_.OnScreen(onScreen));
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const auto own = [&](int screenCoordinate) {
        // The program's coordinate of the screen pixel's centre, rounded down.
        const long long twice = (2LL * screenCoordinate + 1) * layout_.ppi;
        return static_cast<int>(twice / (2LL * layout_.screenPpi));
    };
    std::vector<unsigned> sums(static_cast<size_t>(width) * height * 4, 0);
    for (int sy = 0; sy < screen.height; ++sy) {
        const int y = own(onScreen.top + sy) - area.top;
        if (y < 0 || y >= height) continue;
        for (int sx = 0; sx < screen.width; ++sx) {
            const int x = own(onScreen.left + sx) - area.left;
            const unsigned px = screen.At(sx, sy);
            if (x < 0 || x >= width || px == kOffScreen) continue;
            unsigned* sum = &sums[(static_cast<size_t>(y) * width + x) * 4];
            sum[0] += px >> 16 & 0xFF;
            sum[1] += px >> 8 & 0xFF;
            sum[2] += px & 0xFF;
            ++sum[3];
        }
    }
    Capture shot{width, height, std::vector<unsigned>(static_cast<size_t>(width) * height, kOffScreen)};
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        const unsigned* sum = &sums[i * 4];
        if (sum[3] == 0) continue;
        const auto mean = [&](int c) { return (sum[c] + sum[3] / 2) / sum[3]; };
        shot.pixels[i] = Rgb(mean(0), mean(1), mean(2));
    }
    return shot;
}

std::wstring TimeDisplay::Read() const {
    const RECT display = Area();
    const int width = display.right - display.left;
    const int height = display.bottom - display.top;
    if (width <= 0 || height <= 0) return L"?(no display area)";
    const TimeTexts& candidates = For(width, height);
    if (candidates.pixels.empty()) return L"?(no pictures of the texts to compare with)";
    const Capture shot = Shot(display);
    const RECT& ink = candidates.ink;
    // On an enlarged screen only ink against ground counts; elsewhere every
    // pixel must be as drawn.
    const bool scaled = layout_.Scaled();
    const auto differ = [&](unsigned a, unsigned b) { return scaled ? 2 * Distance(a, b) > kContrast : a != b; };

    int stray = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= ink.left && x < ink.right && y >= ink.top && y < ink.bottom;
            if (!inside && shot.At(x, y) != kOffScreen && differ(shot.At(x, y), Rgb(255, 255, 255))) ++stray;
        }
    }
    std::vector<unsigned> part;
    part.reserve(candidates.pixels.front().size());
    for (int y = ink.top; y < ink.bottom; ++y) {
        for (int x = ink.left; x < ink.right; ++x) part.push_back(shot.At(x, y));
    }
    // Where the system enlarges the window, a text may differ in a few pixels
    // (a hundredth of its ink), and the next best must differ in four times
    // as many, or the reading is in doubt.
    const auto tolerance = [&](size_t i) {
        if (!scaled) return size_t{0};
        size_t inked = 0;
        for (unsigned px : candidates.pixels[i]) inked += differ(px, Rgb(255, 255, 255));
        return static_cast<size_t>(static_cast<double>(inked) * kScaledTolerance);
    };
    // The text read last, and those after it, are the likeliest: tried first,
    // they let every other stop counting early.
    const size_t n = candidates.pixels.size();
    size_t best = 0;
    size_t bestDiff = SIZE_MAX;
    size_t secondDiff = SIZE_MAX;
    size_t allowed = 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (last_ + k) % n;
        const auto& c = candidates.pixels[i];
        const size_t limit = bestDiff == SIZE_MAX ? SIZE_MAX : std::max(bestDiff, 4 * allowed) + 1;
        size_t diff = 0;
        for (size_t j = 0; j < c.size() && diff < limit; ++j) diff += differ(c[j], part[j]);
        if (diff < bestDiff) {
            secondDiff = bestDiff;
            bestDiff = diff;
            best = i;
            allowed = tolerance(i);
        } else if (diff < secondDiff) {
            secondDiff = diff;
        }
        if (diff == 0 && !scaled) break;
    }
    if (secondDiff <= 4 * allowed) allowed = 0;
    if (bestDiff <= allowed && stray == 0) last_ = best;
    if (bestDiff <= allowed && stray == 0) return Texts()[best];
    return L"?(closest " + Texts()[best] + L": " + std::to_wstring(bestDiff) + L" pixels differ (" +
           std::to_wstring(allowed) + L" allowed), " + std::to_wstring(stray) + L" stray pixels around the text)";
}

bool TimeDisplay::WaitFor(const std::wstring& text, std::chrono::milliseconds timeout) const {
    return e2e::WaitFor([&] { return Read() == text; }, timeout, 50ms);
}

testing::AssertionResult TimeDisplay::Holds(const std::wstring& text, std::chrono::milliseconds period) const {
    std::wstring seen = text;
    if (e2e::WaitFor([&] { return (seen = Read()) != text; }, period, 100ms)) {
        return testing::AssertionFailure() << "the display changed from " << testing::PrintToString(text) << " to "
                                           << testing::PrintToString(seen);
    }
    return testing::AssertionSuccess();
}

std::pair<std::wstring, long long> TimeDisplay::NextChange(const std::wstring& shown, Clock::time_point since,
                                                           std::chrono::milliseconds timeout) const {
    std::wstring now = shown;
    e2e::WaitFor([&] { return (now = Read()) != shown; }, timeout, 30ms);
    return {now, MillisecondsSince(since)};
}

std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

std::string Hex(unsigned rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", rgb);
    return text;
}

bool Inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

testing::AssertionResult AllOf(const Capture& c, const RECT& r, unsigned colour,
                               const std::function<bool(int, int)>& skip) {
    int looked = 0;
    int compared = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (skip && skip(x, y)) continue;
            ++looked;
            if (c.At(x, y) == kOffScreen) continue;
            ++compared;
            if (c.At(x, y) != colour) {
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << Hex(c.At(x, y))
                                                   << ", expected " << Hex(colour);
            }
        }
    }
    if (compared == 0 || compared * 2 < looked) {
        return testing::AssertionFailure() << "only " << compared << " of " << looked << " pixels of the rectangle "
                                           << Show(r) << " are on the screen";
    }
    return testing::AssertionSuccess();
}

} // namespace e2e
