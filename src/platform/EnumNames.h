#pragma once
// The names of an enumeration's values, for scene files: `"printerSize": "M"` rather than 1.
// Declared beside the enumeration with PW_ENUM_NAMES(Type, Value, Value, ...); a Visit that lists
// an enumeration without one does not compile. Records (saves) still write the integer.
#include <cstdint>
#include <span>

namespace pw {

struct EnumName {
    int32_t value;
    const char* name;
};
using EnumNames = std::span<const EnumName>;

// The name of `value`, or nullptr when the table has none (a combination of flags, say).
inline const char* EnumNameOf(EnumNames names, int32_t value) {
    for (const EnumName& n : names)
        if (n.value == value) return n.name;
    return nullptr;
}

}  // namespace pw

// PW_ENUM_NAMES(PartSize, S, M, L) declares the names of PartSize's values, each its C++ name.
// Put it in the enumeration's namespace, after the enumeration (after the class for a nested one,
// naming it Class::Enum); argument-dependent lookup finds it from Visit.
#define PW_ENUM_NAMES(E, ...)                                                           \
    inline ::pw::EnumNames EnumNamesOf(E) {                                             \
        static constexpr ::pw::EnumName kNames[] = {PW_ENUM_FOR_EACH_(E, __VA_ARGS__)}; \
        return kNames;                                                                  \
    }
#define PW_ENUM_ENTRY_(E, v) ::pw::EnumName{static_cast<int32_t>(E::v), #v},
#define PW_ENUM_PARENS_ ()
#define PW_ENUM_EXPAND_(...) PW_ENUM_EXPAND3_(PW_ENUM_EXPAND3_(PW_ENUM_EXPAND3_(PW_ENUM_EXPAND3_(__VA_ARGS__))))
#define PW_ENUM_EXPAND3_(...) PW_ENUM_EXPAND2_(PW_ENUM_EXPAND2_(PW_ENUM_EXPAND2_(PW_ENUM_EXPAND2_(__VA_ARGS__))))
#define PW_ENUM_EXPAND2_(...) PW_ENUM_EXPAND1_(PW_ENUM_EXPAND1_(PW_ENUM_EXPAND1_(PW_ENUM_EXPAND1_(__VA_ARGS__))))
#define PW_ENUM_EXPAND1_(...) __VA_ARGS__
#define PW_ENUM_FOR_EACH_(E, ...) __VA_OPT__(PW_ENUM_EXPAND_(PW_ENUM_FOR_EACH_STEP_(E, __VA_ARGS__)))
#define PW_ENUM_FOR_EACH_STEP_(E, a, ...) \
    PW_ENUM_ENTRY_(E, a) __VA_OPT__(PW_ENUM_FOR_EACH_AGAIN_ PW_ENUM_PARENS_(E, __VA_ARGS__))
#define PW_ENUM_FOR_EACH_AGAIN_() PW_ENUM_FOR_EACH_STEP_
