#pragma once
// The UI sound player and the game's sound switch. Turning sound off mutes everything through
// the listener volume (the Maintainer's switch) and also disables the click source.
#include <string>

#include "platform/Audio.h"
#include "platform/Singleton.h"

namespace pw {

class ManagerSound final : public Singleton<ManagerSound> {
public:
    Ref<AudioSource> soundSource;
    std::string clipClick = "button";  // clip name

    void Visit(Fields& f) override;
    void Start() override;

    void PlaySoundClick();
    // Plays `clip` once over whatever is playing, only when the source is set, active and
    // enabled and the clip exists.
    // `pitch` is the playback rate (1 as recorded).
    void PlaySound(const AudioClip* clip, float pitch = 1.f);
    void PlaySoundNamed(const std::string& clipName) { PlaySound(Audio::FindClip(clipName)); }
    void ChangeSoundState();
    // The source is enabled when `state` is 1, disabled otherwise; then the switch is redrawn.
    void SetSoundState(int state);
};

}  // namespace pw
