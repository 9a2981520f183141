#include "game/frame/Effects.h"

#include <algorithm>
#include <cmath>

#include "game/frame/CameraManager.h"
#include "game/frame/Feedback.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/UIManager.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/production/ProductPart.h"
#include "game/projects/Product.h"
#include "game/projects/ProductIcons.h"
#include "game/worker/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Audio.h"
#include "platform/Particles.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "services/Maintainer.h"
#include "util/Format.h"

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
    f("coinFlyers", coinFlyers);
    f("saleFloaters", saleFloaters);
    f("moneyCounter", moneyCounter);
    f("moneyCounterBox", moneyCounterBox);
    f("soldIcon", soldIcon);
    f("soldPrice", soldPrice);
    f("nozzleGlow", nozzleGlow);
    f("floaterRise", floaterRise);
    f("dropHeight", dropHeight);
}

void Effects::LateUpdate() {
    if (PlayerController* pc = PlayerController::Instance()) {
        UpdateDust(*pc);
        UpdateSteps(*pc);
    }
    UpdateHum();
    UpdateNozzles();
}

void Effects::UpdateDust(PlayerController& pc) {
    ParticleEmitter* dust = workerDust.Get();
    if (!dust) return;
    dust->transform().SetPosition(pc.transform().position());
    const Animator* anim = pc.GetComponent<Animator>();
    const bool running = anim && anim->GetBool("Move") && anim->GetFloat("MoveSpeed") >= dustMoveSpeed;
    if (running)
        dust->Play();
    else
        dust->Stop();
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

// The printer's own test in Print(): a part, the head free to move, and blocks to use.
bool Effects::IsPrinting(const Printer& p) {
    return p.isUnlocked && p.productPart() && p.canMove() && !p.matObjs().empty();
}

void Effects::BurstAt(const Ref<ParticleEmitter>& e, Vec3 at) {
    if (ParticleEmitter* p = e.Get()) p->BurstAt(at + p->offset);
}

namespace {
void VibrateThroughGate(bool isLow) {
    if (Maintainer* m = Maintainer::Instance()) m->Vibrate(isLow);
}
}  // namespace

void Effects::Sale(Vec3 at, float price) {
    Effects* fx = Instance();
    // A price under 10 lays no money piece and pays nothing: no coins, no floater.
    if (!fx || int(price) / 10 <= 0) return;
    BurstAt(fx->saleCoins, at);
    if (fx->saleFloaters.empty()) return;
    Text* t = fx->saleFloaters[fx->nextFloater_++ % fx->saleFloaters.size()].Get();
    if (!t) return;
    RectTransform* rt = t->GetComponent<RectTransform>();
    if (!rt) return;
    Tweens& tw = Tweens::Get();
    tw.Kill(&t->gameObject());
    t->SetText("+$" + FormatGeneral(price));
    t->gameObject().SetActive(true);
    const Vec2 from = fx->CanvasPoint(at + Vec3(0, 3.f, 0));
    const Color base{t->color.r, t->color.g, t->color.b, 1.f};
    const float rise = fx->floaterRise;
    Ref<Text> ref = t;
    t->transform().SetLocalScale(Vec3(0.4f));
    tw.Scale(&t->gameObject(), Vec3(1.f), 0.25f).Ease(Ease::OutBack);
    tw.Float(
          0.f, 1.f, 1.1f,
          [ref, from, base, rise](float v) {
              Text* text = ref.Get();
              if (!text) return;
              if (RectTransform* r = text->GetComponent<RectTransform>())
                  r->SetAnchoredPosition(from + Vec2(0, rise * v));
              Color c = base;
              c.a = v < 0.75f ? 1.f : 1.f - (v - 0.75f) / 0.25f;  // holds, then fades over the last quarter
              text->color = c;
          },
          t->handle())
        .Ease(Ease::OutCubic)
        .OnComplete([ref] {
            if (Text* text = ref.Get()) text->gameObject().SetActive(false);
        });
}

void Effects::SoldPanel(const Product& product) {
    Effects* fx = Instance();
    if (!fx) return;
    if (UiImage* icon = fx->soldIcon.Get()) {
        icon->sprite = ProductIcons::SpriteFor(product);
        icon->gameObject().SetActive(!icon->sprite.empty());
    }
    // The price pops in once the card has bounced open.
    if (SceneObject* price = fx->soldPrice.Get()) {
        Tweens::Get().Kill(price);
        price->transform().SetLocalScale(Vec3(0.f));
        Tweens::Get().Scale(price, Vec3(1.f), 0.3f).Delay(0.25f).Ease(Ease::OutBack);
    }
}

void Effects::PartPrinted(Printer& printer) {
    Effects* fx = Instance();
    if (!fx) return;
    BurstAt(fx->partSparkles, printer.transform().position());
    if (ProductPart* part = printer.completedProductPart())
        Tweens::Get().PunchScale(&part->gameObject(), Vec3(0.25f), 0.3f, 8, 0.8f);
    VibrateThroughGate(true);
}

void Effects::PartLanded(Product& product) {
    if (!Instance()) return;
    Tweens::Get().PunchScale(&product.gameObject(), Vec3(0.12f), 0.25f, 8, 0.8f);
}

void Effects::ProductComplete(Vec3 at) {
    Effects* fx = Instance();
    if (!fx) return;
    BurstAt(fx->productConfetti, at);
    Feedback::Sound("product_complete");
    if (CameraManager* cam = CameraManager::Instance()) cam->ShakeCam();
    VibrateThroughGate(false);
}

void Effects::PrinterUnlocked(Printer& printer) {
    Effects* fx = Instance();
    if (!fx) return;
    BurstAt(fx->purchasePuff, printer.transform().position());
    VibrateThroughGate(false);
    // The printer's body drops in from above and bounces onto its base, piece after piece. Only
    // the meshes move (not the printer with its zone and colliders), each back to where it was.
    float delay = 0;
    for (const Ref<MeshRenderer>& m : printer.meshes) {
        MeshRenderer* r = m.Get();
        if (!r) continue;
        Transform& t = r->transform();
        const float y = t.localPosition().y;
        Tweens::Get().Kill(&r->gameObject(), true);
        t.SetLocalPosition(t.localPosition() + Vec3(0, fx->dropHeight, 0));
        Tweens::Get().LocalMoveY(&r->gameObject(), y, 0.6f).Delay(delay).Ease(Ease::OutBounce);
        delay += 0.05f;
    }
}

void Effects::Purchase(Vec3 at) {
    Effects* fx = Instance();
    if (!fx) return;
    BurstAt(fx->purchasePuff, at);
    VibrateThroughGate(true);
}

void Effects::BlockArc(SceneObject& block, float duration) {
    if (!Instance()) return;
    // The block's root flies straight (the game's own move); its mesh rises and falls on top.
    Transform* mesh = block.transform().firstChild();
    if (!mesh) return;
    SceneObject* m = &mesh->gameObject();
    const float y = mesh->localPosition().y;
    Tweens& tw = Tweens::Get();
    tw.Kill(m, true);
    Ref<SceneObject> ref = m;
    tw.LocalMoveY(m, y + 0.7f, duration * 0.5f).Ease(Ease::OutQuad).OnComplete([ref, y, duration] {
        if (ref) Tweens::Get().LocalMoveY(ref, y, duration * 0.5f).Ease(Ease::InQuad);
    });
}

void Effects::MoneyFlight(Money& piece, float delay, float duration) {
    Effects* fx = Instance();
    if (!fx || fx->coinFlyers.empty()) return;
    RectTransform* flyer = fx->coinFlyers[fx->nextFlyer_++ % fx->coinFlyers.size()].Get();
    if (!flyer) return;
    Tweens& tw = Tweens::Get();
    tw.Kill(&flyer->gameObject());
    flyer->gameObject().SetActive(false);
    Ref<RectTransform> ref = flyer;
    Ref<SceneObject> pieceRef = &piece.gameObject();
    // The flight starts where the piece is when it begins to shrink and follows it as it homes in;
    // it eases into the counter and lands there as the wallet is credited.
    tw.Float(
          0.f, 1.f, duration,
          [ref, pieceRef, fx, from = Vec2(0.f)](float v) mutable {
              RectTransform* r = ref.Get();
              if (!r) return;
              if (!r->gameObject().activeSelf()) {
                  r->gameObject().SetActive(true);
                  r->transform().SetLocalScale(Vec3(1.f));
              }
              if (SceneObject* p = pieceRef.Get()) from = fx->CanvasPoint(p->transform().position());
              const Vec2 to = fx->CounterPoint();
              r->SetAnchoredPosition(from + (to - from) * v);
          },
          flyer->handle())
        .Delay(delay)
        .Ease(Ease::InQuad)
        .Owner(fx)
        .OnComplete([ref, fx, amount = piece.amount] {
            if (RectTransform* r = ref.Get()) r->gameObject().SetActive(false);
            fx->PopCounter(amount);
        });
}

Vec2 Effects::CanvasPoint(Vec3 world) const {
    const Camera* cam = Camera::main();
    const RectTransform* counter = moneyCounter.Get();
    const Canvas* canvas = counter ? counter->rootCanvas() : nullptr;
    const float sf = canvas ? canvas->scaleFactor() : 1.f;
    if (!cam || sf <= 0) return Vec2(0.f);
    const Vec3 s = cam->WorldToScreenPoint(world);
    return Vec2(s.x, s.y) / sf;
}

Vec2 Effects::CounterPoint() const {
    const RectTransform* counter = moneyCounter.Get();
    const Canvas* canvas = counter ? counter->rootCanvas() : nullptr;
    const float sf = canvas ? canvas->scaleFactor() : 1.f;
    if (!counter || sf <= 0) return Vec2(0.f);
    return counter->ScreenRect().center() / sf;
}

void Effects::PopCounter(float amount) {
    Tweens& tw = Tweens::Get();
    if (SceneObject* box = moneyCounterBox.Get()) {
        // Complete a running pop first, so a stream of coins never leaves the box oversized.
        tw.Kill(box, true);
        tw.PunchScale(box, Vec3(0.12f), 0.18f, 6, 0.6f);
    }
    MoneyManager* mm = MoneyManager::Instance();
    if (!mm || !UIManager::Instance()) return;
    // The piece was credited in this frame, just before its coin landed.
    const float from = rolling_ ? shown_ : mm->GetTotalMoney() - amount;
    tw.Kill(handle());  // the roll is the only tween this component owns
    rolling_ = true;
    shown_ = from;
    UIManager::Instance()->SetTotalMoneyText(FormatF0(from));  // no frame of the final value first
    // The target is read on every step, so money spent during a roll still ends on the wallet.
    tw.Float(
          0.f, 1.f, 0.35f,
          [this, from](float v) {
              MoneyManager* m = MoneyManager::Instance();
              UIManager* ui = UIManager::Instance();
              if (!m || !ui) return;
              shown_ = from + (m->GetTotalMoney() - from) * v;
              ui->SetTotalMoneyText(FormatF0(shown_));
          },
          handle())
        .Ease(Ease::OutQuad)
        .OnComplete([this] {
            rolling_ = false;
            MoneyManager* m = MoneyManager::Instance();
            if (UIManager* ui = UIManager::Instance(); ui && m) ui->SetTotalMoneyText(FormatF0(m->GetTotalMoney()));
        });
}

void Effects::UpdateNozzles() {
    PrinterManager* pm = PrinterManager::Instance();
    if (!pm) return;
    if (!nozzlesFound_) {
        // The nozzle is the head's last mesh; found once per scene, by its name in the printer.
        nozzlesFound_ = true;
        nozzles_.clear();
        nozzleLevels_.assign(pm->printers.size(), 0.f);
        for (const Ref<Printer>& p : pm->printers) {
            Transform* n = p ? p->transform().Find("HeadY/HeadX/HeadZ/Nozzle") : nullptr;
            nozzles_.push_back(n ? Ref<MeshRenderer>(n->gameObject().GetComponent<MeshRenderer>())
                                 : Ref<MeshRenderer>());
        }
    }
    const float pulse = 0.7f + 0.3f * std::sin(float(Time::time()) * 7.f);
    for (size_t i = 0; i < nozzles_.size() && i < pm->printers.size(); ++i) {
        MeshRenderer* n = nozzles_[i].Get();
        const Printer* p = pm->printers[i].Get();
        if (!n || !p) continue;
        const float k = IsPrinting(*p) ? pulse : 0.f;
        // Written only while glowing or when the glow ends, so an idle nozzle keeps its own look.
        if (k == 0.f && nozzleLevels_[i] == 0.f) continue;
        nozzleLevels_[i] = k;
        n->material().SetColor("_EmissionColor", Color{nozzleGlow.r * k, nozzleGlow.g * k, nozzleGlow.b * k, 1.f});
    }
}

}  // namespace pw
