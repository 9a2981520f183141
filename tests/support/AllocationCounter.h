#pragma once
// Counts heap allocations, for benchmarks and tests that check a steady state allocates nothing.
// It replaces the global operator new and delete, so include it in exactly one source file of
// an executable (each test file and each benchmark is its own executable).
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace pw {

class AllocationCounter {
public:
    // Allocations by every thread since the program started.
    static uint64_t Total() { return total().load(std::memory_order_relaxed); }
    // Allocations by the calling thread (a benchmark's own thread, not a writer thread).
    static uint64_t ThisThread() { return thread(); }

    static void* Allocate(std::size_t n, std::size_t align = 0) {
        total().fetch_add(1, std::memory_order_relaxed);
        ++thread();
        if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (n + align - 1) / align * align);
        return std::malloc(n ? n : 1);
    }

private:
    static std::atomic<uint64_t>& total() {
        static std::atomic<uint64_t> t{0};
        return t;
    }
    static uint64_t& thread() {
        static thread_local uint64_t t = 0;
        return t;
    }
};

}  // namespace pw

void* operator new(std::size_t n) {
    if (void* p = pw::AllocationCounter::Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = pw::AllocationCounter::Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return pw::AllocationCounter::Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return pw::AllocationCounter::Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = pw::AllocationCounter::Allocate(n, std::size_t(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = pw::AllocationCounter::Allocate(n, std::size_t(a))) return p;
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
