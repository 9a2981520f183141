#pragma once
// Timed sequences: C++20 coroutines owned by a component.
//
//     Task Printer::Blink() {
//         for (;;) { SetLight(false); co_await Wait(0.25f); SetLight(true); co_await Wait(0.25f); }
//     }
//     StartSequence(Blink());
//
// A sequence runs synchronously up to its first wait, then resumes on the main thread in the
// loop's sequence pass. It ends when it returns, when its owner is destroyed (checked before
// every resumption, so a destroyed owner's code never runs again) or when stopped through the
// handle that StartSequence returns. Waiting allocates nothing: the wake condition lives in the
// coroutine's promise.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Coro.h"
#include "platform/Handle.h"

namespace pw {

class Component;

enum class WakeKind : uint8_t { None, GameTime, RealTime, NextFrame, NextFixedStep, Predicate };

class Task {
public:
    struct promise_type {
        WakeKind wake = WakeKind::None;
        double wakeAt = 0;         // game or real time, seconds
        uint64_t suspendedAt = 0;  // frame or fixed-step counter when it suspended
        bool (*predicate)(void*) = nullptr;
        void* predicateState = nullptr;

        Task get_return_object() { return Task(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        // Coroutine frames come from per-size free lists that keep what ended sequences gave
        // back, so starting a sequence allocates only while the lists grow to the most sequences
        // play has had at once (not under AddressSanitizer). Main thread only, like the
        // sequences themselves.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }
    Handle Release() { return std::exchange(h_, {}); }

private:
    Handle h_;
};

// Awaiters. Each stores its wake condition in the awaiting coroutine's promise.
struct WaitAwaiter {
    WakeKind kind;
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Waits `seconds` of game time (scaled by the time scale). Always waits at least one frame.
inline WaitAwaiter Wait(float seconds) { return {WakeKind::GameTime, seconds}; }
// Waits `seconds` of real (unscaled) time. Always waits at least one frame.
inline WaitAwaiter WaitRealtime(float seconds) { return {WakeKind::RealTime, seconds}; }
// Resumes in the next frame's sequence pass.
inline WaitAwaiter NextFrame() { return {WakeKind::NextFrame, 0}; }
// Resumes after the next fixed step.
inline WaitAwaiter NextFixedStep() { return {WakeKind::NextFixedStep, 0}; }

// Resumes in the first frame pass where pred() holds. The predicate lives in the coroutine frame.
template <class Pred>
struct WaitUntilAwaiter {
    Pred pred;
    bool await_ready() { return pred(); }
    void await_suspend(Task::Handle h) noexcept {
        auto& p = h.promise();
        p.wake = WakeKind::Predicate;
        p.predicate = [](void* s) { return (*static_cast<Pred*>(s))(); };
        p.predicateState = &pred;
    }
    void await_resume() const noexcept {}
};
// The predicate must own nothing (capture raw pointers, handles or plain values): g++ 12 may
// destroy the captures of a temporary awaiter twice across the suspension.
template <class Pred>
WaitUntilAwaiter<Pred> WaitUntil(Pred pred) {
    static_assert(std::is_trivially_destructible_v<Pred>, "WaitUntil: the predicate must not own resources");
    return {std::move(pred)};
}

// Identifies one running sequence; stopping a finished one does nothing.
struct SequenceHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
};

class Sequences {
public:
    Sequences();
    ~Sequences();

    SequenceHandle Start(Component* owner, Task task);
    void Stop(SequenceHandle h);
    void StopAll(const Component* owner);
    bool IsRunning(SequenceHandle h) const;

    // Loop passes.
    void FramePass(double gameTime, double realTime, uint64_t frame);
    void FixedPass(uint64_t fixedStep);
    // Ends every sequence whose owner is not alive (used on scene reload).
    void DropDead();
    void Clear();
    size_t RunningCount() const;

    // Clock values read by the awaiters when they suspend.
    double gameTime = 0, realTime = 0;
    uint64_t frame = 0, fixedStep = 0;

private:
    struct Entry {
        Task::Handle coro;
        Ref<Component> owner;
        uint32_t generation = 1;
        bool running = false;
        bool stopRequested = false;  // stopped from inside its own resumption
    };
    void Resume(uint32_t index);
    void Finish(uint32_t index);
    Entry* Find(SequenceHandle h);

    std::vector<Entry> entries_;  // slots are reused through free_, so steady state allocates nothing
    std::vector<uint32_t> free_;
    std::vector<uint32_t> resuming_;  // entries whose code is on the call stack right now
};

// The sequencer of the running engine.
Sequences& CurrentSequences();

}  // namespace pw
