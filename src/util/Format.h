#pragma once
// Number formatting in the invariant culture ("." as decimal point, no grouping).
#include <string>

namespace pw {

// Fixed-point with no decimals, rounded half away from zero ("F0"): 12.5 -> "13", -0.4 -> "-0".
std::string FormatF0(double value);
// General format: the shortest text that reads back as the same 32-bit float, without an
// exponent for magnitudes in [1e-5, 1e15): 12.6 -> "12.6", 300 -> "300".
std::string FormatGeneral(float value);
// The same for a double: the shortest text that reads back as the same 64-bit value, without an
// exponent for magnitudes in [1e-5, 1e15): 0.1 -> "0.1", 1e15 -> "1e+15".
std::string FormatGeneralDouble(double value);
// A number for the player to read (prices, rates): at most 7 significant digits, then as
// FormatGeneralDouble, so float noise never shows: 234.99997 -> "235", 0.1f -> "0.1".
std::string FormatDisplay(double value);

}  // namespace pw
