#pragma once
// What the player feels and hears when the worker acts: a vibration of a given length when the
// device has a vibrator and the player left vibration on, and a short sound effect when sound is
// on. Both are reached through the housekeeper services; with none in the scene they do nothing.
namespace pw {

class Feedback {
public:
    static void Vibrate(int milliseconds);
    // One of the synthesised clips (platform/Audio.h), such as "pickup", "drop" or "sale",
    // played at `pitch` times its rate.
    static void Sound(const char* clip, float pitch = 1.f);
    // A collected coin, higher in pitch along a chain of coins (Effects::NextCoinPitch).
    static void Coin();
};

}  // namespace pw
