#pragma once
// One line per measured target, in a form that scripts/bench collects into one table:
//   RESULT<TAB>what<TAB>figure<TAB>target<TAB>reference<TAB>met
// "figure" and "reference" are the texts measured in the same run (with their units), "target" the
// goal as a text, "met" yes or no. Each benchmark program prints its own detail besides.
#include <algorithm>
#include <cmath>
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

// A mean with its 95% confidence interval (Student's t, the figures taken as independent samples).
struct Interval {
    double mean = 0, low = 0, high = 0;
};
inline Interval MeanInterval95(const std::vector<double>& v) {
    Interval i;
    if (v.empty()) return i;
    double sum = 0;
    for (double x : v) sum += x;
    i.mean = sum / static_cast<double>(v.size());
    i.low = i.high = i.mean;
    if (v.size() < 2) return i;
    double squares = 0;
    for (double x : v) squares += (x - i.mean) * (x - i.mean);
    const double sd = std::sqrt(squares / static_cast<double>(v.size() - 1));
    // t(0.975) for 1 to 30 degrees of freedom; beyond, 2.0.
    static const double t[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                               2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                               2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    const size_t df = v.size() - 1;
    const double half = (df <= 30 ? t[df - 1] : 2.0) * sd / std::sqrt(static_cast<double>(v.size()));
    i.low = i.mean - half;
    i.high = i.mean + half;
    return i;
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
