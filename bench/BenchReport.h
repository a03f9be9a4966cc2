#pragma once
// One line per measured target, in a form that scripts/bench collects into one table:
//   RESULT<TAB>what<TAB>figure<TAB>target<TAB>reference<TAB>met
// "figure" and "reference" are the texts measured in the same run (with their units), "target" the
// goal as a text, "met" yes or no. Each benchmark program prints its own detail besides.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline void ReportResult(const std::string& what, const std::string& figure, const std::string& target,
                         const std::string& reference, bool met) {
    std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\n", what.c_str(), figure.c_str(), target.c_str(), reference.c_str(),
                met ? "yes" : "no");
    std::fflush(stdout);
}

// printf-style formatting of a figure ("12.3 ms").
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// The middle of the figures of several runs (0 for none).
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The resident memory of this process in kilobytes (VmRSS of /proc/self/status); 0 when unknown.
inline long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

}  // namespace bench
