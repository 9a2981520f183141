/*
 * Follows the first touch from press to lift and turns the stroke between into a direction. Each
 * detection step lets ReadTouch record the positions, then measures the stroke, classifies it,
 * stores the result and calls the handlers. Steps come from Update while automatic detection is
 * on, and from the direction queries. Everything passes through the one state object behind S(),
 * and a component's Awake must have run first, since it supplies both the settings and the pixel
 * density.
 */
#include "services/ManagerSwipe.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "util/UtilScript.h"

namespace pw {
namespace {
struct SwipeState {
    Vec2 swipeVelocity{0.f};
    float dpcm = 0;
    double swipeStartTime = 0, swipeEndTime = 0;  // game seconds
    bool autoDetectSwipes = false;
    bool swipeEnded = false;
    Swipe swipeDirection = Swipe::None;
    Vec2 firstPressPos{0.f}, secondPressPos{0.f};  // pixels
    Ref<ManagerSwipe> instance;
    std::vector<std::pair<int, ManagerSwipe::OnSwipeDetectedHandler>> handlers;
    int lastHandlerId = 0;
};
// Built on first use, so it is ready whichever static function is called first.
SwipeState& S() {
    static SwipeState s;
    return s;
}

// In this order: the first one that qualifies wins.
const std::pair<Swipe, Vec2> kCardinalDirections[] = {
    {Swipe::Up, CardinalDirection::Up},
    {Swipe::Down, CardinalDirection::Down},
    {Swipe::Right, CardinalDirection::Right},
    {Swipe::Left, CardinalDirection::Left},
    {Swipe::UpRight, CardinalDirection::UpRight},
    {Swipe::UpLeft, CardinalDirection::UpLeft},
    {Swipe::DownRight, CardinalDirection::DownRight},
    {Swipe::DownLeft, CardinalDirection::DownLeft},
};

// The first touch (the mouse is not a touch). Whether a stroke is ready to be judged.
bool ReadTouch(const ManagerSwipe& config) {
    SwipeState& s = S();
    const InputState& in = Input::State();
    const PointerState* touch = nullptr;
    for (int i = 0; i < in.pointerCount && !touch; ++i)
        if (in.pointers[size_t(i)].id != Input::kMouseId) touch = &in.pointers[size_t(i)];
    if (!touch) return false;
    if (touch->down) {
        s.firstPressPos = touch->pressPosition;
        s.swipeStartTime = Time::time();
        s.swipeEnded = false;
        if (!touch->up) return false;  // a tap within one frame also ends here
    }
    if (touch->up) {
        s.secondPressPos = touch->position;
        return true;
    }
    // Reached while the finger rests or moves, neither pressed nor lifted in this frame.
    return config.triggerSwipeAtMinLength;
}

std::string VelocityText(Vec2 v) {
    char buf[64];
    // Very large values are cut off at the buffer's end; the text is only for the log.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", double(v.x), double(v.y));
    return buf;
}

bool Query(Swipe s) {
    ManagerSwipe::DetectSwipe();
    return S().swipeDirection == s;
}
}  // namespace

const char* SwipeName(Swipe s) {
    switch (s) {
        case Swipe::None:
            return "None";
        case Swipe::Up:
            return "Up";
        case Swipe::Down:
            return "Down";
        case Swipe::Left:
            return "Left";
        case Swipe::Right:
            return "Right";
        case Swipe::UpLeft:
            return "UpLeft";
        case Swipe::UpRight:
            return "UpRight";
        case Swipe::DownLeft:
            return "DownLeft";
        case Swipe::DownRight:
            return "DownRight";
    }
    // Reached only by a value outside the enum.
    return "None";
}

void ManagerSwipe::Visit(Fields& f) {
    f("minSwipeLength", minSwipeLength);
    f("triggerSwipeAtMinLength", triggerSwipeAtMinLength);
    f("useEightDirections", useEightDirections);
}

void ManagerSwipe::Awake() {
    S().instance = this;
    const float dpi = Screen::dpi();
    // A screen that reports no density counts as 72 dpi: 72 / 2.54 is about 28.3 dots per
    // centimetre, so the default minimum of 0.5 cm is about 14 pixels.
    S().dpcm = (dpi > 0 ? dpi : defaultDPI) / dpcmFactor;
}

void ManagerSwipe::Update() {
    // One detection per frame, by the configuring component only.
    if (S().autoDetectSwipes && S().instance.Get() == this) DetectSwipe();
}

void ManagerSwipe::OnDestroy() {
    // Only the current configurer clears the reference; when an older component goes, the newer
    // one stays in charge.
    if (S().instance.Get() == this) S().instance.Reset();
}

int ManagerSwipe::AddSwipeHandler(OnSwipeDetectedHandler handler) {
    SwipeState& s = S();
    // Ids count up from 1 and are not reused when a handler is removed, so an old id cannot remove
    // a later handler.
    s.handlers.emplace_back(++s.lastHandlerId, std::move(handler));
    s.autoDetectSwipes = true;
    return s.lastHandlerId;
}

void ManagerSwipe::RemoveSwipeHandler(int id) {
    SwipeState& s = S();
    for (size_t i = 0; i < s.handlers.size(); ++i)
        if (s.handlers[i].first == id) {
            s.handlers.erase(s.handlers.begin() + long(i));
            break;
        }
    s.autoDetectSwipes = false;
}

void ManagerSwipe::DetectSwipe() {
    SwipeState& s = S();
    const ManagerSwipe* config = s.instance.Get();
    if (!config) return;
    if (!ReadTouch(*config)) {
        s.swipeDirection = Swipe::None;
        return;
    }
    // The stroke has been judged already. The direction stays as it was, so a second query in the
    // lift frame gets the same answer as the first.
    if (s.swipeEnded) return;
    const Vec2 v = s.secondPressPos - s.firstPressPos;
    const float lengthCm = glm::length(v) / s.dpcm;
    if (lengthCm < config->minSwipeLength) {
        if (!config->triggerSwipeAtMinLength) s.swipeDirection = Swipe::None;
        return;
    }
    s.swipeEndTime = Time::time();
    s.swipeVelocity = v * float(s.swipeEndTime - s.swipeStartTime);
    s.swipeDirection = GetSwipeDirection(v);
    s.swipeEnded = true;
    if (!s.handlers.empty()) {
        UtilScript::Log(logTag, std::string("OnSwipeDetected. Direction: ") + SwipeName(s.swipeDirection) +
                                    ", Velocity: " + VelocityText(s.swipeVelocity));
        // Looping over the copy also means that a handler removed during the loop still gets this
        // swipe, and one added waits for the next.
        const auto handlers = s.handlers;  // a handler may unsubscribe
        for (const auto& [id, h] : handlers)
            if (h) h(s.swipeDirection, s.swipeVelocity);
    }
}

Swipe ManagerSwipe::GetSwipeDirection(Vec2 v) {
    const ManagerSwipe* config = S().instance.Get();
    const bool eight = config && config->useEightDirections;
    const float len = glm::length(v);
    const Vec2 n = len > 0.00001f ? v / len : Vec2(0.f);
    const float threshold = eight ? eightDirAngle : fourDirAngle;
    // For a stroke of (60, 80) n is (0.6, 0.8). With four directions Up wins at once, as 0.8
    // exceeds 0.5. With eight, 0.8 misses 0.906 and the loop goes on to UpRight, whose
    // unnormalised vector gives 1.4. A zero vector gives 0 everywhere and ends as None.
    for (const auto& [dir, d] : kCardinalDirections)
        if (glm::dot(n, d) > threshold) return dir;
    return Swipe::None;
}

bool ManagerSwipe::IsSwiping() { return S().swipeDirection != Swipe::None; }
bool ManagerSwipe::IsSwipingUp() { return Query(Swipe::Up); }
bool ManagerSwipe::IsSwipingDown() { return Query(Swipe::Down); }
bool ManagerSwipe::IsSwipingLeft() { return Query(Swipe::Left); }
bool ManagerSwipe::IsSwipingRight() { return Query(Swipe::Right); }
bool ManagerSwipe::IsSwipingUpLeft() { return Query(Swipe::UpLeft); }
bool ManagerSwipe::IsSwipingUpRight() { return Query(Swipe::UpRight); }
bool ManagerSwipe::IsSwipingDownLeft() { return Query(Swipe::DownLeft); }
bool ManagerSwipe::IsSwipingDownRight() { return Query(Swipe::DownRight); }

Swipe ManagerSwipe::swipeDirection() { return S().swipeDirection; }
Vec2 ManagerSwipe::swipeVelocity() { return S().swipeVelocity; }
float ManagerSwipe::dpcm() { return S().dpcm; }
bool ManagerSwipe::autoDetectSwipes() { return S().autoDetectSwipes; }
ManagerSwipe* ManagerSwipe::instance() { return S().instance.Get(); }
// Drops the handlers and the configuring component too; a component must wake again before
// detection works.
void ManagerSwipe::ResetForTests() { S() = SwipeState{}; }

PW_COMPONENT(ManagerSwipe);

}  // namespace pw
