#pragma once
// An ordered list of parameterless handlers, added and removed by identity (object and method),
// like a multicast delegate. Raising with no handlers does nothing. Handlers may add or remove
// handlers while the event is being raised: the raise walks a snapshot of the list as it was.
#include <algorithm>
#include <cstring>
#include <vector>

namespace pw {

class Event {
public:
    template <class T>
    void Add(T* object, void (T::*method)()) {
        Entry e;
        e.object = object;
        e.call = [](void* o, const Entry& self) {
            void (T::*m)();
            std::memcpy(&m, self.method, sizeof m);
            (static_cast<T*>(o)->*m)();
        };
        static_assert(sizeof(method) <= sizeof(e.method));
        std::memcpy(e.method, &method, sizeof method);
        e.methodSize = sizeof method;
        handlers_.push_back(e);
        // The snapshot a raise takes has room already: an event raised first in play (a level's
        // end) allocates nothing.
        snapshot_.reserve(handlers_.capacity());
    }

    // Removes the last handler with this identity, as a delegate's "-=" does.
    template <class T>
    void Remove(T* object, void (T::*method)()) {
        for (size_t i = handlers_.size(); i-- > 0;) {
            const Entry& e = handlers_[i];
            if (e.object == object && e.methodSize == sizeof method &&
                std::memcmp(e.method, &method, sizeof method) == 0) {
                handlers_.erase(handlers_.begin() + long(i));
                return;
            }
        }
    }

    void Raise() {
        if (handlers_.empty()) return;
        snapshot_ = handlers_;
        std::vector<Entry> local;
        local.swap(snapshot_);
        for (const Entry& e : local) e.call(e.object, e);
        if (snapshot_.capacity() < local.capacity()) snapshot_.swap(local);
    }

    size_t size() const { return handlers_.size(); }
    void Clear() { handlers_.clear(); }

private:
    struct Entry {
        void* object = nullptr;
        void (*call)(void*, const Entry&) = nullptr;
        alignas(void*) unsigned char method[16] = {};
        size_t methodSize = 0;
    };
    std::vector<Entry> handlers_;
    std::vector<Entry> snapshot_;
};

}  // namespace pw
