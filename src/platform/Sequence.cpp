/*
 * Runs coroutines in reusable slots and recycles the memory of their frames. Start takes the
 * coroutine out of its Task and runs it to its first wait, where an awaiter writes a wake
 * condition into the promise; FramePass or FixedPass later tests that condition and calls Resume.
 * Resume lists the running index in resuming_, so that Finish puts off destroying a frame whose
 * code is still executing.
 */
#include "platform/Sequence.h"

#include <algorithm>

#include "platform/Scene.h"

namespace pw {

namespace {
// Frames up to kLargest bytes are kept in free lists by 64-byte size class; the memory of a free
// frame holds the link to the next one. Larger frames go to the heap every time.
constexpr std::size_t kClass = 64;
constexpr std::size_t kLargest = 4096;
struct FreeFrame {
    FreeFrame* next;
};
FreeFrame* gFreeFrames[kLargest / kClass] = {};

// Rounds up to a zero-based class: 1 to 64 bytes give 0, 65 gives 1 and 4096 gives 63, the last
// list. Size 0 would wrap around, so callers send it to the heap first.
std::size_t FrameClass(std::size_t size) { return (size + kClass - 1) / kClass - 1; }

// Under AddressSanitizer every frame comes from the heap, so a frame used after its end is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycleFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycleFrames = false;
#else
constexpr bool kRecycleFrames = true;
#endif
#else
constexpr bool kRecycleFrames = true;
#endif
}  // namespace

void* Task::promise_type::operator new(std::size_t size) {
    if (!kRecycleFrames || size == 0 || size > kLargest) return ::operator new(size);
    const std::size_t c = FrameClass(size);
    if (FreeFrame* f = gFreeFrames[c]) {
        gFreeFrames[c] = f->next;
        return f;
    }
    // Allocates the full class size, so the block fits any later frame of that class: 100 bytes
    // fall in class 1 and take 128.
    return ::operator new((c + 1) * kClass);
}

void Task::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    if (!frame) return;
    // Must match the test in operator new, since a larger size would index past the end of the
    // lists.
    if (!kRecycleFrames || size == 0 || size > kLargest) {
        ::operator delete(frame);
        return;
    }
    auto* f = static_cast<FreeFrame*>(frame);
    const std::size_t c = FrameClass(size);
    f->next = gFreeFrames[c];
    gFreeFrames[c] = f;
}

void WaitAwaiter::await_suspend(Task::Handle h) const noexcept {
    auto& p = h.promise();
    Sequences& s = CurrentSequences();
    p.wake = kind;
    switch (kind) {
        case WakeKind::GameTime:
            // Counts from the stored clock, not from a fresh reading: at gameTime 2.0, a wait of
            // 0.25 s sets wakeAt to 2.25.
            p.wakeAt = s.gameTime + double(seconds);
            p.suspendedAt = s.frame;
            break;
        case WakeKind::RealTime:
            p.wakeAt = s.realTime + double(seconds);
            p.suspendedAt = s.frame;
            break;
        case WakeKind::NextFrame:
            p.suspendedAt = s.frame;
            break;
        case WakeKind::NextFixedStep:
            p.suspendedAt = s.fixedStep;
            break;
        default:
            break;
    }
}

Sequences::Sequences() {
    entries_.reserve(256);
    free_.reserve(256);
    resuming_.reserve(16);
}

Sequences::~Sequences() { Clear(); }

void Sequences::Clear() {
    for (auto& e : entries_)
        if (e.running) {
            e.coro.destroy();
            e.running = false;
        }
    entries_.clear();
    free_.clear();
}

SequenceHandle Sequences::Start(Component* owner, Task task) {
    Task::Handle h = task.Release();
    if (!h) return {};
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = uint32_t(entries_.size());
        entries_.push_back({});
    }
    Entry& e = entries_[index];
    e.coro = h;
    e.owner = owner;
    e.running = true;
    // Built before Resume, because the body may end at once and Finish then raises the generation;
    // the returned handle correctly reads as no longer running.
    const SequenceHandle handle{index, e.generation};
    Resume(index);
    return handle;
}

