// Linux's figures for a process that runs under Wine. Wine keeps no CPU times
// for other processes (GetProcessTimes reports next to nothing), but Linux
// does, and Wine's Z: drive reaches its /proc.
#pragma once

#include <map>
#include <string>
#include <vector>

// A small file read whole; empty when it cannot be read.
std::string ReadSmallFile(const std::wstring& path);

// Whether Linux's /proc can be read, that is whether this runs under Wine.
bool LinuxProcAvailable();

// The Linux process whose name is the exe's file name (Wine names its
// processes so), the newest one if there are several; 0 if there is none.
int LinuxPidOf(const std::wstring& exe);

struct LinuxCounts {
    double cpuMs = -1;      // time on a CPU, all threads
    long long wakeups = -1; // voluntary context switches, all threads
};
// The process's counts so far; -1 where they cannot be read.
LinuxCounts LinuxCountsOf(int pid);

// Resident kilobytes per mapped file (anonymous memory as "[anon]"), from
// /proc/PID/smaps.
std::map<std::string, long> ResidentByMapping(int pid);
