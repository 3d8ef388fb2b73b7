// The program on a Traditional Chinese Windows (code page 950) whose user's
// profile folder has a Chinese name, and in a folder and under a file name
// written in Chinese on any Windows.
#include <gtest/gtest.h>

#include "Driver.h"
#include "Expected.h"

#include <cstdlib>

using namespace e2e;

namespace {

std::wstring Env(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

// The runner says which Windows it made (ZEMBRIK_E2E_LOCALE and
// ZEMBRIK_E2E_USER); a prefix that fell back to English would otherwise pass
// every other test without showing anything about Chinese.
TEST(Locale, TheWindowsIsTheOneTheRunnerNames) {
    const std::wstring locale = Env(L"ZEMBRIK_E2E_LOCALE");
    if (locale.empty()) GTEST_SKIP() << "the runner names no locale for this prefix";
    ASSERT_EQ(locale, L"zh-TW") << "the driver knows what to expect of zh-TW only";
    EXPECT_EQ(GetACP(), 950u);
    EXPECT_EQ(GetOEMCP(), 950u);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0404u);
    EXPECT_EQ(GetSystemDefaultLCID(), 0x0404u);
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    EXPECT_STREQ(name, L"zh-TW");

    const std::wstring user = Env(L"ZEMBRIK_E2E_USER");
    ASSERT_FALSE(user.empty()) << "the runner names no user";
    EXPECT_EQ(_wcsicmp(Env(L"USERPROFILE").c_str(), (L"C:\\users\\" + user).c_str()), 0)
        << testing::PrintToString(Env(L"USERPROFILE"));
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    EXPECT_NE(std::wstring(temp).find(L"\\" + user + L"\\"), std::wstring::npos) << testing::PrintToString(temp);
}

// A folder made for the test, with every folder above it that did not exist,
// removed with what is in it when the object goes.
class MadeFolder {
public:
    MadeFolder(const std::wstring& base, std::initializer_list<std::wstring> names) {
        std::wstring path = base;
        for (const auto& name : names) {
            path += L"\\" + name;
            if (CreateDirectoryW(path.c_str(), nullptr)) made_.push_back(path);
        }
        path_ = path;
    }
    ~MadeFolder() {
        for (const auto& file : files_) DeleteFileW(file.c_str());
        for (auto dir = made_.rbegin(); dir != made_.rend(); ++dir) RemoveDirectoryW(dir->c_str());
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;
    bool Exists() const {
        const DWORD attributes = GetFileAttributesW(path_.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    // A file in the folder, removed with it.
    std::wstring operator/(const std::wstring& name) {
        files_.push_back(path_ + L"\\" + name);
        return files_.back();
    }

private:
    std::wstring path_;
    std::vector<std::wstring> made_;
    std::vector<std::wstring> files_;
};

// A teacher keeps the program on the desktop in a folder of its own, both
// named in Chinese ("desktop", "countdown", "timer"): it starts, counts and
// closes there, and its error box is captioned with its file's name, which
// in a Traditional Chinese Windows is not even representable in the
// single-byte code pages.
TEST(Locale, TheProgramRunsFromAChineseFolderUnderAChineseName) {
    const std::wstring profile = Env(L"USERPROFILE");
    ASSERT_FALSE(profile.empty());
    MadeFolder folder(profile, {L"\u684c\u9762", L"\u5012\u6578\u8a08\u6642"});
    ASSERT_TRUE(folder.Exists());
    const std::wstring exe = folder / L"\u8a08\u6642\u5668.exe";
    const std::wstring refuse = folder / L"refuse-timers";
    ASSERT_TRUE(CopyFileW(ProbeBuild().c_str(), exe.c_str(), FALSE));

    Program program(exe);
    ASSERT_NE(program.Window(), nullptr) << program.Problem();
    const TimeDisplay display(program, ExpectedLayout::ForThisPrefix());
    EXPECT_EQ(display.Read(), L"1:00");

    ASSERT_TRUE(Touch(refuse));
    ClickCenter(program.Button(L"Start"));
    const HWND box = WaitForMessageBox(program.ProcessId(), 5s);
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(WindowText(box), L"\u8a08\u6642\u5668") << "the caption is the default title";
    EXPECT_EQ(MessageBoxText(box), L"Not enough timers available.");
    DismissMessageBox(box);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 5s)) << "the box stayed";

    ASSERT_TRUE(DeleteFileW(refuse.c_str()));
    ClickCenter(program.Button(L"Start"));
    EXPECT_TRUE(display.WaitFor(L"0:59", 5s)) << display.Read();
    ClickCenter(program.Button(L"Close"));
    EXPECT_EQ(program.WaitForExit(10s), 0);
}

} // namespace
