/*
 * Replaces the global operator new and delete so that each allocation through them raises one
 * atomic counter, then hands the counter's reader to the frame statistics and runs the app. Memory
 * comes from malloc or aligned_alloc and goes back through free. The count never falls on delete,
 * so a per-frame figure is the difference between two readings.
 */
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "app/App.h"
#include "app/FrameStats.h"

// The program counts its heap allocations (operator new; not malloc called directly) so that
// --stats can report them per frame. Only the native program does this: tests and benchmarks
// have their own counters.
namespace {
// Relaxed order is enough because no other data is published through the count.
std::atomic<uint64_t> gAllocations{0};
uint64_t Allocations() { return gAllocations.load(std::memory_order_relaxed); }

// Returns null on failure; the throwing forms turn that into bad_alloc, the nothrow forms pass it
// on.
void* Allocate(std::size_t n, std::size_t align = 0) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 128.
    if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (n + align - 1) / align * align);
    // malloc(0) may return null, which would look like a failed allocation.
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = Allocate(n, std::size_t(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = Allocate(n, std::size_t(a))) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    pw::SetAllocationCounter(&Allocations);
    return pw::RunApp(argc, argv);
}
