// The Wine server requests a process makes, step by step: counted from the
// trace of a wineserver started with -d1, between marks that the driver
// writes into the same trace. The counts do not depend on the machine's load.
#pragma once

#include <map>
#include <string>
#include <vector>

// Writes a mark into the server's trace: a request that names it, in the
// order the server saw it among every other process's requests.
void MarkTrace(const std::string& mark);

// Each request type's count per step of one process: the step is the last
// mark the driver wrote before the request ("" before the first).
using StepCounts = std::map<std::string, std::map<std::string, long>>;

// Reads TRACE (a Windows path to the server's trace) and counts the requests
// of the process whose id is PID. Marks with another prefix than PREFIX are
// ignored, so that one trace can hold several processes' steps.
StepCounts CountRequests(const std::wstring& trace, unsigned long pid, const std::string& prefix);

long Total(const std::map<std::string, long>& counts);
