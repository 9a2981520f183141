#pragma once
// Shared by the fuzz targets: a property that must hold for every input; a failure aborts, so
// libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#define PW_FUZZ_CHECK(cond)                                                                     \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)
