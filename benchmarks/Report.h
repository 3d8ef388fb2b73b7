// The figures as the results table shows them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Stats {
    double median = 0, min = 0, max = 0;
    std::size_t n = 0;
};
Stats Summarise(std::vector<double> v);

// One row of the table: what is measured, the program's figure, the bare
// window's, and their ratio.
void Row(const char* what, const std::string& program, const std::string& bare, const std::string& ratio);
// A value with one decimal and its unit: "12.5 ms".
std::string F(double v, const char* unit);
// a / b with two decimals, "0.00" when b is not positive.
std::string R(double a, double b);
// after - before, "-" when either is unknown (negative).
std::string Count(long long before, long long after);
// A median with its range and count: "12.5 ms (10.0 to 15.0, 20 runs)"; with
// no decimals and no unit "440 (380 to 512, 5 counts)".
std::string Spread(const Stats& s, const char* unit, const char* runs = "runs", int decimals = 1);
