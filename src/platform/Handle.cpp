/*
 * Maps a slot index and generation to a live object through one process-wide table. Construction
 * takes a slot, Invalidate and Renew bump its generation so that older handles stop resolving, and
 * the destructor gives the slot back. The table has no lock, so threads must not use it
 * concurrently.
 */
#include "platform/Handle.h"

#include <vector>

namespace pw {
namespace {
struct Slot {
    Object* object = nullptr;  // null once invalidated
    uint32_t generation = 1;
};
struct Table {
    std::vector<Slot> slots{Slot{}};  // slot 0 is never used
    std::vector<uint32_t> freeList;
};
Table& T() {
    static Table t;
    return t;
}

Handle Acquire(Object* o) {
    Table& t = T();
    uint32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        index = uint32_t(t.slots.size());
        t.slots.push_back({});
    }
    t.slots[index].object = o;
    return {index, t.slots[index].generation};
}

void CountInvalidation() {
    uint32_t& n = handle_detail::invalidations;
    if (++n == 0) n = 1;
}
}  // namespace

Object::Object() : handle_(Acquire(this)) {}
Object::Object(const Object&) : handle_(Acquire(this)) {}
Object& Object::operator=(const Object&) { return *this; }

Object::~Object() {
    // The slot is freed here and not in Invalidate, so an invalidated object still in memory never
    // shares its slot with a new one.
    Invalidate();
    T().freeList.push_back(handle_.index);
}

bool Object::IsAlive() const { return Resolve(handle_) == this; }

void Object::Invalidate() {
    Slot& s = T().slots[handle_.index];
    // After one call the slot is at generation 2 while handle_ stays at 1, so a repeat does
    // nothing.
    if (s.generation == handle_.generation) {
        s.object = nullptr;
        ++s.generation;
        if (s.generation == 0) s.generation = 1;
        CountInvalidation();
    }
}

void Object::Renew() {
    Slot& s = T().slots[handle_.index];
    if (s.generation != handle_.generation) return;
    ++s.generation;
    if (s.generation == 0) s.generation = 1;
    handle_.generation = s.generation;
    CountInvalidation();
}

Object* Resolve(Handle h) {
    if (h.generation == 0) return nullptr;
    Table& t = T();
    if (h.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[h.index];
    return s.generation == h.generation ? s.object : nullptr;
}

}  // namespace pw
