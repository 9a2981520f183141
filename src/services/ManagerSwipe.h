#pragma once
// Turns a one-finger touch stroke into one of four or eight compass directions, with a minimum
// stroke length in physical centimetres, and reports it to subscribed handlers or answers
// direction queries. The detector's state is static (one for the whole application); the
// ManagerSwipe component created last supplies its configuration, and without one no detection
// runs.
//
// A stroke runs from touch-down to the first detection that passes the length test; until the
// next touch-down it yields no further swipe. With the defaults a quick stroke gives its direction
// in exactly the frame in which the finger lifts, and None again in the next frame.
#include <functional>
#include <string_view>

#include "platform/Scene.h"

namespace pw {

enum class Swipe : int32_t {
    None = 0,
    Up = 1,
    Down = 2,
    Left = 3,
    Right = 4,
    UpLeft = 5,
    UpRight = 6,
    DownLeft = 7,
    DownRight = 8
};
const char* SwipeName(Swipe s);

// The compass vectors; the diagonals are not normalised (length √2).
struct CardinalDirection {
    static constexpr Vec2 Up{0.f, 1.f};
    static constexpr Vec2 Down{0.f, -1.f};
    static constexpr Vec2 Right{1.f, 0.f};
    static constexpr Vec2 Left{-1.f, 0.f};
    static constexpr Vec2 UpRight{1.f, 1.f};
    static constexpr Vec2 UpLeft{-1.f, 1.f};
    static constexpr Vec2 DownRight{1.f, -1.f};
    static constexpr Vec2 DownLeft{-1.f, -1.f};
};

class ManagerSwipe final : public Component {
public:
    static constexpr std::string_view logTag = "ManagerSwipe";
    static constexpr float eightDirAngle = 0.906f;  // dot-product thresholds
    static constexpr float fourDirAngle = 0.5f;
    static constexpr float defaultDPI = 72.f;
    static constexpr float dpcmFactor = 2.54f;  // centimetres per inch

    float minSwipeLength = 0.5f;  // centimetres
    // Judge the stroke while the finger is still down. The lifted position is only recorded when
    // the finger lifts, so a held stroke is measured against the previous stroke's end.
    bool triggerSwipeAtMinLength = false;
    bool useEightDirections = false;

    void Visit(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // ---- the event -------------------------------------------------------------------------
    using OnSwipeDetectedHandler = std::function<void(Swipe swipeDirection, Vec2 swipeVelocity)>;
    // Adding a handler turns automatic detection (every frame) on; removing any handler turns it
    // off, even when others remain.
    static int AddSwipeHandler(OnSwipeDetectedHandler handler);
    static void RemoveSwipeHandler(int id);

    // ---- queries -----------------------------------------------------------------------------
    static bool IsSwiping();  // runs no detection
    // Each runs one detection step, then compares.
    static bool IsSwipingUp();
    static bool IsSwipingDown();
    static bool IsSwipingLeft();
    static bool IsSwipingRight();
    static bool IsSwipingUpLeft();
    static bool IsSwipingUpRight();
    static bool IsSwipingDownLeft();
    static bool IsSwipingDownRight();

    // One detection step from the current frame's touches.
    static void DetectSwipe();
    // The direction of a stroke vector under the current configuration.
    static Swipe GetSwipeDirection(Vec2 v);

    // ---- static state ------------------------------------------------------------------------
    static Swipe swipeDirection();
    static Vec2 swipeVelocity();  // stroke vector (pixels) times its duration (seconds)
    static float dpcm();          // dots per centimetre
    static bool autoDetectSwipes();
    static ManagerSwipe* instance();
    static void ResetForTests();
};

}  // namespace pw
