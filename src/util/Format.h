#pragma once
// Number formatting in the invariant culture ("." as decimal point, no grouping).
#include <string>
#include <string_view>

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
// A localised text with its value filled in: the first "{0}" replaced by `value`, or `value`
// appended after a space when the text has no "{0}" ("Need {0}" -> "Need 12").
std::string FillPlaceholder(std::string text, std::string_view value);

}  // namespace pw
