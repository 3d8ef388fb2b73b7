// The header picture and the application icon, seen from outside: the pixels
// on the screen against the picture stored in the exe (decoded by the
// system's own PNG decoder, not ours), the window's icon against the icon
// stored in the exe, and copies of the exe without the icon or with a broken
// picture.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"
#include "Resources.h"

#include <wincodec.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {


// A square picture, top row first, 0xAARRGGBB each.
struct Argb {
    int side = 0;
    std::vector<std::uint32_t> pixels;
};

// ---- the exe's resources ----

class ResourceFile {
public:
    explicit ResourceFile(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ResourceFile() {
        if (module_) FreeLibrary(module_);
    }
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;
    std::optional<Bytes> Get(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = module_ ? FindResourceW(module_, name, type) : nullptr;
        HGLOBAL loaded = found ? LoadResource(module_, found) : nullptr;
        const auto* data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
        if (!data) return std::nullopt;
        return Bytes(data, data + SizeofResource(module_, found));
    }

private:
    HMODULE module_;
};

// The stored bytes of Image1's Picture.Data in a window description, and where
// their hex digits lie in the text.
struct StoredPicture {
    Bytes bytes;
    std::size_t hexStart = std::string::npos;
    std::size_t hexEnd = std::string::npos;
};
StoredPicture FindStoredPicture(const std::string& description) {
    StoredPicture p;
    const std::string open = "Picture.Data = {";
    const auto at = description.find(open);
    if (at == std::string::npos) return p;
    p.hexStart = at + open.size();
    p.hexEnd = description.find('}', p.hexStart);
    if (p.hexEnd == std::string::npos) return p;
    int high = -1;
    for (std::size_t i = p.hexStart; i < p.hexEnd; ++i) {
        const char c = description[i];
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            p.bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return p;
}

// The system's PNG decoder (Windows Imaging Component): straight BGRA rows.
std::optional<std::vector<std::uint32_t>> DecodeWithSystem(const Bytes& png, UINT& width, UINT& height) {
    struct Com {
        Com() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
        ~Com() { CoUninitialize(); }
    } com;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    std::optional<std::vector<std::uint32_t>> result;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()))) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size() * 4),
                                            reinterpret_cast<BYTE*>(pixels.data())))) {
            result = std::move(pixels);
        }
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{converter, frame, decoder, stream, factory}) {
        if (object) object->Release();
    }
    return result;
}

// The image of the icon group MAINICON that is `side` pixels square, as stored.
std::optional<Argb> StoredIconImage(const ResourceFile& exe, int side) {
    const auto group = exe.Get(RT_GROUP_ICON, L"MAINICON");
    if (!group || group->size() < 6) return std::nullopt;
    const int count = (*group)[4] | (*group)[5] << 8;
    for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group->size()); ++i) {
        const std::uint8_t* entry = group->data() + 6 + 14 * i;
        if (entry[0] != side) continue;
        const auto image = exe.Get(RT_ICON, MAKEINTRESOURCEW(entry[12] | entry[13] << 8));
        if (!image || image->size() < 40 + 4u * side * side) return std::nullopt;
        Argb out{side, {}};
        for (int y = 0; y < side; ++y) {
            const std::uint8_t* row = image->data() + 40 + 4 * side * (side - 1 - y); // bottom-up
            for (int x = 0; x < side; ++x) {
                const std::uint8_t* p = row + 4 * x;
                out.pixels.push_back(std::uint32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0]);
            }
        }
        return out;
    }
    return std::nullopt;
}

