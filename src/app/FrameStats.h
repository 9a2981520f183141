#pragma once
// Frame statistics for --stats, over every frame of a run however long: frame times go into a
// streaming histogram of fixed size (log-spaced bins, 2 % wide, from 1 µs to 100 s), so memory
// stays constant and percentiles are read to within a bin; mean and max are exact. Draw calls
// (3D and UI) and heap allocations per frame are summed, with their maxima.
#include <array>
#include <cstdint>
#include <string>

namespace pw {

class FrameStats {
public:
    static constexpr double kMinMs = 0.001;    // lower edge of the first bin
    static constexpr double kBinRatio = 1.02;  // each bin's upper edge over its lower edge
    static constexpr int kBins = 931;          // up to about 1e5 ms; longer frames land in the last

    // One frame: its time in milliseconds, its draw calls, the allocations it made.
    void Add(double ms, int drawCalls3d, int drawCallsUi, uint64_t allocations);

    uint64_t frames() const { return frames_; }
    double meanMs() const { return frames_ ? sumMs_ / double(frames_) : 0.0; }
    double maxMs() const { return maxMs_; }
    // The frame time below which a share `p` (0..1) of the frames fall: the middle of the bin
    // that holds that frame, never above the slowest frame (which p = 1 gives exactly). 0 without
    // frames.
    double PercentileMs(double p) const;

    // "frames=... mean=...ms p50=... p95=... p99=... max=... draw3d=... drawUi=... allocs=...";
    // `countsAllocations` false prints "allocs=n/a" (the program cannot count them).
    std::string Summary(bool countsAllocations) const;

private:
    std::array<uint64_t, kBins> bins_{};
    uint64_t frames_ = 0;
    double sumMs_ = 0, maxMs_ = 0;
    uint64_t draw3d_ = 0, drawUi_ = 0, allocs_ = 0;
    int maxDraw3d_ = 0, maxDrawUi_ = 0;
    uint64_t maxAllocs_ = 0;
};

// Heap allocations by the whole process so far, for --stats. The program's main installs a
// counter (it replaces operator new); without one (tests, the browser build) it stays null.
using AllocationCountFn = uint64_t (*)();
void SetAllocationCounter(AllocationCountFn fn);
AllocationCountFn GetAllocationCounter();

}  // namespace pw
