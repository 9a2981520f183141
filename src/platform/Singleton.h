#pragma once
// One reachable instance per manager type.
//
// A manager derives from Singleton<Itself>. Its Awake registers it; a second copy of the same type
// destroys its own scene object at creation, and the first stays registered. Instance() returns
// the registered one or, when none is registered (or it was destroyed, e.g. by a scene reload),
// the first active object of the type, found through the scene's type index (not a scan).
// A stale instance from a previous scene is never returned: the stored handle reads as empty once
// its object is destroyed.
#include "platform/Engine.h"
#include "platform/Scene.h"

namespace pw {

template <class T>
class Singleton : public Component {
public:
    static T* Instance() {
        if (T* t = instance_.Get()) return t;
        Engine* e = Engine::TryGet();
        if (!e) return nullptr;
        T* found = e->scene().template FindFirst<T>();
        instance_ = found;
        return found;
    }

    // Subclasses that override Awake call Singleton<T>::Awake() first and stop when it returns
    // false (this copy is a duplicate and is being destroyed).
    void Awake() override { Register(); }

protected:
    bool Register() {
        T* current = instance_.Get();
        if (current && current != static_cast<T*>(this)) {
            scene().Destroy(&gameObject());
            return false;
        }
        instance_ = static_cast<T*>(this);
        return true;
    }

private:
    static inline Ref<T> instance_;
};

}  // namespace pw
