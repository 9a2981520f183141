/*
 * Turns reported input events into a snapshot for one frame. The Input functions pack their
 * arguments into an event and append it to one queue; BeginFrame applies the queue to the shared
 * state until an event has to wait, and EndFrame removes what was valid for that frame alone.
 * Rumble runs the other way, from game to host, through a single slot outside the queue. Without a
 * running engine, reports are dropped.
 */
#include "platform/Input.h"

#include <vector>

#include "platform/Engine.h"

namespace pw {
namespace {

enum class EvKind : uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Axis, Connected, ReleaseAll };

// The Push calls below fill this by position, so the field order matters. Pointer events use id
// and position, key events key, Axis uses axis and value, Connected only value.
struct InputEvent {
    EvKind kind;
    int id = 0;
    Vec2 position{0.f};
    Key key = Key::None;
    GamepadAxis axis = GamepadAxis::LeftX;
    float value = 0;
};

// Owns the current InputState and the queue of events reported since the last frame began.
class InputSystem final : public EngineSystem {
public:
    explicit InputSystem(Engine&) {
        queue_.reserve(64);
        carry_.reserve(64);
    }

    void BeginFrame() override {
        size_t i = 0;
        // Stopping at the first refused event, instead of skipping it, keeps the order. Down, up,
        // down, up for one pointer shows the first tap now and leaves the last two events for the
        // next frame.
        for (; i < queue_.size(); ++i)
            if (!Apply(queue_[i])) break;
        // Whatever would have overwritten an edge of this frame waits for the next one.
        carry_.assign(queue_.begin() + long(i), queue_.end());
        queue_.swap(carry_);
    }

    void EndFrame(float) override {
        // Compacts in place and keeps the press order: ids 1, 2, 3 with 2 released become 1, 3.
        // kept never passes i, so no unread entry is overwritten.
        int kept = 0;
        for (int i = 0; i < state_.pointerCount; ++i) {
            PointerState p = state_.pointers[size_t(i)];
            if (p.up) continue;
            p.down = false;
            p.delta = Vec2(0.f);
            state_.pointers[size_t(kept++)] = p;
        }
        state_.pointerCount = kept;
        state_.keysPressed.reset();
        state_.keysReleased.reset();
    }

    void Push(const InputEvent& e) { queue_.push_back(e); }

    InputState state_;
    RumbleRequest rumble_;
    bool rumblePending_ = false;

private:
    // Also finds a pointer released this frame, since it stays listed until EndFrame; PointerDown
    // relies on that to postpone a new press.
    PointerState* Find(int id) {
        for (int i = 0; i < state_.pointerCount; ++i)
            if (state_.pointers[size_t(i)].id == id) return &state_.pointers[size_t(i)];
        return nullptr;
    }