void Sequences::Resume(uint32_t index) {
    Task::Handle h = entries_[index].coro;
    h.promise().wake = WakeKind::None;
    resuming_.push_back(index);
    h.resume();  // may start sequences and grow entries_: no references across this call
    resuming_.pop_back();
    // The index has to be off resuming_ by now, or Finish would only set stopRequested again. A
    // body that returned stays suspended at its end until it is destroyed here.
    if (h.done() || entries_[index].stopRequested) Finish(index);
}

void Sequences::Finish(uint32_t index) {
    Entry& e = entries_[index];
    if (!e.running) return;
    if (std::find(resuming_.begin(), resuming_.end(), index) !=
        resuming_.end()) {  // its frame is executing: end it once it suspends
        e.stopRequested = true;
        return;
    }
    e.stopRequested = false;
    e.coro.destroy();
    e.coro = {};
    e.running = false;
    e.owner.Reset();
    // Skips 0 when the counter wraps, because a default SequenceHandle carries generation 0 and
    // must match no slot.
    if (++e.generation == 0) e.generation = 1;
    free_.push_back(index);
}

Sequences::Entry* Sequences::Find(SequenceHandle h) {
    if (h.index >= entries_.size()) return nullptr;
    Entry& e = entries_[h.index];
    return e.running && e.generation == h.generation ? &e : nullptr;
}

void Sequences::Stop(SequenceHandle h) {
    if (Find(h)) Finish(h.index);
}

bool Sequences::IsRunning(SequenceHandle h) const { return const_cast<Sequences*>(this)->Find(h) != nullptr; }

void Sequences::StopAll(const Component* owner) {
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        // Sequences whose owner is already gone end here too, whichever owner was passed.
        if (e.running && (e.owner.Get() == owner || !e.owner)) {
            // A running sequence cannot stop itself from inside (it is suspended only when not running).
            Finish(i);
        }
    }
}

void Sequences::DropDead() {
    for (uint32_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].running && !entries_[i].owner) Finish(i);
}

size_t Sequences::RunningCount() const {
    size_t n = 0;
    for (auto& e : entries_) n += e.running ? 1 : 0;
    return n;
}

void Sequences::FramePass(double gTime, double rTime, uint64_t frameNo) {
    gameTime = gTime;
    realTime = rTime;
    frame = frameNo;
    const uint32_t count = uint32_t(entries_.size());  // sequences started now wait for the next pass
    for (uint32_t i = 0; i < count; ++i) {
        Entry& e = entries_[i];
        if (!e.running) continue;
        // Tested before the predicate as well, since a predicate may read its owner.
        if (!e.owner) {
            Finish(i);
            continue;
        }
        auto& p = e.coro.promise();
        bool wake = false;
        switch (p.wake) {
            case WakeKind::GameTime:
                // The frame test holds back a zero-second wait, and a sequence started during this
                // pass in a reused slot, until a later frame. The slack absorbs rounding in the
                // clock: with wakeAt 0.25, a time of 0.2499999999 is enough.
                wake = p.suspendedAt < frameNo && gTime >= p.wakeAt - 1e-9;
                break;
            case WakeKind::RealTime:
                wake = p.suspendedAt < frameNo && rTime >= p.wakeAt - 1e-9;
                break;
            case WakeKind::NextFrame:
                wake = p.suspendedAt < frameNo;
                break;
            case WakeKind::Predicate:
                wake = p.predicate(p.predicateState);
                break;
            default:
                break;
        }
        if (wake) Resume(i);
    }
}

void Sequences::FixedPass(uint64_t step) {
    fixedStep = step;
    const uint32_t count = uint32_t(entries_.size());
    for (uint32_t i = 0; i < count; ++i) {
        Entry& e = entries_[i];
        // Other kinds of wait are left to FramePass, even when their owner is gone.
        if (!e.running || e.coro.promise().wake != WakeKind::NextFixedStep) continue;
        if (!e.owner) {
            Finish(i);
            continue;
        }
        // A sequence that suspends during step 7 stores 7, so step 7 passes it over and step 8
        // resumes it.
        if (e.coro.promise().suspendedAt < step) Resume(i);
    }
}

}  // namespace pw
