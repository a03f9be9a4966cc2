#pragma once
// Whole-number conversions of the runtime: CInt (16 bits) and CLng (32 bits) round halves to
// the even neighbour and raise error 6 (Overflow) outside their range.
#include <cstdint>

namespace vb {

double RoundHalfEven(double value);
int16_t CInt(double value);
int32_t CLng(double value);
// The runtime's Long multiplication: error 6 (Overflow) when the product leaves 32 bits.
int32_t MultiplyLong(int32_t a, int32_t b);
// The runtime's Int (largest whole number not above) and Fix (towards zero).
double Int(double value);
double Fix(double value);

}  // namespace vb
