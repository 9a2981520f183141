#include "game/frame/Feedback.h"

#include "platform/Device.h"
#include "services/Maintainer.h"
#include "services/ManagerSound.h"

namespace pw {

void Feedback::Vibrate(int milliseconds) {
    Maintainer* m = Maintainer::Instance();
    if (!m || !m->isVibrationSupporting || !m->isVibrationON) return;
    Device::Vibrate(milliseconds);
}

void Feedback::Sound(const char* clip) {
    if (ManagerSound* s = ManagerSound::Instance()) s->PlaySoundNamed(clip);
}

}  // namespace pw
