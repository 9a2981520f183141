/*
 * Passes vibrations to the device and clips to ManagerSound, each dropped silently when its
 * service is absent.
 */
#include "game/frame/Feedback.h"

#include "game/frame/Effects.h"
#include "platform/Device.h"
#include "services/Maintainer.h"
#include "services/ManagerSound.h"

namespace pw {

void Feedback::Vibrate(int milliseconds) {
    Maintainer* m = Maintainer::Instance();
    if (!m || !m->isVibrationSupporting() || !m->isVibrationON()) return;
    Device::Vibrate(milliseconds);
}

void Feedback::Sound(const char* clip, float pitch) {
    if (ManagerSound* s = ManagerSound::Instance()) s->PlaySound(Audio::FindClip(clip), pitch);
}

void Feedback::Coin() {
    Effects* fx = Effects::Instance();
    // NextCoinPitch advances the coin chain on each call, so call this once per coin; without
    // Effects, coins play at pitch 1.
    Sound("coin", fx ? fx->NextCoinPitch() : 1.f);
}

}  // namespace pw
