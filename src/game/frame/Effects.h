#pragma once
// What the player sees and hears around an action, on top of the game's own motions: particle
// bursts, the worker's dust and footsteps, and the printers' hum. The game's managers call the static hooks with one line each; with no
// Effects object in the scene (most test fixtures) every hook does nothing.
//
// Effects never change game state: they read positions and write only to their own emitters and
// decoration, so a wallet, a save or a replay is the same with or without them.
#include "game/frame/Singleton.h"
#include "platform/Math.h"

namespace pw {

class AudioSource;
class ParticleEmitter;

class Effects final : public Singleton<Effects> {
public:
    Ref<ParticleEmitter> saleCoins;        // burst from the money stack when something is sold
    Ref<ParticleEmitter> partSparkles;     // burst over a printer when its part is done
    Ref<ParticleEmitter> productConfetti;  // burst over the product when its last part lands
    Ref<ParticleEmitter> purchasePuff;     // burst where a printer or an upgrade is bought
    Ref<ParticleEmitter> workerDust;       // continuous under the worker's feet while it runs
    float dustMoveSpeed = 0.6f;            // "MoveSpeed" (0..1) above which the worker runs
    Ref<AudioSource> humSource;            // a looping hum while any printer prints
    float humVolume = 0.35f;               // 0..1 with one printer printing
    float humPerPrinter = 0.15f;           // added for each further printer printing
    float stepPitch = 1.f;           // playback rate of the footsteps

    void Visit(Fields& f) override;
    void LateUpdate() override;

    // Hooks for the managers: world positions of where it happens.
    static void Sale(Vec3 at);
    static void PartPrinted(Vec3 at);
    static void ProductComplete(Vec3 at);
    static void Purchase(Vec3 at);
    // The pitch of the next coin: each coin within kCoinChainSeconds of the last plays a semitone
    // higher, up to an octave; a pause starts the chain again. Real time: the chain is about
    // what the player hears, also when the game is slowed.
    float NextCoinPitch();
    static constexpr double kCoinChainSeconds = 0.6;
    // What the hum and the print head's glow count as printing: a part and material to print it.
    static bool IsPrinting(const class Printer& p);

private:
    static void BurstAt(const Ref<ParticleEmitter>& e, Vec3 at);
    void UpdateDust(class PlayerController& pc);
    void UpdateSteps(class PlayerController& pc);
    void UpdateHum();
    float stepPhase_ = 0;  // footfalls owed, 0..1
    int stepCount_ = 0;
    float humLevel_ = 0;   // the hum's volume now, easing towards its target
    double lastCoin_ = -1e9;  // real time of the last coin
    int coinChain_ = 0;
};

}  // namespace pw
