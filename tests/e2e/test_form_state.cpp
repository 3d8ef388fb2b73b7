// Each form's paint and timers are its own and go with it: checked by
// e2e_form_state.exe (form_state_main.cpp), built like the program with the
// layer's test build, inside its own process.
#include <gtest/gtest.h>

#include "Driver.h"

#include <fstream>
#include <sstream>
#include <string>

using namespace e2e;

TEST(FormState, EachFormOwnsItsBufferAndItsTimersTicks) {
    const std::wstring tool = ProgramDirectory() + L"e2e_form_state.exe";
    const ScratchDir dir;
    const std::wstring file = dir / L"form-state.txt";
    std::wstring commandLine = L"\"" + tool + L"\" \"" + file + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi))
        << "cannot start e2e_form_state.exe: error " << GetLastError();
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 4);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream in(file.c_str());
    std::stringstream failed;
    failed << in.rdbuf();
    EXPECT_EQ(code, 0u) << "what failed:\n" << failed.str();
}
