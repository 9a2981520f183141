#include "util/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pw {

std::string FormatF0(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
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

}  // namespace pw
