/*
 * Turns floating-point numbers into text and inserts a value into a message. The two general
 * formatters try rising precisions until the text parses back to the same number, then rewrite
 * exponent forms plainly for mid-range magnitudes. The display formatter first rounds through text
 * and passes the result to the double version. Nothing is kept between calls, and the number
 * formatters deal with NaN and the infinities before anything else.
 */
#include "util/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pw {

std::string FormatF0(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // printf's own rounding would take the exact tie 12.5 to the even 12; rounding first leaves it
    // no fraction to decide on.
    const double r = std::round(value);  // half away from zero
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    std::string s = buf;
    if (r == 0 && std::signbit(value) && value != 0) s = "-0";
    return s;
}

std::string FormatGeneral(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // Nine significant digits tell any two floats apart, so the loop ends with text that reads
    // back. For 12.6f it tries 1e+01, then 13, and stops at 12.6.
    for (int prec = 1; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, double(value));
        if (std::strtof(buf, nullptr) == value) break;
    }
    std::string s = buf;
    // %g switches to an exponent from 1e(prec); print plainly up to 1e15 as the invariant "G" does.
    if (s.find('e') != std::string::npos && std::fabs(value) >= 1e-5f && std::fabs(value) < 1e15f) {
        std::snprintf(buf, sizeof buf, "%.9f", double(value));
        std::string f = buf;
        // Trim to the digits that the shortest form has.
        while (!f.empty() && f.back() == '0') f.pop_back();
        if (!f.empty() && f.back() == '.') f.pop_back();
        if (std::fabs(value) >= 1) {
            const double back = std::strtod(f.c_str(), nullptr);
            if (float(back) == value) {
                // Prefer the integer form when it reads back exactly.
                std::snprintf(buf, sizeof buf, "%.0f", double(value));
                if (std::strtof(buf, nullptr) == value) f = buf;
            }
        }
        s = f;
    }
    return s;
}

std::string FormatGeneralDouble(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    int prec = 1;
    for (; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    if (prec > 17) prec = 17;
    std::string s = buf;
    if (s.find('e') != std::string::npos && std::fabs(value) >= 1e-5 && std::fabs(value) < 1e15) {
        // The same significant digits written plainly: as many decimals as lie below them.
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, value);
        const char* e = std::strchr(buf, 'e');
        const int exponent = e ? std::atoi(e + 1) : 0;
        // For 0.000015 the shortest form is 1.5e-05, so prec is 2 and exponent is -5, giving 2 - 1
        // + 5 = 6 decimals. For 300 the sum is -2, which max raises to 0.
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, prec - 1 - exponent), value);
        s = buf;
    }
    return s;
}

std::string FormatDisplay(double value) {
    if (!std::isfinite(value)) return FormatGeneralDouble(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7g", value);
    const double rounded = std::strtod(buf, nullptr);
    return FormatGeneralDouble(rounded == 0 ? 0.0 : rounded);  // no "-0"
}

std::string FillPlaceholder(std::string text, std::string_view value) {
    // The search runs once, so a {0} inside the inserted value stays as it is.
    if (const size_t at = text.find("{0}"); at != std::string::npos)
        text.replace(at, 3, value);
    else
        text.append(" ").append(value);
    return text;
}

}  // namespace pw
