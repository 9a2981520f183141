#pragma once
// Animation parameters of a character: named bool, float and int values that game code sets and
// the presentation reads to pose the procedural characters ("Move", "MoveSpeed", "CarrySize").
//
// A small flat list searched by name: a character has a handful of parameters, so a linear
// search beats hashing, and once a name exists setting it again never allocates. A name holds
// one value of one type; setting it with another type changes its type (the last write wins),
// and reading it as another type gives that type's default (false, 0).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Scene.h"

namespace pw {

enum class AnimatorParameterType : int32_t { Bool = 0, Float = 1, Int = 2 };
PW_ENUM_NAMES(AnimatorParameterType, Bool, Float, Int)

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    bool boolValue = false;
    float floatValue = 0;
    int32_t intValue = 0;

    // Authored as {"name": "Move", "type": "Bool", "value": 1} (or the type's integer).
    void Visit(Fields& f);
};

class Animator final : public Component {
public:
    // Authored defaults; the live values are kept in the same list.
    std::vector<AnimatorParameter> parameters;

    void Visit(Fields& f) override { f("parameters", parameters); }

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int32_t value);
    int32_t GetInteger(std::string_view name) const;
    bool HasParameter(std::string_view name) const { return Find(name) != nullptr; }
    // Bumps on every change of a value, so a reader can skip re-posing an unchanged character.
    uint32_t version() const { return version_; }

private:
    const AnimatorParameter* Find(std::string_view name) const;
    AnimatorParameter& Slot(std::string_view name, AnimatorParameterType type);

    uint32_t version_ = 0;
};

}  // namespace pw
