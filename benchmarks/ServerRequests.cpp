/*
 * Writes named marks into a wineserver trace and later counts one process's requests between them.
 * MarkTrace puts a mark there by trying to open an event of that name. CountRequests then reads
 * the trace once from top to bottom, learning from replies which thread belongs to which process
 * and from marks which step is current, so the order of lines decides where a request is counted.
 */
#include "ServerRequests.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>

namespace {

constexpr char kMarkName[] = "zembrik-bench-mark:";

bool IsHex4(const std::string& s) {
    // The length check comes first, so that later code can index and search from position 6.
    if (s.size() < 6 || s[4] != ':' || s[5] != ' ') return false;
    for (int i = 0; i < 4; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// The hexadecimal value after KEY= in a reply line, or -1.
long HexField(const std::string& line, const char* key) {
    const std::string k = std::string(key) + "=";
    std::size_t at = 0;
    while ((at = line.find(k, at)) != std::string::npos) {
        // The key must start a field, so "pid" is not found inside "ppid=". A field pid=002c gives
        // 44.
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '{') {
            return std::strtol(line.c_str() + at + k.size(), nullptr, 16);
        }
        at += k.size();
    }
    return -1;
}

} // namespace

void MarkTrace(const std::string& mark) {
    // Widens byte by byte, which suits plain ASCII marks only.
    const std::wstring name(mark.begin(), mark.end());
    const std::wstring full = std::wstring(kMarkName, kMarkName + std::strlen(kMarkName)) + name;
    // The event does not exist: the request and its name reach the trace all
    // the same.
    if (HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, full.c_str())) CloseHandle(h);
}

StepCounts CountRequests(const std::wstring& trace, unsigned long pid, const std::string& prefix) {
    StepCounts counts;
    std::ifstream in(trace.c_str(), std::ios::binary);
    std::map<long, long> processOfThread;
    std::string step, line;
    const std::string ownMark = std::string(kMarkName) + prefix;
    while (std::getline(in, line)) {
        if (!IsHex4(line)) continue;
        const long tid = std::strtol(line.substr(0, 4).c_str(), nullptr, 16);
        const std::size_t nameEnd = line.find('(', 6);
        if (nameEnd == std::string::npos) continue;
        const std::string name = line.substr(6, nameEnd - 6);
        // A request name has no spaces; other text that happens to contain a parenthesis is
        // dropped here.
        if (name.empty() || name.find(' ') != std::string::npos) continue;
        const bool reply = line.compare(nameEnd, 5, "() = ") == 0;
        if (reply) {
            // A thread's first request tells which process it is in.
            if (name == "init_first_thread" || name == "init_thread") {
                const long p = HexField(line, "pid"), t = HexField(line, "tid");
                // A later reply for the same thread id replaces the entry, so a reused id follows
                // its new process. Without a tid field, the thread that got the reply is meant.
                if (p >= 0) processOfThread[t >= 0 ? t : tid] = p;
            }
            continue;
        }
        if (const std::size_t m = line.find(ownMark); m != std::string::npos) {
            const std::size_t from = m + ownMark.size(), end = line.find('"', from);
            // The step is what follows the prefix up to the closing quote: with prefix "a-", the
            // mark "a-open" starts step "open". The marking request itself is not counted.
            step = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
            continue;
        }
        const auto it = processOfThread.find(tid);
        // Requests from a thread whose init reply has not been seen yet belong to no known process
        // and are not counted.
        if (it != processOfThread.end() && static_cast<unsigned long>(it->second) == pid) ++counts[step][name];
    }
    return counts;
}

// Takes the counts of a single step, not the whole StepCounts; an empty map gives 0.
long Total(const std::map<std::string, long>& counts) {
    long n = 0;
    for (const auto& [name, c] : counts) n += c;
    return n;
}
