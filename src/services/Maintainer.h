#pragma once
// The application housekeeper: run settings at creation, the sound and vibration switches and
// their icons, vibration, the tall-phone field of view, the low-memory reaction, the loading
// popup, re-applying localised texts and images after a language change, and the connectivity
// check. One per scene (a second copy destroys its own object).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Render.h"
#include "platform/Sequence.h"
#include "platform/Singleton.h"
#include "platform/Ui.h"

namespace pw {

// A camera and the vertical field of view (degrees) it takes on tall phones.
struct CameraSet {
    Ref<pw::Camera> Camera;
    float OverYFov = 60.f;
    void Visit(Fields& f) {
        f("Camera", Camera);
        f("OverYFov", OverYFov);
    }
};

class Maintainer final : public Singleton<Maintainer> {
public:
    static constexpr std::string_view logTag = "Maintainer";
    static constexpr int kShortVibrationMs = 100;
    static constexpr int kLongVibrationMs = 200;

    Ref<UiImage> vibrationImage;  // switch icons: white when on, half-transparent when off
    Ref<UiImage> soundImage;
    Ref<SceneObject> loadingPopup;
    float vibrateContinuousDelay = 0.25f;  // seconds of game time between continuous pulses
    bool UseOverYFovAdapter = false;
    std::vector<CameraSet> SelectedCameras;

    void Visit(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void SwitchSound();
    void SwitchVibrate();
    void UpdateSwitchSound();
    void UpdateSwitchVibration();
    void SetElements();
    void Loading(bool willOpen);
    // 100 ms (isLow) or 200 ms, only with a vibrator and the switch on.
    void Vibrate(bool isLow = true);
    void VibrateShort() { Vibrate(true); }
    // Starts (replacing a running one) or stops the continuous vibration; does nothing at all
    // without a vibrator or with the switch off.
    void VibrateContinuous(bool setActive);
    bool continuousVibrationRunning() const;
    void LanguageChanged(const std::string& changedLanguage);
    // Runs a check on this Maintainer and calls `action` once with the result: false at once
    // without a network route, else whether a GET of the first check address succeeded.
    void IsConnectedToInternet(std::function<void(bool)> action);

    static void OnLowMemory();

    bool isVibrationSupporting() const {
        return isVibrationSupporting_;
    }                                                      // the device has a vibrator (set at creation)
    bool isVibrationON() const { return isVibrationON_; }  // the stored switch; false until start

private:
    bool isVibrationSupporting_ = false;
    bool isVibrationON_ = false;
    Task ContinuousVibration();
    Task ConnectivityCheck(std::function<void(bool)> action);
    void ApplyLanguage();
    void RefreshLanguageSetters();

    SequenceHandle continuous_{};
    int lowMemoryHook_ = 0;
};

}  // namespace pw
