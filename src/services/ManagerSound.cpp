#include "services/ManagerSound.h"

#include "platform/Ui.h"
#include "services/Global.h"
#include "services/Maintainer.h"

namespace pw {

void ManagerSound::Visit(Fields& f) {
    f("soundSource", soundSource);
    f("clipClick", clipClick);
}

void ManagerSound::Start() {
    SetSoundState(Global::sound());
    // Every button of the UI clicks when it is used. The hook finds the manager anew on every
    // click, so it stays harmless after this one is gone (and a duplicate's end cannot unset it).
    Button::SetClickFeedback([] {
        if (ManagerSound* s = Instance()) s->PlaySoundClick();
    });
}

void ManagerSound::PlaySoundClick() { PlaySound(Audio::FindClip(clipClick)); }

void ManagerSound::PlaySound(const AudioClip* clip, float pitch) {
    AudioSource* source = soundSource.Get();
    if (!source || !source->isActiveAndEnabled() || !clip) return;
    source->PlayOneShot(clip, 1.f, pitch);
}

void ManagerSound::ChangeSoundState() {
    const int next = Global::sound() == 0 ? 1 : 0;
    Global::SetSound(next);
    SetSoundState(next);
}

void ManagerSound::SetSoundState(int state) {
    if (AudioSource* source = soundSource.Get()) source->SetEnabled(state == 1);
    if (Maintainer* m = Maintainer::Instance()) m->UpdateSwitchSound();
}

PW_COMPONENT(ManagerSound);
PW_METHOD(ManagerSound, PlaySoundClick);
PW_METHOD(ManagerSound, PlaySoundNamed);
PW_METHOD(ManagerSound, ChangeSoundState);
PW_METHOD(ManagerSound, SetSoundState);

}  // namespace pw
