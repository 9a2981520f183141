#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Joystick.h"
#include "platform/Screen.h"

using namespace pw;

namespace {

// Reads the joystick in Update, as the worker's locomotion does.
class StickReader final : public Component {
public:
    Vec2 seen{0.f};
    void Update() override {
        if (auto* j = scene().FindFirst<FloatingJoystick>()) seen = j->Direction();
    }
};
PW_COMPONENT(StickReader);

// A full-screen joystick area under a button in the top-left corner.
const char* kScene = R"({"objects": [
  {"name": "Reader", "components": [{"type": "StickReader"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Stick", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                     {"type": "FloatingJoystick", "radius": 100, "deadZone": 0.2}]},
    {"name": "Pause", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [200, 200]},
                                     {"type": "UiImage"}, {"type": "Button"}]}]}]})";

struct JoystickFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/joystick-test"}};
    FloatingJoystick* stick = nullptr;
    StickReader* reader = nullptr;
    void SetUp() override {
        Screen::Reset();
        ASSERT_TRUE(engine.LoadSceneText(kScene, "stick.json"));
        engine.Step(1);
        stick = engine.scene().FindFirst<FloatingJoystick>();
        reader = engine.scene().FindFirst<StickReader>();
    }
    void TearDown() override { Screen::Reset(); }
};

void ExpectAxes(Vec2 got, Vec2 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

}  // namespace

TEST_F(JoystickFixture, DragsMapToAxesWithDeadZoneAndClamp) {
    struct Case {
        Vec2 offset;  // pixels from the press point (canvas units: the screen is the reference)
        Vec2 axes;
        Vec2 handleOffset;
    } cases[] = {
        {{50, 0}, {0.5f, 0}, {50, 0}},        {{0, -100}, {0, -1}, {0, -100}},
        {{300, 400}, {0.6f, 0.8f}, {60, 80}},  // beyond the ring: clamped to the unit circle
        {{10, 10}, {0, 0}, {10, 10}},          // inside the dead zone (0.2 of the radius)
        {{30, 0}, {0.3f, 0}, {30, 0}},         // just past it: not rescaled
        {{-70, 0}, {-0.7f, 0}, {-70, 0}},
    };
    const Vec2 press{600, 700};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.offset.x) + ", " + std::to_string(c.offset.y);
        Input::PointerDown(1, press);
        engine.Step(1);
        EXPECT_TRUE(stick->visible());
        EXPECT_EQ(stick->ringPosition(), press) << "the ring goes where the finger lands";
        Input::PointerMove(1, press + c.offset * 0.5f);
        engine.Step(1);
        Input::PointerMove(1, press + c.offset);
        engine.Step(1);
        ExpectAxes(stick->Direction(), c.axes, what);
        EXPECT_FLOAT_EQ(stick->Horizontal(), stick->Direction().x);
        EXPECT_FLOAT_EQ(stick->Vertical(), stick->Direction().y);
        ExpectAxes(stick->handlePosition() - press, c.handleOffset, what + " handle");
        ExpectAxes(reader->seen, c.axes, what + " as read in Update of the same frame");
        Input::PointerUp(1, press + c.offset);
        engine.Step(1);
        ExpectAxes(stick->Direction(), {0, 0}, what + " released");
        EXPECT_FALSE(stick->visible());
    }
}

TEST_F(JoystickFixture, TheRadiusScalesWithTheCanvasAndButtonsAboveKeepTheirPresses) {
    Screen::Set(540, 960, 200);  // canvas scale 0.5: the 100-unit ring is 50 pixels
    engine.Step(1);
    EXPECT_FLOAT_EQ(stick->radiusPixels(), 50.f);
    Input::PointerDown(0, {200, 300});
    Input::PointerMove(0, {225, 300});
    engine.Step(1);
    ExpectAxes(stick->Direction(), {0.5f, 0}, "half the ring");

    // A second finger on the pause button does not move the joystick.
    int clicks = 0;
    engine.scene().Find("Pause")->GetComponent<Button>()->AddListener([&] { ++clicks; });
    Input::PointerDown(1, {20, 940});
    Input::PointerUp(1, {20, 940});
    engine.Step(1);
    EXPECT_EQ(clicks, 1);
    ExpectAxes(stick->Direction(), {0.5f, 0}, "after the other finger");
    EXPECT_EQ(stick->ringPosition(), Vec2(200, 300));

    // Turning the joystick off while held drops it to rest.
    stick->SetEnabled(false);
    EXPECT_EQ(stick->Direction(), Vec2(0, 0));
    EXPECT_FALSE(stick->visible());
}

TEST_F(JoystickFixture, KeysAndTheGamepadFeedTheSameAxes) {
    const float d = std::sqrt(0.5f);
    struct Case {
        std::vector<Key> keys;
        Vec2 stickAxis;
        Vec2 axes;
    } cases[] = {
        {{Key::W}, {0, 0}, {0, 1}},
        {{Key::Down}, {0, 0}, {0, -1}},
        {{Key::W, Key::D}, {0, 0}, {d, d}},  // diagonals have length 1
        {{Key::Left, Key::S}, {0, 0}, {-d, -d}},
        {{Key::A, Key::D}, {0, 0}, {0, 0}},        // opposite keys cancel
        {{Key::A, Key::D}, {0.5f, 0}, {0.5f, 0}},  // ... and leave the stick in charge
        {{}, {0.1f, 0.1f}, {0, 0}},                // the stick passes the dead zone
        {{}, {0.5f, -0.5f}, {0.5f, -0.5f}},
        {{}, {1, 1}, {d, d}},             // and the unit-circle clamp
        {{Key::Right}, {0, -1}, {1, 0}},  // keys win over the stick
    };
    for (const Case& c : cases) {
        for (Key k : c.keys) Input::KeyDown(k);
        Input::SetGamepadAxis(GamepadAxis::LeftX, c.stickAxis.x);
        Input::SetGamepadAxis(GamepadAxis::LeftY, c.stickAxis.y);
        engine.Step(1);
        const std::string what = "keys " + std::to_string(c.keys.size()) + " stick " + std::to_string(c.stickAxis.x);
        ExpectAxes(stick->Direction(), c.axes, what);
        ExpectAxes(reader->seen, c.axes, what + " in Update");
        for (Key k : c.keys) Input::KeyUp(k);
        Input::SetGamepadAxis(GamepadAxis::LeftX, 0);
        Input::SetGamepadAxis(GamepadAxis::LeftY, 0);
        engine.Step(1);
        ExpectAxes(stick->Direction(), {0, 0}, what + " released");
    }

    // A finger on the joystick wins over a held key.
    Input::KeyDown(Key::W);
    Input::PointerDown(0, {500, 500});
    Input::PointerMove(0, {500, 440});
    engine.Step(1);
    ExpectAxes(stick->Direction(), {0, -0.6f}, "finger over key");
    Input::PointerUp(0, {500, 440});
    engine.Step(1);
    ExpectAxes(stick->Direction(), {0, 1}, "the key again once the finger lifts");
}
