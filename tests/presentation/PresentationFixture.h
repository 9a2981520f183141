#pragma once
// A canvas in a fresh engine, with the device profile that the presentation behaviours read
// under the test's control (`gProfile`, reset before each test).
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Ui.h"
#include "presentation/ScreenProfile.h"

namespace pw::testfixture {

inline ScreenProfile gProfile;

struct PresentationFixture : ::testing::Test {
    Engine engine{EngineConfig{.dataDir = ::testing::TempDir() + "/presentation"}};
    Scene& scene = engine.scene();
    SceneObject* canvas = nullptr;

    void SetUp() override {
        gProfile = {};
        PresentationProfile::SetSource([] { return gProfile; });
        canvas = scene.Create({.name = "Canvas"});
        canvas->AddComponent<Canvas>();
    }
    void TearDown() override { PresentationProfile::SetSource(nullptr); }
};

}  // namespace pw::testfixture
