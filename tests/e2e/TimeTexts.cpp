/*
 * Draws every text of the countdown in blue on white and keeps, for each, the pixels of one
 * rectangle that is large enough for all of them. The pictures can be saved to a file and loaded
 * again, so that one process can draw them for another. Pictures follow the order of TimeTextList,
 * which is how an index into the pixels identifies its text.
 */
#include "TimeTexts.h"

#include "Driver.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace e2e {

const std::vector<std::wstring>& TimeTextList() {
    static const std::vector<std::wstring> texts = [] {
        std::vector<std::wstring> t{L"1:00"};
        // Second s lands at index 60 - s: 59 gives "0:59" at 1, 9 gives "0:09" at 51, and 0 ends
        // the list at 60.
        for (int s = 59; s >= 0; --s) t.push_back(s < 10 ? L"0:0" + std::to_wstring(s) : L"0:" + std::to_wstring(s));
        return t;
    }();
    return texts;
}

namespace {

// The display's font, selected into a drawing surface while the object lives.
class SelectedFont {
public:
    // Members are initialised in the order they are declared, so font_ exists before old_ selects
    // it.
    SelectedFont(HDC dc, int height)
        : dc_(dc),
          font_(CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma")),
          old_(SelectObject(dc, font_)) {}
    ~SelectedFont() {
        // The old font goes back first, since a font should not be deleted while it is selected.
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

constexpr unsigned kWhite = 0xFFFFFF;

} // namespace

TimeTexts DrawTimeTexts(int width, int height, int fontHeight) {
    TimeTexts result;
    result.width = width;
    result.height = height;
    const Surface canvas(width, height);
    HDC dc = canvas.Dc();
    const SelectedFont font(dc, fontHeight);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Centres the line vertically: a height of 538 and a text height of 320 give 109.
    const int top = (height - tm.tmHeight) / 2;
    // Without a transparent background, each text drawn in the union pass would wipe out ink of
    // those before it.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 255));
    const auto clear = [&] {
        const RECT all{0, 0, width, height};
        SetBkColor(dc, RGB(255, 255, 255));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    };
    const auto draw = [&](const std::wstring& text) {
        RECT line{0, top, width, top + tm.tmHeight};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, DT_SINGLELINE | DT_NOCLIP | DT_TOP | DT_CENTER);
        // GDI may queue its drawing; the flush finishes it before the pixels are read.
        GdiFlush();
    };

    // First every text at once, which inks exactly the union of their
    // rectangles; then each text alone, keeping only that rectangle.
    clear();
    for (const auto& text : TimeTextList()) draw(text);
    // Starts inside out so that the first inked pixel sets all four edges. Right and bottom are
    // exclusive: a lone pixel at (5, 7) gives {5, 7, 6, 8}.
    RECT ink{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (canvas.At(x, y) == kWhite) continue;
            ink.left = std::min<LONG>(ink.left, x);
            ink.top = std::min<LONG>(ink.top, y);
            ink.right = std::max<LONG>(ink.right, x + 1);
            ink.bottom = std::max<LONG>(ink.bottom, y + 1);
        }
    }
    // With no ink the rectangle is still inside out; zeroed, it gives every text an empty picture
    // instead of a negative size.
    if (ink.right <= ink.left || ink.bottom <= ink.top) ink = RECT{0, 0, 0, 0};
    result.ink = ink;
    for (const auto& text : TimeTextList()) {
        clear();
        draw(text);
        std::vector<unsigned> part;
        part.reserve(static_cast<size_t>(ink.right - ink.left) * (ink.bottom - ink.top));
        for (int y = ink.top; y < ink.bottom; ++y) {
            for (int x = ink.left; x < ink.right; ++x) part.push_back(canvas.At(x, y));
        }
        result.pixels.push_back(std::move(part));
    }
    return result;
}

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool Write(FILE* f, const void* data, size_t size) {
    return fwrite(data, 1, size, f) == size;
}
bool Read(FILE* f, void* data, size_t size) {
    return fread(data, 1, size, f) == size;
}

} // namespace

// Layout: width, height, ink (left, top, right, bottom), count, then each
// text's pixels, all as 32-bit little-endian numbers.
bool SaveTimeTexts(const TimeTexts& texts, const std::wstring& path) {
    File f(_wfopen(path.c_str(), L"wb"));
    if (!f) return false;
    const int header[7] = {texts.width,         texts.height,          static_cast<int>(texts.ink.left),
                           static_cast<int>(texts.ink.top), static_cast<int>(texts.ink.right),
                           static_cast<int>(texts.ink.bottom), static_cast<int>(texts.pixels.size())};
    bool ok = Write(f.get(), header, sizeof header);
    // No length is stored per text, as the ink rectangle in the header fixes it. After one failed
    // write the rest are skipped.
    for (const auto& p : texts.pixels) ok = ok && Write(f.get(), p.data(), p.size() * sizeof(unsigned));
    return ok;
}

bool LoadTimeTexts(TimeTexts& texts, const std::wstring& path) {
    File f(_wfopen(path.c_str(), L"rb"));
    if (!f) return false;
    int header[7] = {};
    if (!Read(f.get(), header, sizeof header)) return false;
    const RECT ink{header[2], header[3], header[4], header[5]};
    const long long w = ink.right - ink.left;
    const long long h = ink.bottom - ink.top;
    // The sizes are checked before they decide how much to allocate, and a file with a different
    // number of texts is refused. An empty ink rectangle passes.
    if (header[0] <= 0 || header[1] <= 0 || w < 0 || h < 0 || w > header[0] || h > header[1] ||
        header[6] != static_cast<int>(TimeTextList().size())) {
        return false;
    }
    // Filled separately, so the caller's texts stay untouched when a read fails halfway.
    TimeTexts loaded;
    loaded.width = header[0];
    loaded.height = header[1];
    loaded.ink = ink;
    for (int i = 0; i < header[6]; ++i) {
        // An ink rectangle of {10, 20, 110, 70} means 100 * 50 = 5000 pixels, or 20000 bytes, per
        // text.
        std::vector<unsigned> part(static_cast<size_t>(w * h));
        if (!Read(f.get(), part.data(), part.size() * sizeof(unsigned))) return false;
        loaded.pixels.push_back(std::move(part));
    }
    texts = std::move(loaded);
    return true;
}

} // namespace e2e
