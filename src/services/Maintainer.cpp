/*
 * Applies the run settings and the stored language in Awake, then keeps the icons, the listener
 * volume and the cached vibration flag in step with the values stored in Global. Single vibration
 * requests pass two flags: one read from the device in Awake, one refreshed by
 * UpdateSwitchVibration. The continuous vibration and the connectivity check run as sequences, and
 * a language change updates the localisation table before the loaded setters read it again.
 */
#include "services/Maintainer.h"

#include <memory>

#include "platform/Audio.h"
#include "platform/Device.h"
#include "platform/Http.h"
#include "platform/Localization.h"
#include "services/Global.h"
#include "services/LanguageSetter.h"
#include "services/ManagerSound.h"
#include "util/UtilScript.h"

namespace pw {

void Maintainer::Visit(Fields& f) {
    f("vibrationImage", vibrationImage);
    f("soundImage", soundImage);
    f("loadingPopup", loadingPopup);
    f("vibrateContinuousDelay", vibrateContinuousDelay);
    f("UseOverYFovAdapter", UseOverYFovAdapter);
    f("SelectedCameras", SelectedCameras);
}

void Maintainer::Awake() {
    // A refused second copy leaves here, before it touches device settings, cameras or the
    // language.
    if (!Register()) return;
    Device::SetTargetFrameRate(60);
    Device::SetRunInBackground(true);
    Device::SetMultiTouchEnabled(true);
    Device::SetScreenNeverSleeps(true);
    if (UseOverYFovAdapter && Global::isOverYPhone()) {
        for (const CameraSet& set : SelectedCameras)
            if (pw::Camera* cam = set.Camera.Get()) cam->fieldOfView = set.OverYFov;
    }
    isVibrationSupporting_ = Device::HasVibrator();
    ApplyLanguage();
}

void Maintainer::Start() {
    lowMemoryHook_ = Device::lowMemory().Add(&Maintainer::OnLowMemory);
    SetElements();
}

void Maintainer::OnDestroy() {
    // Only the registered copy started, so only it holds the low-memory handler and the
    // continuous vibration (which ends with this component anyway).
    if (lowMemoryHook_) Device::lowMemory().Remove(lowMemoryHook_);
    lowMemoryHook_ = 0;
}

void Maintainer::SwitchSound() {
    if (ManagerSound* s = ManagerSound::Instance()) s->ChangeSoundState();
}

void Maintainer::SwitchVibrate() { Global::SetVibration(Global::vibration() == 0 ? 1 : 0); }

void Maintainer::UpdateSwitchSound() {
    const bool on = Global::sound() == 1;
    if (UiImage* icon = soundImage.Get()) icon->color = on ? Color::White() : Global::halfOpacityColor();
    Audio::SetListenerVolume(on ? 1.f : 0.f);
}

void Maintainer::UpdateSwitchVibration() {
    // Exactly 1 counts as on. The result is cached so that Vibrate need not read the secured
    // preferences for each pulse.
    const int v = Global::vibration();
    if (UiImage* icon = vibrationImage.Get()) icon->color = v == 1 ? Color::White() : Global::halfOpacityColor();
    isVibrationON_ = v == 1;
}

void Maintainer::SetElements() {
    UpdateSwitchVibration();
    if (soundImage) UpdateSwitchSound();
    Loading(false);
}

void Maintainer::Loading(bool willOpen) {
    if (SceneObject* popup = loadingPopup.Get()) popup->SetActive(willOpen);
}

void Maintainer::Vibrate(bool isLow) {
    if (!isVibrationSupporting_ || !isVibrationON_) return;
    Device::Vibrate(isLow ? kShortVibrationMs : kLongVibrationMs);
}

void Maintainer::VibrateContinuous(bool setActive) {
    if (!isVibrationSupporting_ || !isVibrationON_) return;
    // Stopping first keeps at most one loop alive: a second start replaces the running one, and
    // its first pulse is a full delay away again.
    StopSequence(continuous_);
    continuous_ = {};
    if (setActive) continuous_ = StartSequence(ContinuousVibration());
}

bool Maintainer::continuousVibrationRunning() const {
    Engine* e = Engine::TryGet();
    return e && e->sequences().IsRunning(continuous_);
}

Task Maintainer::ContinuousVibration() {
    // Its own pulses are not gated by the switch: stopping it is the caller's business.
    for (;;) {
        // The wait comes before the pulse, so with the default 0.25 the pulses start at about
        // 0.25, 0.5 and 0.75 seconds, and each 100 ms pulse leaves about 150 ms of rest at normal
        // game speed.
        co_await Wait(vibrateContinuousDelay);
        Device::Vibrate(kShortVibrationMs);
    }
}

void Maintainer::LanguageChanged(const std::string& changedLanguage) {
    UtilScript::Log(logTag, "Language Changed To: " + changedLanguage);
    Localization::SetLanguage(changedLanguage);
    RefreshLanguageSetters();
}

void Maintainer::RefreshLanguageSetters() {
    // Every loaded setter, active or not; texts first, then images.
    std::vector<LanguageSetterText*> texts;
    scene().FindAll(texts, true);
    for (LanguageSetterText* t : texts) t->Set();
    std::vector<LanguageSetterImage*> images;
    scene().FindAll(images, true);
    for (LanguageSetterImage* i : images) i->Set();
}

void Maintainer::ApplyLanguage() {
    // The table follows the stored language from the first Maintainer on; setters created before
    // this one showed the table's default and are brought up to date.
    const std::string before = Localization::CurrentLanguage();
    Localization::SetLanguage(Global::language());
    if (Localization::CurrentLanguage() != before) RefreshLanguageSetters();
}

void Maintainer::IsConnectedToInternet(std::function<void(bool)> action) {
    StartSequence(ConnectivityCheck(std::move(action)));
}

Task Maintainer::ConnectivityCheck(std::function<void(bool)> action) {
    const GlobalFields& g = Global::fields();
    // Without a route or an address there is nothing to wait for, so the caller gets false without
    // a request. The empty test also guards the [0] below.
    if (!Http::IsNetworkReachable() || g.netCheckURLs.empty()) {
        if (action) action(false);
        co_return;
    }
    struct Outcome {
        bool done = false;
        bool ok = false;
    };
    // Shared with the response handler, which may run after this sequence has been stopped and its
    // frame destroyed; a plain local would then be written after its end.
    auto outcome = std::make_shared<Outcome>();
    Http::Get({.url = g.netCheckURLs[0], .timeoutSeconds = g.netCheckTimeoutSeconds}, [outcome](const HttpResponse& r) {
        outcome->done = true;
        outcome->ok = r.ok();
    });
    while (!outcome->done) co_await NextFrame();
    if (action) action(outcome->ok);
}

void Maintainer::OnLowMemory() {
    UtilScript::Log(logTag, "Low Memory Detected");
    DeviceProfile::ClearRAM();
    // The quality drop needs the switch and a level other than 0, so repeated warnings clear the
    // cache again but do not set the preset again.
    if (Global::fields().lowerQualityOnLowMemory && Device::QualityLevel() != 0) DeviceProfile::SetQualityLevel(0);
}

PW_COMPONENT(Maintainer);
PW_METHOD(Maintainer, SwitchSound);
PW_METHOD(Maintainer, SwitchVibrate);
PW_METHOD(Maintainer, Loading);
PW_METHOD(Maintainer, Vibrate);
PW_METHOD(Maintainer, VibrateShort);
PW_METHOD(Maintainer, VibrateContinuous);
PW_METHOD(Maintainer, LanguageChanged);

}  // namespace pw
