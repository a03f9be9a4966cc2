/*
 * Rounds and multiplies in a wider type, so that error 6 is raised before a narrowing cast could
 * overflow; Int and Fix stay in double and raise nothing.
 */
#include "vb/Conversion.h"

#include <cmath>
#include <cstdint>

#include "vb/VbError.h"

namespace vb {

double RoundHalfEven(double value) {
    return std::nearbyint(value);
}  // default FE_TONEAREST

int16_t CInt(double value) {
    // NaN compares false on both sides of the range check below, so it needs its own test.
    if (std::isnan(value)) Raise(err::Overflow);
    const double r = RoundHalfEven(value);
    // Tests the rounded value: 32767.5 becomes 32768 and raises, -32768.5 becomes -32768 and
    // passes.
    if (r < -32768.0 || r > 32767.0) Raise(err::Overflow);
    return static_cast<int16_t>(r);
}

int32_t CLng(double value) {
    if (std::isnan(value)) Raise(err::Overflow);
    const double r = RoundHalfEven(value);
    if (r < -2147483648.0 || r > 2147483647.0) Raise(err::Overflow);
    return static_cast<int32_t>(r);
}

int32_t MultiplyLong(int32_t a, int32_t b) {
    const int64_t product = static_cast<int64_t>(a) * b;
    if (product < INT32_MIN || product > INT32_MAX) Raise(err::Overflow);
    return static_cast<int32_t>(product);
}

double Int(double value) {
    return std::floor(value);
}
double Fix(double value) {
    return std::trunc(value);
}

}  // namespace vb