    // False when the event must wait for the next frame.
    bool Apply(const InputEvent& e) {
        switch (e.kind) {
            case EvKind::PointerDown: {
                PointerState* p = Find(e.id);
                if (p && p->held) {
                    p->delta += e.position - p->position;
                    p->position = e.position;
                    return true;
                }
                if (p) return false;  // released this frame: the new press is the next frame's
                // True consumes the event; false would hold back the whole queue.
                if (state_.pointerCount >= InputState::kMaxPointers) return true;
                PointerState& n = state_.pointers[size_t(state_.pointerCount++)];
                // The slot may still hold a pointer from an earlier frame.
                n = PointerState{};
                n.id = e.id;
                n.position = n.pressPosition = e.position;
                n.down = n.held = true;
                return true;
            }
            case EvKind::PointerMove: {
                PointerState* p = Find(e.id);
                if (!p || !p->held) return true;
                // Adds up over the frame: moves from x 10 to 14 and then 17 give a delta of 7.
                p->delta += e.position - p->position;
                p->position = e.position;
                return true;
            }
            case EvKind::PointerUp: {
                PointerState* p = Find(e.id);
                if (!p || !p->held) return true;
                p->delta += e.position - p->position;
                p->position = e.position;
                p->held = false;
                p->up = true;
                return true;
            }
            case EvKind::KeyDown: {
                const size_t k = size_t(e.key);
                // Key repeat ends here, so a held key gives one pressed edge.
                if (e.key == Key::None || k >= size_t(kKeyCount) || state_.keysHeld.test(k)) return true;
                if (state_.keysReleased.test(k)) return false;
                state_.keysHeld.set(k);
                state_.keysPressed.set(k);
                return true;
            }
            case EvKind::KeyUp: {
                const size_t k = size_t(e.key);
                if (k >= size_t(kKeyCount) || !state_.keysHeld.test(k)) return true;
                // keysPressed stays set, so a key pressed and released within one frame shows both
                // edges while not held.
                state_.keysHeld.reset(k);
                state_.keysReleased.set(k);
                return true;
            }
            case EvKind::Axis:
                if (e.axis == GamepadAxis::LeftX)
                    state_.leftStick.x = e.value;
                else
                    state_.leftStick.y = e.value;
                return true;
            case EvKind::Connected:
                state_.gamepadConnected = e.value != 0;
                // Without this the last deflection would remain after the gamepad is gone.
                if (!state_.gamepadConnected) state_.leftStick = Vec2(0.f);
                return true;
            case EvKind::ReleaseAll:
                for (int i = 0; i < state_.pointerCount; ++i) {
                    PointerState& p = state_.pointers[size_t(i)];
                    if (p.held) {
                        p.held = false;
                        p.up = true;
                    }
                }
                // Must come before the reset, which forgets which keys were held; the OR keeps
                // releases already seen this frame.
                state_.keysReleased |= state_.keysHeld;
                state_.keysHeld.reset();
                state_.leftStick = Vec2(0.f);
                return true;
        }
        return true;
    }

    std::vector<InputEvent> queue_;
    std::vector<InputEvent> carry_;
};

PW_ENGINE_SYSTEM(InputSystem, 0);

InputSystem* Sys() {
    Engine* e = Engine::TryGet();
    return e ? &e->System<InputSystem>() : nullptr;
}

void Push(const InputEvent& ev) {
    if (InputSystem* s = Sys()) s->Push(ev);
}

float ClampAxis(float v) {
    // Both comparisons below are false for NaN, so it would pass through unchanged.
    if (!(v == v)) return 0;  // NaN
    return v < -1 ? -1 : (v > 1 ? 1 : v);
}

}  // namespace

// The reference follows the live state, so copy it to compare two frames.
const InputState& Input::State() {
    static const InputState empty;
    InputSystem* s = Sys();
    return s ? s->state_ : empty;
}

void Input::PointerDown(int id, Vec2 position) { Push({EvKind::PointerDown, id, position}); }
void Input::PointerMove(int id, Vec2 position) { Push({EvKind::PointerMove, id, position}); }
void Input::PointerUp(int id, Vec2 position) { Push({EvKind::PointerUp, id, position}); }
void Input::KeyDown(Key key) { Push({EvKind::KeyDown, 0, {}, key}); }
void Input::KeyUp(Key key) { Push({EvKind::KeyUp, 0, {}, key}); }
void Input::SetGamepadAxis(GamepadAxis axis, float value) {
    Push({EvKind::Axis, 0, {}, Key::None, axis, ClampAxis(value)});
}
void Input::SetGamepadConnected(bool connected) {
    Push({EvKind::Connected, 0, {}, Key::None, GamepadAxis::LeftX, connected ? 1.f : 0.f});
}
void Input::ReleaseAll() { Push({EvKind::ReleaseAll}); }

void Input::RequestRumble(float strength, float seconds) {
    InputSystem* s = Sys();
    if (!s) return;
    s->rumble_.strength = strength < 0 ? 0 : (strength > 1 ? 1 : strength);
    s->rumble_.seconds = seconds > 0 ? seconds : 0;
    s->rumblePending_ = true;
}

bool Input::TakeRumble(RumbleRequest& out) {
    InputSystem* s = Sys();
    if (!s || !s->rumblePending_) return false;
    out = s->rumble_;
    s->rumblePending_ = false;
    return true;
}

}  // namespace pw
