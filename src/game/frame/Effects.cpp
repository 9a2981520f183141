#include "game/frame/Effects.h"

#include "game/worker/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Particles.h"

namespace pw {

PW_COMPONENT(Effects);

void Effects::Visit(Fields& f) {
    f("saleCoins", saleCoins);
    f("partSparkles", partSparkles);
    f("productConfetti", productConfetti);
    f("purchasePuff", purchasePuff);
    f("workerDust", workerDust);
    f("dustMoveSpeed", dustMoveSpeed);
}

void Effects::LateUpdate() {
    ParticleEmitter* dust = workerDust.Get();
    PlayerController* pc = PlayerController::Instance();
    if (!dust || !pc) return;
    dust->transform().SetPosition(pc->transform().position());
    const Animator* anim = pc->GetComponent<Animator>();
    const bool running = anim && anim->GetBool("Move") && anim->GetFloat("MoveSpeed") >= dustMoveSpeed;
    if (running) dust->Play();
    else dust->Stop();
}

void Effects::BurstAt(const Ref<ParticleEmitter>& e, Vec3 at) {
    if (ParticleEmitter* p = e.Get()) p->BurstAt(at + p->offset);
}

void Effects::Sale(Vec3 at) {
    if (Effects* fx = Instance()) BurstAt(fx->saleCoins, at);
}
void Effects::PartPrinted(Vec3 at) {
    if (Effects* fx = Instance()) BurstAt(fx->partSparkles, at);
}
void Effects::ProductComplete(Vec3 at) {
    if (Effects* fx = Instance()) BurstAt(fx->productConfetti, at);
}
void Effects::Purchase(Vec3 at) {
    if (Effects* fx = Instance()) BurstAt(fx->purchasePuff, at);
}

}  // namespace pw
