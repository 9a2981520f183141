/*
 * Keeps the stored music switch, its icon and the playing source in step: start-up and every flip
 * go through the same refresh, which reads the preference back.
 */
#include "services/ManagerMusic.h"

#include "platform/Prefs.h"
#include "platform/Ui.h"
#include "services/Global.h"

namespace pw {

PW_COMPONENT(ManagerMusic);
PW_METHOD(ManagerMusic, SwitchMusic);

void ManagerMusic::Visit(Fields& f) {
    f("musicSource", musicSource);
    f("musicImage", musicImage);
}

void ManagerMusic::Start() { UpdateSwitchMusic(); }

int ManagerMusic::music() { return Prefs::GetInt(kMusicKey, 1) == 0 ? 0 : 1; }

void ManagerMusic::SwitchMusic() {
    Prefs::SetInt(kMusicKey, music() == 1 ? 0 : 1);
    UpdateSwitchMusic();
}

void ManagerMusic::UpdateSwitchMusic() {
    const bool on = music() == 1;
    if (UiImage* icon = musicImage.Get()) icon->color = on ? Color::White() : Global::halfOpacityColor();
    AudioSource* source = musicSource.Get();
    if (!source) return;
    // A source that is already playing is left alone, so refreshing an unchanged switch does not
    // disturb the music.
    if (on && !source->isPlaying()) source->Play();
    if (!on) source->Stop();
}

}  // namespace pw
