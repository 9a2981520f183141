#pragma once
// What the player sees around an action, on top of the game's own motions: particle bursts and
// the worker's dust. The game's managers call the static hooks with one line each; with no
// Effects object in the scene (most test fixtures) every hook does nothing.
//
// Effects never change game state: they read positions and write only to their own emitters and
// decoration, so a wallet, a save or a replay is the same with or without them.
#include "game/frame/Singleton.h"
#include "platform/Math.h"

namespace pw {

class ParticleEmitter;

class Effects final : public Singleton<Effects> {
public:
    Ref<ParticleEmitter> saleCoins;        // burst from the money stack when something is sold
    Ref<ParticleEmitter> partSparkles;     // burst over a printer when its part is done
    Ref<ParticleEmitter> productConfetti;  // burst over the product when its last part lands
    Ref<ParticleEmitter> purchasePuff;     // burst where a printer or an upgrade is bought
    Ref<ParticleEmitter> workerDust;       // continuous under the worker's feet while it runs
    float dustMoveSpeed = 0.6f;            // "MoveSpeed" (0..1) above which the worker runs

    void Visit(Fields& f) override;
    void LateUpdate() override;

    // Hooks for the managers: world positions of where it happens.
    static void Sale(Vec3 at);
    static void PartPrinted(Vec3 at);
    static void ProductComplete(Vec3 at);
    static void Purchase(Vec3 at);

private:
    static void BurstAt(const Ref<ParticleEmitter>& e, Vec3 at);
};

}  // namespace pw
