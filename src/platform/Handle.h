#pragma once
// Generational handles. Every engine object (scene object, component) owns one slot in a global
// table; a Ref<T> stores the slot index and the generation it saw. Destroying an object bumps
// the generation at once, so every stored Ref reads as empty from that moment, even though the
// memory is released only at the end of the frame.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pw {

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 is never issued: a default Handle is empty
    bool operator==(const Handle&) const = default;
};

class Object {
public:
    Object();
    Object(const Object&);             // a copy is a new object with its own slot
    Object& operator=(const Object&);  // keeps this object's slot
    virtual ~Object();

    Handle handle() const { return handle_; }
    // False once Destroy was called on this object (or its scene object).
    bool IsAlive() const;

protected:
    friend class Scene;
    // Makes every handle to this object read as empty. Idempotent.
    void Invalidate();
    // Makes every handle to this object read as empty, as Invalidate does, while the object lives
    // on under a fresh handle (its slot's next generation): for objects that are recycled rather
    // than destroyed. Does nothing to a destroyed object.
    void Renew();

private:
    Handle handle_;
};

// The live object behind a handle, or nullptr when it was destroyed or never existed.
Object* Resolve(Handle h);

// Counts every invalidation (a destroy, or a recycle that renews the handle); never 0. While it
// stays the same, every handle that resolved before still resolves to the same object, so a
// system may keep what it resolved instead of resolving each handle again.
namespace handle_detail {
inline uint32_t invalidations = 1;  // constant-initialised, so readable before any static init
}
inline uint32_t HandleInvalidations() { return handle_detail::invalidations; }

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : h_(p ? p->handle() : Handle{}) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : h_(o.handle()) {}

    static Ref FromHandle(Handle h) {
        Ref r;
        r.h_ = h;
        return r;
    }

    T* Get() const { return static_cast<T*>(Resolve(h_)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Resolve(h_) != nullptr; }
    bool IsAlive() const { return Resolve(h_) != nullptr; }
    Handle handle() const { return h_; }
    Handle& handleRef() { return h_; }
    void Reset() { h_ = {}; }

    // Equality treats two dead handles as equal (both read as nothing).
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

private:
    Handle h_;
};

}  // namespace pw
