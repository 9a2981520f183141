#pragma once
// Text counters: a number shown in a text counts from one value to another over a time (the
// tween library's default ease). The text shows the start value at once and the converted value
// on every update; the tween is dropped if the text dies. Each returns the running tween.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Tweens.h"

namespace pw {

class Text;

class TextCounter {
public:
    // Integers: the plain decimal text unless a converter is given. Rich-text labels are Texts
    // too, so their counters are these.
    static Tween CountInt(Text& text, int from, int to, float duration, std::function<std::string(int)> converter = {});
    // Floats: the general text form ("12.5") unless a converter is given.
    static Tween CountFloat(Text& text, float from, float to, float duration,
                            std::function<std::string(float)> converter = {});
    static Tween CountLong(Text& text, int64_t from, int64_t to, float duration,
                           std::function<std::string(int64_t)> converter = {});
    static Tween CountDouble(Text& text, double from, double to, float duration,
                             std::function<std::string(double)> converter = {});
};

}  // namespace pw
