#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "app/App.h"
#include "app/FrameStats.h"
#include "platform/ReplacedNew.h"

// The program counts its heap allocations (operator new; not malloc called directly) so that
// --stats can report them per frame. Only the native program does this: tests and benchmarks
// have their own counters.
namespace {
// Relaxed order is enough because no other data is published through the count.
std::atomic<uint64_t> gAllocations{0};
uint64_t Allocations() { return gAllocations.load(std::memory_order_relaxed); }

void* Allocate(std::size_t n, std::size_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (n + align - 1) / align * align);
    return std::malloc(n ? n : 1);
}
}  // namespace

// The global operator new and delete (platform/ReplacedNew.h) allocate through the counter.
void* pw::ReplacedNewAllocate(std::size_t n, std::size_t align) { return Allocate(n, align); }

int main(int argc, char** argv) {
    pw::SetAllocationCounter(&Allocations);
    return pw::RunApp(argc, argv);
}