// The pixels of an icon handle of this process or, on Windows, any process.
std::optional<Argb> IconPixels(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return std::nullopt;
    std::optional<Argb> out;
    BITMAP bm{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm) && bm.bmWidth == bm.bmHeight) {
        const int side = bm.bmWidth;
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof bmi.bmiHeader, side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<std::uint32_t> colour(static_cast<std::size_t>(side) * side);
        std::vector<std::uint32_t> mask(colour.size());
        HDC dc = GetDC(nullptr);
        const bool read = GetDIBits(dc, info.hbmColor, 0, side, colour.data(), &bmi, DIB_RGB_COLORS) == side &&
                          GetDIBits(dc, info.hbmMask, 0, side, mask.data(), &bmi, DIB_RGB_COLORS) == side;
        ReleaseDC(nullptr, dc);
        if (read) {
            // An icon without alpha takes its transparency from the AND mask.
            bool anyAlpha = false;
            for (auto p : colour) anyAlpha = anyAlpha || (p >> 24) != 0;
            if (!anyAlpha) {
                for (std::size_t i = 0; i < colour.size(); ++i) {
                    colour[i] = (colour[i] & 0xFFFFFF) | ((mask[i] & 0xFFFFFF) ? 0u : 0xFF000000u);
                }
            }
            out = Argb{side, std::move(colour)};
        }
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return out;
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Under Wine an icon handle of another process cannot be read, and asking
// another process's window for its icon gives nothing. What Wine does with a
// window's big icon is to publish it as the X window's _NET_WM_ICON, which a
// Linux desktop's taskbar and window manager show; xprop reads it back. The
// value is a list of images, each its width, its height, then ARGB pixels.
std::optional<Argb> PublishedIcon(HWND window) {
    const auto xid = reinterpret_cast<std::uintptr_t>(GetPropW(window, L"__wine_x11_whole_window"));
    if (!xid) return std::nullopt;
    // A name of this run's own: Wine numbers processes per Wine server, so
    // drivers side by side in other prefixes may share the process id; the
    // X display (each run's own while it runs) tells them apart.
    static int serial = 0;
    wchar_t display[64] = L"";
    GetEnvironmentVariableW(L"DISPLAY", display, 64);
    std::wstring screen;
    for (const wchar_t* c = display; *c; ++c) {
        if (iswalnum(*c)) screen += *c;
    }
    const std::wstring name = L"zembrik-icon-" + screen + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    std::wstring command = L"/bin/sh -c \"/usr/bin/xprop -id " + std::to_wstring(xid) +
                           L" -notype 32c _NET_WM_ICON > /tmp/" + name + L".part && mv /tmp/" + name + L".part /tmp/" +
                           name + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return std::nullopt;
    }
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    const std::wstring file = L"Z:\\tmp\\" + name;
    if (!WaitFor([&] { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10s)) return std::nullopt;
    std::string text;
    HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE) {
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
        CloseHandle(in);
    }
    DeleteFileW(file.c_str());
    const auto equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    std::vector<std::uint32_t> values;
    std::istringstream numbers(text.substr(equals + 1));
    std::string item;
    while (std::getline(numbers, item, ',')) values.push_back(static_cast<std::uint32_t>(std::stoul(item)));
    // The big icon is the largest image.
    std::optional<Argb> largest;
    for (std::size_t at = 0; at + 2 <= values.size();) {
        const std::size_t w = values[at], h = values[at + 1];
        if (w != h || at + 2 + w * h > values.size()) return std::nullopt;
        if (!largest || static_cast<int>(w) > largest->side) {
            largest = Argb{static_cast<int>(w), {values.begin() + static_cast<long>(at) + 2,
                                                  values.begin() + static_cast<long>(at + 2 + w * h)}};
        }
        at += 2 + w * h;
    }
    return largest;
}

// The big icon of a window of another process.
std::optional<Argb> BigIconOf(HWND window) {
    DWORD_PTR icon = 0;
    SendMessageTimeoutW(window, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 5000, &icon);
    if (!icon) icon = GetClassLongPtrW(window, GCLP_HICON);
    if (auto pixels = IconPixels(reinterpret_cast<HICON>(icon))) return pixels;
    if (UnderWine()) return PublishedIcon(window);
    return std::nullopt;
}

// The big icon of a window of another process once the window is visible and
// its icon is `want`: the window gets its own icon while it is made, but Wine
// publishes its own logo until the program's icon has reached the X server,
// which on a loaded machine may take a while. Reads it again until it matches
// or 10 s have passed since the call, and gives the last value read.
std::optional<Argb> BigIconOnceItIs(HWND window, const Argb& want) {
    const auto deadline = Clock::now() + 10s;
    const auto left = [&] {
        return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    WaitFor([&] { return IsWindowVisible(window) != FALSE; }, left());
    std::optional<Argb> last;
    WaitFor(
        [&] {
            last = BigIconOf(window);
            return last && last->side == want.side && last->pixels == want.pixels;
        },
        left(), 200ms);
    return last;
}

// A copy of the program in a directory of its own, with one resource changed.
class ProgramCopy {
public:
    const std::wstring& Exe() const { return exe_; }
    // Replaces (data) or removes (nullopt) one resource; true on success.
    bool Update(LPCWSTR type, LPCWSTR name, const std::optional<Bytes>& data) {
        return CopyWithResource(ProgramDirectory() + L"Zembrik.exe", exe_, type, name, data);
    }

private:
    ScratchDir dir_;
    std::wstring exe_ = dir_ / L"Zembrik.exe";
};

std::wstring DescribeFirstDifference(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want,
                                     int width) {
    std::size_t differing = 0, first = got.size();
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (!differing++) first = i;
    }
    if (!differing) return L"";
    wchar_t text[160];
    swprintf(text, 160, L"%zu pixels differ; the first at (%d, %d): %08X instead of %08X", differing,
             static_cast<int>(first % width), static_cast<int>(first / width), got[first], want[first]);
    return text;
}

} // namespace

