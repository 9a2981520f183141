#include "game/frame/Effects.h"

#include <algorithm>
#include <cmath>

#include "game/frame/Feedback.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Audio.h"
#include "platform/Particles.h"
#include "platform/Render.h"
#include "platform/Time.h"

namespace pw {

PW_COMPONENT(Effects);


void Effects::Visit(Fields& f) {
    f("saleCoins", saleCoins);
    f("partSparkles", partSparkles);
    f("productConfetti", productConfetti);
    f("purchasePuff", purchasePuff);
    f("workerDust", workerDust);
    f("dustMoveSpeed", dustMoveSpeed);
    f("humSource", humSource);
    f("humVolume", humVolume);
    f("humPerPrinter", humPerPrinter);
    f("stepPitch", stepPitch);
}

void Effects::LateUpdate() {
    if (PlayerController* pc = PlayerController::Instance()) {
        UpdateDust(*pc);
        UpdateSteps(*pc);
    }
    UpdateHum();
}

void Effects::UpdateDust(PlayerController& pc) {
    ParticleEmitter* dust = workerDust.Get();
    if (!dust) return;
    dust->transform().SetPosition(pc.transform().position());
    const Animator* anim = pc.GetComponent<Animator>();
    const bool running = anim && anim->GetBool("Move") && anim->GetFloat("MoveSpeed") >= dustMoveSpeed;
    if (running) dust->Play();
    else dust->Stop();
}

// Two footfalls per stride of the character's walk, so the steps keep time with the legs.
void Effects::UpdateSteps(PlayerController& pc) {
    const Animator* anim = pc.GetComponent<Animator>();
    if (!anim || !anim->GetBool("Move")) {
        stepPhase_ = 0.5f;  // the first step comes half a stride after starting off
        return;
    }
    const ProceduralCharacter* body = pc.GetComponent<ProceduralCharacter>();
    const float strides = body ? body->stepsPerSecond : 2.4f;
    stepPhase_ += 2.f * strides * Clamp01(anim->GetFloat("MoveSpeed")) * Time::deltaTime();
    if (stepPhase_ < 1.f) return;
    stepPhase_ -= std::floor(stepPhase_);
    // Left and right feet a little apart in pitch, so a run does not drone.
    Feedback::Sound("step", stepPitch * ((stepCount_++ & 1) ? 0.93f : 1.05f));
}

void Effects::UpdateHum() {
    AudioSource* hum = humSource.Get();
    if (!hum) return;
    int printing = 0;
    if (PrinterManager* pm = PrinterManager::Instance())
        for (const Ref<Printer>& p : pm->printers)
            if (const Printer* printer = p.Get(); printer && IsPrinting(*printer)) ++printing;
    const float target = printing > 0 ? Clamp01(humVolume + humPerPrinter * float(printing - 1)) : 0.f;
    // A quarter second to swell or fade, so a printer pausing for material does not click.
    const float step = Time::deltaTime() * 4.f * std::max(humVolume, 0.05f);
    const float next = humLevel_ < target ? std::min(target, humLevel_ + step) : std::max(target, humLevel_ - step);
    if (next == humLevel_ && (next > 0) == hum->isPlaying()) return;
    humLevel_ = next;
    if (humLevel_ > 0 && !hum->isPlaying()) hum->Play();
    hum->SetVolume(humLevel_);
    if (humLevel_ <= 0) hum->Stop();
}

float Effects::NextCoinPitch() {
    const double now = Time::unscaledTime();
    coinChain_ = now - lastCoin_ < kCoinChainSeconds ? std::min(coinChain_ + 1, 12) : 0;
    lastCoin_ = now;
    return std::exp2(float(coinChain_) / 12.f);
}

bool Effects::IsPrinting(const Printer& p) { return p.isUnlocked && p.productPart && p.materialCount > 0; }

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
    Effects* fx = Instance();
    if (!fx) return;
    BurstAt(fx->productConfetti, at);
    Feedback::Sound("product_complete");
}
void Effects::Purchase(Vec3 at) {
    if (Effects* fx = Instance()) BurstAt(fx->purchasePuff, at);
}

}  // namespace pw
