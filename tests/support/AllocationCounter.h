#pragma once
// Counts heap allocations, for benchmarks and tests that check a steady state allocates nothing.
// It replaces the global operator new and delete and, on glibc without a sanitizer, malloc and
// its family as well (forwarding to glibc's own entry points), so allocations made through C
// code, the C++ library or third-party libraries are seen too. Include it in exactly one source
// file of an executable (each test file and each benchmark is its own executable).
//
// Under AddressSanitizer the sanitizer owns malloc, so only operator new is counted there;
// `CountsMalloc()` says which applies.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/ReplacedNew.h"

#if defined(__GLIBC__)
#include <execinfo.h>
#include <unistd.h>
#define PW_ALLOC_CAN_SAMPLE 1
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PW_ALLOC_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PW_ALLOC_SANITIZED 1
#endif
#if defined(__GLIBC__) && !defined(PW_ALLOC_SANITIZED) && !defined(__EMSCRIPTEN__)
#define PW_ALLOC_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
#endif

namespace pw {

class AllocationCounter {
public:
    // Allocations by every thread since the program started.
    static uint64_t Total() { return total().load(std::memory_order_relaxed); }
    // Allocations by the calling thread (a benchmark's own thread, not a writer thread).
    static uint64_t ThisThread() { return thread(); }
    // Whether malloc, calloc, realloc and the aligned forms are counted (not only operator new).
    static constexpr bool CountsMalloc() {
#ifdef PW_ALLOC_COUNTS_MALLOC
        return true;
#else
        return false;
#endif
    }

    static void Count() {
        const uint64_t n = total().fetch_add(1, std::memory_order_relaxed) + 1;
        ++thread();
#ifdef PW_ALLOC_CAN_SAMPLE
        if (sampleEvery() && n % sampleEvery() == 0) Sample();
#else
        (void)n;
#endif
    }

    // Finding what allocates: from now on every `every`th allocation (0 stops) writes its call
    // stack to the file descriptor `fd` (glibc's backtrace_symbols_fd: "binary(+offset)" lines,
    // for addr2line), followed by a line "--". The stack is taken without allocating.
    static void StartSampling(uint64_t every, int fd) {
#ifdef PW_ALLOC_CAN_SAMPLE
        void* warm[2];
        backtrace(warm, 2);  // its first call loads the unwinder, which allocates
        sampleFd() = fd;
        sampleEvery() = every;
#else
        (void)every;
        (void)fd;
#endif
    }

    // operator new's storage. With malloc interposed the count happens there, once.
    static void* Allocate(std::size_t n, std::size_t align = 0) {
#ifndef PW_ALLOC_COUNTS_MALLOC
        Count();
#endif
        if (align > alignof(std::max_align_t)) return std::aligned_alloc(align, (n + align - 1) / align * align);
        return std::malloc(n ? n : 1);
    }

private:
#ifdef PW_ALLOC_CAN_SAMPLE
    static void Sample() {
        static thread_local bool inside = false;
        if (inside) return;
        inside = true;
        void* frames[24];
        const int n = backtrace(frames, 24);
        backtrace_symbols_fd(frames, n, sampleFd());
        static const char sep[] = "--\n";
        [[maybe_unused]] auto w = ::write(sampleFd(), sep, sizeof sep - 1);
        inside = false;
    }
#endif
    static uint64_t& sampleEvery() {
        static uint64_t every = 0;
        return every;
    }
    static int& sampleFd() {
        static int fd = 2;
        return fd;
    }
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

#ifdef PW_ALLOC_COUNTS_MALLOC
extern "C" {
void* malloc(std::size_t n) {
    pw::AllocationCounter::Count();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    pw::AllocationCounter::Count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    pw::AllocationCounter::Count();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t align, std::size_t n) {
    pw::AllocationCounter::Count();
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    pw::AllocationCounter::Count();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    pw::AllocationCounter::Count();
    void* p = __libc_memalign(align, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif

// The global operator new and delete (platform/ReplacedNew.h) allocate through the counter.
void* pw::ReplacedNewAllocate(std::size_t n, std::size_t align) { return pw::AllocationCounter::Allocate(n, align); }
