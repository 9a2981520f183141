#pragma once
// Input for one frame: pointers (mouse and touches), keys and the gamepad, as plain data.
//
// Whoever produces input (the window host, a test, the autopilot) reports events through the
// Input::* helpers at any time. They queue up and become the current frame's InputState at the
// start of the next frame (InputSystem::BeginFrame, before the UI and every component see it);
// the edge flags (down / up / pressed / released) and pointer deltas hold for exactly that one
// frame and are cleared at its end. So a press and a release reported between two frames are a
// tap seen in one frame, and an event reported during a frame is seen in the next one. When an
// event would overwrite an edge of the same pointer or key within one frame (a second press after
// a release), it and everything after it wait for the following frame, so no event is lost.
//
// Coordinates are screen pixels with the origin at the BOTTOM-LEFT corner, x right, y up: the
// same space as RectTransform::ScreenRect(). A host with top-left window coordinates passes
// y = Screen::height() - y.
#include <array>
#include <bitset>
#include <cstdint>

#include "platform/Math.h"

namespace pw {

enum class Key : uint8_t {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Up,
    Down,
    Left,
    Right,
    Escape,
    Space,
    Enter,
    Tab,
    Backspace,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};
constexpr int kKeyCount = int(Key::Count);

enum class GamepadAxis : uint8_t { LeftX, LeftY };

struct PointerState {
    int id = 0;
    Vec2 position{0.f};       // pixels, bottom-left origin
    Vec2 pressPosition{0.f};  // where it went down
    Vec2 delta{0.f};          // movement during this frame, pixels
    bool down = false;        // went down this frame
    bool held = false;        // is pressed now (true in the down frame, false in the up frame)
    bool up = false;          // was released this frame (the pointer is gone next frame)
};

struct InputState {
    static constexpr int kMaxPointers = 10;

    std::array<PointerState, kMaxPointers> pointers{};
    int pointerCount = 0;
    std::bitset<kKeyCount> keysHeld, keysPressed, keysReleased;
    Vec2 leftStick{0.f};  // each axis -1..1, y up
    bool gamepadConnected = false;

    const PointerState* FindPointer(int id) const {
        for (int i = 0; i < pointerCount; ++i)
            if (pointers[size_t(i)].id == id) return &pointers[size_t(i)];
        return nullptr;
    }
    bool KeyHeld(Key k) const { return keysHeld.test(size_t(k)); }
    bool KeyPressed(Key k) const { return keysPressed.test(size_t(k)); }
    bool KeyReleased(Key k) const { return keysReleased.test(size_t(k)); }
};

// A rumble the game asks for; the host plays it on the gamepad (or the phone's vibrator).
struct RumbleRequest {
    float strength = 0;  // 0..1
    float seconds = 0;
};

class Input {
public:
    static constexpr int kMouseId = 0;  // the mouse; touches use their finger index + 1

    // The current frame's state (an empty state when no engine runs).
    static const InputState& State();

    // Events. A down for a pointer that is already held is a move; moves and ups of unknown
    // pointers are ignored, as are pointers beyond kMaxPointers.
    static void PointerDown(int id, Vec2 position);
    static void PointerMove(int id, Vec2 position);
    static void PointerUp(int id, Vec2 position);
    static void KeyDown(Key key);
    static void KeyUp(Key key);
    // Clamped to -1..1.
    static void SetGamepadAxis(GamepadAxis axis, float value);
    static void SetGamepadConnected(bool connected);
    // Releases every pointer and key (focus lost), as if each had been let go.
    static void ReleaseAll();

    // The game asks; the host takes the latest request once (false when there is none).
    static void RequestRumble(float strength, float seconds);
    static bool TakeRumble(RumbleRequest& out);
};

}  // namespace pw
