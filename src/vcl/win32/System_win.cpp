// The system's services that the layer's classes use: resources, module
// paths, text in lower case, fonts, colours, text measuring and sounds.
#include <windows.h>

#include <algorithm>

#include "../Platform.h"
#include "Native.h"

namespace vcl::win32 {

std::wstring ModulePath(HMODULE module, DWORD maxChars) {
    std::wstring path(maxChars + 1, L'\0');
    const DWORD n = GetModuleFileNameW(module, path.data(), maxChars + 1);
    path.resize(std::min(n, maxChars));
    return path;
}

COLORREF ToColorRef(TColor color) {
    if ((color & 0xFF000000u) == 0xFF000000u) return GetSysColor(static_cast<int>(color & 0xFF));
    return color & 0x00FFFFFFu;
}

UniqueFont CreateFontFor(const TFont& font) {
    return UniqueFont(CreateFontW(font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, font.Italic, font.Underline,
                                  font.StrikeOut, static_cast<BYTE>(font.Charset), OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  font.Name.c_str()));
}

UINT LineFormat(bool accelMarks) {
    return accelMarks ? DT_SINGLELINE : DT_SINGLELINE | DT_NOPREFIX;
}

} // namespace vcl::win32

bool vcl::platform::LoadDescription(const std::wstring& resourceName, std::string& text) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, resourceName.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return false;
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) return false;
    text.assign(static_cast<const char*>(bytes), SizeofResource(module, info));
    return true;
}

std::wstring vcl::platform::ModuleFileName() {
    // The default title is worked out from at most 256 characters of it.
    return win32::ModulePath(nullptr, 256);
}

std::wstring vcl::platform::LowerCase(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

int vcl::platform::ScreenPixelsPerInch() {
    // A memory DC of the screen's kind has the screen's resolution, and
    // making one does not ask the window system for the screen's own DC.
    const win32::UniqueDC dc(CreateCompatibleDC(nullptr));
    return GetDeviceCaps(dc.get(), LOGPIXELSY);
}

vcl::platform::TextSize vcl::platform::MeasureText(const TFont& font, const std::wstring& text, bool accelMarks) {
    // A memory DC of the screen's kind measures as the screen does, without
    // asking the window system for the screen's own DC (a tenth of the time).
    win32::UniqueDC dc(CreateCompatibleDC(nullptr));
    win32::UniqueFont hfont = win32::CreateFontFor(font);
    win32::SelectGuard select(dc.get(), hfont.get());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.get(), &tm);
    // Measured by what draws it, with the same flags (Label_win.cpp).
    RECT r{0, 0, 0, 0};
    if (!text.empty()) {
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r, win32::LineFormat(accelMarks) | DT_CALCRECT);
    }
    return {r.right - r.left, tm.tmHeight};
}

void vcl::platform::PlayAlertSound(unsigned type) {
    MessageBeep(type);
}

void vcl::platform::EndMouseCapture() {
    if (GetCapture()) ReleaseCapture();
}
