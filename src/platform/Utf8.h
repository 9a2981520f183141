#pragma once
// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above U+10FFFF. The
// strict check of the preference store and the lenient decoder of secured values share these
// rules, so what one writes the other reads the same way.

#include <cstddef>
#include <cstdint>

namespace pw::utf8 {

// How a sequence starting with a non-ASCII byte at p[0] (n > 0 bytes available) reads: `length`
// bytes belong to it (at least 1: the maximal prefix that can still be well formed), and
// `complete` says whether they make a whole code point.
struct Sequence {
    size_t length = 1;
    bool complete = false;
};

constexpr Sequence ReadSequence(const uint8_t* p, size_t n) {
    const uint8_t c = p[0];
    size_t len = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c == 0xE0)
        len = 3, lo = 0xA0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        len = 3;
    else if (c == 0xED)
        len = 3, hi = 0x9F;
    else if (c == 0xF0)
        len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
    else if (c == 0xF4)
        len = 4, hi = 0x8F;
    if (len == 0) return {1, false};
    size_t k = 1;
    while (k < len && k < n) {
        const uint8_t t = p[k];
        const uint8_t tlo = k == 1 ? lo : 0x80, thi = k == 1 ? hi : 0xBF;
        if (t < tlo || t > thi) break;
        ++k;
    }
    return {k, k == len};
}

}  // namespace pw::utf8
