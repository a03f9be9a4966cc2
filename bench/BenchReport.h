#pragma once
// One line per measured target, in a form that scripts/bench collects into one table:
//   RESULT<TAB>what<TAB>figure<TAB>target<TAB>reference<TAB>met
// "figure" and "reference" are the texts measured in the same run (with their units), "target" the
// goal as a text, "met" yes or no. Each benchmark program prints its own detail besides.
#include <cstdio>
#include <string>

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

}  // namespace bench
