/*
 * Each counter settles on a converter, writes the start value to the text, and starts a tween
 * whose setter converts and writes each new value. The four differ just in number type and default
 * format. The text's handle goes along with the tween to tie it to the text's life.
 */
#include "presentation/TextCounter.h"

#include <utility>

#include "platform/Ui.h"
#include "util/Format.h"

namespace pw {

namespace {
// The setter owns the converter; a dead text is skipped (the tween is dropped with it anyway).
template <class V>
auto Show(Text& text, std::function<std::string(V)> convert) {
    // Holds a Ref instead of the reference passed in, because the setter runs long after the call
    // has returned.
    return [ref = Ref<Text>(&text), convert = std::move(convert)](V v) {
        if (Text* t = ref.Get()) t->SetText(convert(v));
    };
}
}  // namespace

Tween TextCounter::CountInt(Text& text, int from, int to, float duration, std::function<std::string(int)> converter) {
    if (!converter) converter = [](int v) { return std::to_string(v); };
    // Has to come before the converter is moved into the setter; after the move it can't be relied
    // on.
    text.SetText(converter(from));
    return Tweens::Get().Int(from, to, duration, Show<int>(text, std::move(converter)), text.handle());
}

Tween TextCounter::CountFloat(Text& text, float from, float to, float duration,
                              std::function<std::string(float)> converter) {
    if (!converter) converter = [](float v) { return FormatGeneral(v); };
    text.SetText(converter(from));
    return Tweens::Get().Float(from, to, duration, Show<float>(text, std::move(converter)), text.handle());
}

Tween TextCounter::CountLong(Text& text, int64_t from, int64_t to, float duration,
                             std::function<std::string(int64_t)> converter) {
    // Takes 64-bit values, for totals beyond the int limit of 2147483647.
    if (!converter) converter = [](int64_t v) { return std::to_string(v); };
    text.SetText(converter(from));
    return Tweens::Get().Long(from, to, duration, Show<int64_t>(text, std::move(converter)), text.handle());
}

Tween TextCounter::CountDouble(Text& text, double from, double to, float duration,
                               std::function<std::string(double)> converter) {
    if (!converter) converter = [](double v) { return FormatGeneralDouble(v); };
    text.SetText(converter(from));
    return Tweens::Get().Double(from, to, duration, Show<double>(text, std::move(converter)), text.handle());
}

}  // namespace pw
