/*
 * Sends failed asserts to one process-wide handler that can be swapped at run time.
 */
#include "platform/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace pw {
namespace {

void DefaultHandler(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

// Atomic, so a swap on one thread cannot tear a call on another; null is replaced before storing.
std::atomic<AssertHandler> gHandler{&DefaultHandler};

}  // namespace

AssertHandler SetAssertHandler(AssertHandler handler) { return gHandler.exchange(handler ? handler : &DefaultHandler); }

void AssertFailed(const char* condition, const char* file, int line) { gHandler.load()(condition, file, line); }

}  // namespace pw
