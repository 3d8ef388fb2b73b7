#include "LinuxProcess.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>

namespace {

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

} // namespace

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

// Whether a process's command line (its first argument, the Windows path
// Wine started it from) names the file EXE (a Unix or a Windows path).
static bool SameProgram(const std::string& cmdline, const std::wstring& exe) {
    const auto normal = [](std::string p) {
        for (auto& c : p) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
        return p;
    };
    const std::string first = cmdline.substr(0, cmdline.find('\0'));
    return normal(first) == normal(std::string(exe.begin(), exe.end()));
}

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
        // Of that name, only one started from this very file: on a shared
        // machine others run programs of the same name.
        if (!SameProgram(ReadSmallFile(L"Z:\\proc\\" + entry + L"\\cmdline"), exe)) continue;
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
