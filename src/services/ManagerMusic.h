#pragma once
// The background music and its switch. The player's choice is kept under the preference key
// "Music" (1 = on, the default); the music plays on its own looping source, through the same
// listener volume as every other sound, so the sound switch silences it too.
#include "platform/Audio.h"
#include "platform/Singleton.h"

namespace pw {

class UiImage;

class ManagerMusic final : public Singleton<ManagerMusic> {
public:
    static constexpr const char* kMusicKey = "Music";

    Ref<AudioSource> musicSource;  // a looping source with the music clip
    Ref<UiImage> musicImage;       // the switch's icon: white when on, half-transparent when off

    void Visit(Fields& f) override;
    void Start() override;

    // The stored switch: 1 on (also when never set), 0 off.
    static int music();
    // Flips the switch, stores it, and starts or stops the music.
    void SwitchMusic();
    // Applies the stored switch to the icon and the source.
    void UpdateSwitchMusic();
};

}  // namespace pw
