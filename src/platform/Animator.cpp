/*
 * Stores a character's parameters in one list and counts the changes. Setters reach their entry
 * through Slot, which creates or retypes it, and Store then writes the value; getters use Find and
 * add nothing.
 */
#include "platform/Animator.h"

namespace pw {

PW_COMPONENT(Animator);

void AnimatorParameter::Visit(Fields& f) {
    f("name", name);
    f("type", type);
    // One authored number carries the value of any type.
    double value = type == AnimatorParameterType::Bool  ? (boolValue ? 1.0 : 0.0)
                   : type == AnimatorParameterType::Int ? double(intValue)
                                                        : double(floatValue);
    f("value", value);
    if (f.mode() == Fields::Mode::Read || f.mode() == Fields::Mode::Inspect) {
        // A type number outside the enum falls back to Float.
        if (type != AnimatorParameterType::Bool && type != AnimatorParameterType::Int)
            type = AnimatorParameterType::Float;
        // Fills all three fields whatever the type: 2.7 gives true, 2 and 2.7.
        boolValue = value != 0;
        intValue = int32_t(value);
        floatValue = float(value);
    }
}

const AnimatorParameter* Animator::Find(std::string_view name) const {
    for (const AnimatorParameter& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

AnimatorParameter& Animator::Slot(std::string_view name, AnimatorParameterType type) {
    for (AnimatorParameter& p : parameters) {
        if (p.name != name) continue;
        if (p.type != type) {
            p.type = type;
            // Counted here because Store may see no change: a Bool entry retyped by SetFloat(name,
            // 0) can already hold floatValue 0.
            ++version_;
        }
        return p;
    }
    ++version_;
    // The reference lasts only until the list grows again, so the setters use it at once.
    AnimatorParameter& p = parameters.emplace_back();
    p.name.assign(name.data(), name.size());
    p.type = type;
    return p;
}

template <class T>
static void Store(T& slot, T value, uint32_t& version) {
    // Rewriting an equal value leaves the version alone. A new name set to 3 raises it twice, once
    // in Slot and once here.
    if (slot == value) return;
    slot = value;
    ++version;
}

void Animator::SetBool(std::string_view name, bool value) {
    Store(Slot(name, AnimatorParameterType::Bool).boolValue, value, version_);
}
void Animator::SetFloat(std::string_view name, float value) {
    Store(Slot(name, AnimatorParameterType::Float).floatValue, value, version_);
}
void Animator::SetInteger(std::string_view name, int32_t value) {
    Store(Slot(name, AnimatorParameterType::Int).intValue, value, version_);
}

bool Animator::GetBool(std::string_view name) const {
    const AnimatorParameter* p = Find(name);
    return p && p->type == AnimatorParameterType::Bool && p->boolValue;
}
float Animator::GetFloat(std::string_view name) const {
    const AnimatorParameter* p = Find(name);
    return p && p->type == AnimatorParameterType::Float ? p->floatValue : 0.f;
}
int32_t Animator::GetInteger(std::string_view name) const {
    const AnimatorParameter* p = Find(name);
    return p && p->type == AnimatorParameterType::Int ? p->intValue : 0;
}

}  // namespace pw
