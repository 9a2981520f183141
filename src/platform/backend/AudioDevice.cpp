// The SDL audio device behind Audio (platform/Audio.h): a stereo float stream at the mixer's rate
// whose callback, on SDL's audio thread, mixes the voices.
#include <SDL.h>

#include <string>

#include "platform/Audio.h"
#include "platform/backend/Backend.h"

namespace pw {
namespace {
SDL_AudioDeviceID gDevice = 0;

void SdlCallback(void*, Uint8* stream, int bytes) {
    Audio::Mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
}

bool Open(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = Audio::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = SdlCallback;
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!gDevice) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(gDevice, 0);
    return true;
}

void Close() {
    if (!gDevice) return;
    SDL_CloseAudioDevice(gDevice);  // waits for a running callback
    gDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

constexpr AudioDeviceBackend kSdlAudio{&Open, &Close};
}  // namespace

void backend::InstallAudioDevice() { Audio::SetDeviceBackend(&kSdlAudio); }

}  // namespace pw
