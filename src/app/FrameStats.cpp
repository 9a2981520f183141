/*
 * Sorts frame times into a fixed array of logarithmic bins, so percentiles can be read without
 * storing single frames. Add updates bins, sums and maxima together; PercentileMs walks the bins
 * from the fastest up, and Summary formats the totals. The allocation counter is a separate
 * process-wide pointer, only stored and handed back here.
 */
#include "app/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pw {
namespace {
AllocationCountFn gAllocationCounter = nullptr;

// Counts the 1.02 steps from kMinMs to ms, rounded down: 1 ms gives ln(1000)/ln(1.02) = 348.8, so
// bin 348.
int BinOf(double ms) {
    if (!(ms > FrameStats::kMinMs)) return 0;  // also NaN
    const double b = std::log(ms / FrameStats::kMinMs) / std::log(FrameStats::kBinRatio);
    // Compared as a double first: converting an infinite value to int is undefined.
    return b >= double(FrameStats::kBins - 1) ? FrameStats::kBins - 1 : int(b);
}
}  // namespace

void SetAllocationCounter(AllocationCountFn fn) { gAllocationCounter = fn; }
AllocationCountFn GetAllocationCounter() { return gAllocationCounter; }

void FrameStats::Add(double ms, int drawCalls3d, int drawCallsUi, uint64_t allocations) {
    // Negative and NaN times count as 0; a NaN would stay in sumMs_ for good.
    if (!(ms >= 0)) ms = 0;
    ++bins_[size_t(BinOf(ms))];
    ++frames_;
    sumMs_ += ms;
    maxMs_ = std::max(maxMs_, ms);
    draw3d_ += uint64_t(std::max(drawCalls3d, 0));
    drawUi_ += uint64_t(std::max(drawCallsUi, 0));
    allocs_ += allocations;
    maxDraw3d_ = std::max(maxDraw3d_, drawCalls3d);
    maxDrawUi_ = std::max(maxDrawUi_, drawCallsUi);
    maxAllocs_ = std::max(maxAllocs_, allocations);
}

double FrameStats::PercentileMs(double p) const {
    if (frames_ == 0) return 0;
    p = std::clamp(p, 0.0, 1.0);
    // The frame of rank ceil(p * n), counting from 1: p50 of 1..100 is the 50th.
    const uint64_t rank = std::max<uint64_t>(1, uint64_t(std::ceil(p * double(frames_))));
    if (rank >= frames_) return maxMs_;  // the slowest frame is known exactly
    uint64_t seen = 0;
    for (int b = 0; b < kBins; ++b) {
        seen += bins_[size_t(b)];
        if (seen >= rank) {
            const double mid = kMinMs * std::pow(kBinRatio, double(b) + 0.5);
            // The middle can exceed every recorded time: two frames of 0.985 ms share bin 348,
            // whose middle is 0.993, so the maximum caps it.
            return std::min(mid, maxMs_);
        }
    }
    return maxMs_;
}

std::string FrameStats::Summary(bool countsAllocations) const {
    const double n = frames_ ? double(frames_) : 1.0;
    char allocs[96];
    if (countsAllocations)
        std::snprintf(allocs, sizeof allocs, "allocs=%.2f/frame allocsMax=%llu", double(allocs_) / n,
                      static_cast<unsigned long long>(maxAllocs_));
    else
        std::snprintf(allocs, sizeof allocs, "allocs=n/a");
    char line[384];
    std::snprintf(line, sizeof line,
                  "frames=%llu mean=%.3fms p50=%.3fms p95=%.3fms p99=%.3fms max=%.3fms draw3d=%.1f/frame "
                  "draw3dMax=%d drawUi=%.1f/frame drawUiMax=%d %s",
                  static_cast<unsigned long long>(frames_), meanMs(), PercentileMs(0.5), PercentileMs(0.95),
                  PercentileMs(0.99), maxMs_, double(draw3d_) / n, maxDraw3d_, double(drawUi_) / n, maxDrawUi_, allocs);
    return line;
}

}  // namespace pw
