#pragma once
// Every replaceable global operator new and delete, over one allocation function, for programs
// that count their heap allocations (the game's --stats, the tests' and benchmarks' counter).
// The including file defines
//   void* pw::ReplacedNewAllocate(std::size_t size, std::size_t align);
// (align 0 for the default alignment; nullptr when out of memory) with storage that std::free
// releases. Include this header in exactly one source file of a program: the operators are
// definitions, not declarations.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace pw {
void* ReplacedNewAllocate(std::size_t size, std::size_t align);
}  // namespace pw

void* operator new(std::size_t n) {
    if (void* p = pw::ReplacedNewAllocate(n, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = pw::ReplacedNewAllocate(n, 0)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return pw::ReplacedNewAllocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return pw::ReplacedNewAllocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = pw::ReplacedNewAllocate(n, std::size_t(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = pw::ReplacedNewAllocate(n, std::size_t(a))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return pw::ReplacedNewAllocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return pw::ReplacedNewAllocate(n, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
