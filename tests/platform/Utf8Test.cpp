/*
 * Checks how many bytes ReadSequence takes from the start of a string and whether they form a
 * complete UTF-8 sequence.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace pw;

namespace {

utf8::Sequence Read(std::string_view s) {
    return utf8::ReadSequence(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace

TEST(Utf8, ASequenceIsCompleteOnlyWhenRfc3629AllowsIt) {
    struct Case {
        const char* name;
        std::string_view bytes;
        size_t length;
        bool complete;
    };
    // An incomplete sequence's length counts the bytes that still fit: E2 82 gives 2, but E0 80
    // gives 1 because 80 may not follow E0. The last literal is split because "\x98A" would be
    // read as one hex escape.
    const Case cases[] = {
        {"two bytes", "\xC3\xA9", 2, true},
        {"three bytes", "\xE2\x82\xAC", 3, true},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", 4, true},
        {"overlong two-byte lead", "\xC0\xAF", 1, false},
        {"overlong three-byte form", "\xE0\x80\xAF", 1, false},
        {"surrogate", "\xED\xA0\x80", 1, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 1, false},
        {"lead byte never used", "\xF5\x80\x80\x80", 1, false},
        {"stray continuation byte", "\x80", 1, false},
        {"cut short by the end", "\xE2\x82", 2, false},
        {"cut short by an ASCII byte",
         "\xF0\x9F\x98"
         "A",
         3, false},
    };
    for (const Case& c : cases) {
        const utf8::Sequence seq = Read(c.bytes);
        EXPECT_EQ(seq.length, c.length) << c.name;
        EXPECT_EQ(seq.complete, c.complete) << c.name;
    }
}