TEST(Pictures, TheHeaderShowsThePictureExactlyAsStored) {
    ResourceFile exe(ProgramDirectory() + L"Zembrik.exe");
    const auto description = exe.Get(RT_RCDATA, L"TFORM9");
    ASSERT_TRUE(description);
    const StoredPicture stored = FindStoredPicture(std::string(description->begin(), description->end()));
    ASSERT_GT(stored.bytes.size(), 10u) << "the description carries no picture";
    ASSERT_EQ(std::string(stored.bytes.begin(), stored.bytes.begin() + 10), std::string("\x09TPngImage"));
    UINT width = 0, height = 0;
    const auto picture = DecodeWithSystem(Bytes(stored.bytes.begin() + 10, stored.bytes.end()), width, height);
    ASSERT_TRUE(picture) << "the system's decoder cannot read the stored picture";
    ASSERT_EQ(width, 60u);
    ASSERT_EQ(height, 65u);
    std::vector<std::uint32_t> expected;
    for (const auto p : *picture) {
        ASSERT_EQ(p >> 24, 0xFFu) << "the stored picture is not opaque";
        expected.push_back(p & 0xFFFFFF);
    }

    Program program;
    ASSERT_NE(program.Window(), nullptr);
    // The picture's place follows the window's scale; its size never does.
    const int t = MeasuredDigitHeight();
    const RECT client = program.ClientOnScreen(program.Window());
    const int left = client.left + ScaleRound(958, t, 13);
    const int top = client.top + ScaleRound(24, t, 13);
    const RECT area{left, top, left + 60, top + 65};
    Capture shown;
    WaitFor([&] { return (shown = CaptureScreen(area)).pixels == expected; }, 5s);
    EXPECT_EQ(DescribeFirstDifference(shown.pixels, expected, 60), L"");
}

TEST(Pictures, TheWindowCarriesTheApplicationIcon) {
    ResourceFile exe(ProgramDirectory() + L"Zembrik.exe");
    const auto stored = StoredIconImage(exe, GetSystemMetrics(SM_CXICON));
    ASSERT_TRUE(stored) << "no MAINICON image of the standard large size";
    Program program;
    ASSERT_NE(program.Window(), nullptr);
    const auto icon = BigIconOnceItIs(program.Window(), *stored);
    ASSERT_TRUE(icon) << "the window's big icon cannot be read";
    ASSERT_EQ(icon->side, stored->side);
    EXPECT_EQ(DescribeFirstDifference(icon->pixels, stored->pixels, stored->side), L"");
}

TEST(Pictures, WithoutItsIconTheProgramStartsWithTheStockIcon) {
    ProgramCopy copy;
    ASSERT_TRUE(copy.Update(RT_GROUP_ICON, L"MAINICON", std::nullopt));
    {
        ResourceFile changed(copy.Exe());
        ASSERT_FALSE(changed.Get(RT_GROUP_ICON, L"MAINICON")) << "MAINICON is still there";
        ASSERT_TRUE(changed.Get(RT_RCDATA, L"TFORM9"));
    }
    const auto stock = IconPixels(LoadIconW(nullptr, IDI_APPLICATION));
    ASSERT_TRUE(stock);
    {
        Program program(copy.Exe());
        ASSERT_NE(program.Window(), nullptr) << "no window";
        EXPECT_EQ(WindowText(program.Window()), kTitle);
        const auto icon = BigIconOnceItIs(program.Window(), *stock);
        ASSERT_TRUE(icon) << "the window's big icon cannot be read";
        ASSERT_EQ(icon->side, stock->side);
        EXPECT_EQ(DescribeFirstDifference(icon->pixels, stock->pixels, stock->side), L"");
        PostMessageW(program.Window(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(15s), 0);
    }
}

TEST(Pictures, ABrokenPictureFailsStartUpWithTheReadersMessage) {
    ProgramCopy copy;
    std::string description;
    {
        ResourceFile exe(ProgramDirectory() + L"Zembrik.exe");
        const auto stored = exe.Get(RT_RCDATA, L"TFORM9");
        ASSERT_TRUE(stored);
        description.assign(stored->begin(), stored->end());
    }
    // One bit changed in the middle of the picture's image data, whose chunk
    // begins at byte 83 of the PNG stream.
    const StoredPicture picture = FindStoredPicture(description);
    ASSERT_NE(picture.hexEnd, std::string::npos);
    std::size_t at = picture.hexStart;
    for (int digits = 0; at < picture.hexEnd; ++at) {
        if (std::isxdigit(static_cast<unsigned char>(description[at])) && ++digits == 1000) break;
    }
    ASSERT_LT(at, picture.hexEnd);
    description[at] = description[at] == '0' ? '1' : '0';
    ASSERT_TRUE(copy.Update(RT_RCDATA, L"TFORM9", Bytes(description.begin(), description.end())));

    Program program(copy.Exe(), -1, false);
    const HWND box = WaitForMessageBox(program.ProcessId(), 15s);
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(WindowText(box), L"Application Error");
    EXPECT_EQ(FindProcessWindow(program.ProcessId(), L"TForm9"), nullptr) << "a window was shown";
    const std::wstring text = WindowText(GetDlgItem(box, 0xFFFF)); // the box's message
    EXPECT_NE(text.find(L"Exception EReadError in module Zembrik.exe"), std::wstring::npos) << testing::PrintToString(text);
    EXPECT_NE(text.find(L"\nError reading Image1.Picture.Data: PNG chunk IDAT at byte 83 has a wrong CRC."),
              std::wstring::npos)
        << testing::PrintToString(text);
    EXPECT_TRUE(program.Running()) << "the process ended before the box was dismissed";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.WaitForExit(15s), 1);
}
