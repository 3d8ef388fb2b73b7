/*
 * Turns measured numbers into text cells for a Markdown table, whose rows Row prints to standard
 * output. Summarise reduces samples to the Stats that Spread formats, while the other helpers
 * format single figures.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>

Stats Summarise(std::vector<double> v) {
    Stats s;
    s.n = v.size();
    if (v.empty()) return s;
    // Sorts the function's own copy, so the caller's order is untouched. An even count averages
    // the middle two: 1, 2, 3, 10 give a median of 2.5.
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

void Row(const char* what, const std::string& program, const std::string& bare, const std::string& ratio) {
    std::printf("| %s | %s | %s | %s |\n", what, program.c_str(), bare.c_str(), ratio.c_str());
}

std::string F(double v, const char* unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, unit);
    return buf;
}

std::string R(double a, double b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", b > 0 ? a / b : 0.0);
    return buf;
}

std::string Count(long long before, long long after) {
    return before < 0 || after < 0 ? std::string("-") : std::to_string(after - before);
}

std::string Spread(const Stats& s, const char* unit, const char* runs, int decimals) {
    // The space comes with the unit, so an empty unit leaves no gap; a null one is not allowed.
    const std::string u = *unit ? std::string(" ") + unit : std::string();
    char text[160];
    std::snprintf(text, sizeof text, "%.*f%s (%.*f to %.*f, %zu %s)", decimals, s.median, u.c_str(), decimals, s.min,
                  decimals, s.max, s.n, runs);
    return text;
}
