/*
 * Drives the worker from two sources: trigger reports, which start the actions of a zone, and
 * fixed steps, which move the carried stack and the guide arrow. OnTriggerStay looks at a zone's
 * tag or component and at what is on the back and in the hands, then calls the matching take,
 * drop, place or sell method. Those methods are called again on every report, so each checks for
 * itself whether there is anything to do, and the block methods gather time until their interval
 * has passed. Tutorial steps and the carry animation are advanced along the way.
 */
#include "game/worker/PlayerController.h"

#include "game/frame/CameraManager.h"
#include "game/frame/Feedback.h"
#include "game/frame/GameManager.h"
#include "game/frame/ObjectPool.h"
#include "game/frame/UIManager.h"
#include "game/production/Intervals.h"
#include "game/production/MaterialProductor.h"
#include "game/production/Printer.h"
#include "game/production/ProductPart.h"
#include "game/progression/GuideMarker.h"
#include "game/progression/HelperManager.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeKinds.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "game/worker/JoystickMovement.h"
#include "platform/Animator.h"
#include "platform/Physics.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(PlayerController);

namespace {
// Zone tags that scale up on entry and back on exit.
bool IsPopZone(const SceneObject& o) {
    // Entry and exit both ask this, so a zone that grew is also one that shrinks. Leaving such a
    // zone also lets panels open again.
    return o.CompareTag("ProductSelectArea") || o.CompareTag("SellProductArea") || o.CompareTag("HelperUpgradeArea") ||
           UpgradeKindOfZone(o) != nullptr;
}
TutorialManager* Tutorial() { return TutorialManager::Instance(); }
// False without a tutorial manager, and the two helpers below then do nothing, so the game's
// actions run the same with no tutorial.
bool TutorialIs(const char* name) {
    TutorialManager* t = Tutorial();
    return t && t->currentTutorialName() == name;
}
void TutorialClose(const char* name) {
    if (TutorialManager* t = Tutorial()) t->CloseTutorial(name);
}
void TutorialOpen(const char* name) {
    if (TutorialManager* t = Tutorial()) t->OpenTutorial(name);
}
}  // namespace

namespace {
// Kept outside the component so that it outlives any one PlayerController; productsSold_ starts
// again from 0 with each new instance.
int gSoldThisRun = 0;
}  // namespace

int PlayerController::productsSoldThisRun() { return gSoldThisRun; }

void PlayerController::Vibrate(int ms) { Feedback::Vibrate(ms); }

void PlayerController::SetCarriedProductPart(ProductPart* part) { carriedProductPart_ = part; }
ProductPart* PlayerController::GetCarriedProductPart() const { return carriedProductPart_.Get(); }
ProductPart* PlayerController::carriedProductPart() const { return carriedProductPart_.Get(); }
Product* PlayerController::carriedProduct() const { return carriedProduct_.Get(); }
JoystickMovement* PlayerController::joystickMovement() const { return joystickMovement_.Get(); }
void PlayerController::CarryMaterial(SceneObject* block) {
    if (block) carriedMaterials_.push_back(block);
}

void PlayerController::Awake() {
    if (!Register()) return;
    animator_ = GetComponent<Animator>();
    joystickMovement_ = GetComponent<JoystickMovement>();
    carriedMaterials_.reserve(64);
}

void PlayerController::Start() {
    SetProperties();
    if (SceneObject* sign = maxUI.Get()) ObjectPool::MakeMaterials(*sign);
    // A taken part or product is held under the carry point (one of each at most, while one is
    // handed over).
    if (SceneObject* cp = carryPoint.Get()) {
        Transform& t = cp->transform();
        t.ReserveChildren(t.children().size() + 2);
    }
}

bool PlayerController::IsMoving() const {
    // A worker without a JoystickMovement counts as standing still.
    const JoystickMovement* jm = joystickMovement_.Get();
    return jm && jm->moveState() == MoveState::Moving;
}

// Applies the saved capacity and speed levels to the worker. Both managers, the saved entry and
// the table must be there before anything is changed; otherwise the previous values stay.
void PlayerController::SetProperties() {
    GameManager* gm = GameManager::Instance();
    UpgradeManager* um = UpgradeManager::Instance();
    if (!gm || !um) return;
    UpgradeDataProperties* entry = gm->gameData.FindUpgrade(UpgradeTypes::Player);
    UpgradeProperties* table = um->FindTable(UpgradeTypes::Player);
    if (!entry || !table) return;
    capacity_ = table->CapacityAt(entry->capacityLevel);
    if (JoystickMovement* jm = joystickMovement_.Get()) jm->speed = table->SpeedAt(entry->speedLevel);
    // The max keeps a negative capacity from turning into a huge size_t. A capacity of 70 exceeds
    // the 64 reserved in Awake and reserves 78.
    if (carriedMaterials_.capacity() < size_t(std::max(capacity_, 0))) carriedMaterials_.reserve(size_t(capacity_) + 8);
}

void PlayerController::FixedUpdate() {
    MoveMaterials();
    MoveTutorialArrow();
}

// CarrySize is 0 for empty hands and 1 for blocks. Parts and products pass their size plus one, so
// a size whose value is 0 still differs from empty hands.
void PlayerController::SetCarryAnimation(int carrySize) {
    if (Animator* a = animator_.Get()) a->SetInteger("CarrySize", carrySize);
}

// ---------------------------------------------------------------------------------------------
// The stack of blocks
void PlayerController::MoveMaterials() {
    const float dt = Time::fixedDeltaTime();
    SceneObject* cp = carryPoint.Get();
    if (!cp) return;
    // Holds the place the previous block has just been moved to. Blocks are handled from the
    // bottom up, so each one above the first follows its neighbour's new position, not the one
    // from the last step.
    Vec3 below{0.f};
    for (size_t i = 0; i < carriedMaterials_.size(); ++i) {
        SceneObject* block = carriedMaterials_[i].Get();
        if (!block) continue;
        Transform& t = block->transform();
        // A block picked up while it was still being scaled may not be at full size. The test is
        // on the squared distance, so differences under about 0.00001 are ignored.
        const Vec3 s = t.localScale() - Vec3(1.f);
        if (glm::dot(s, s) >= 1e-10f) t.SetLocalScale(Vec3(1.f));
        Vec3 target;
        float factor;
        // With a speed of 10 and a step of 0.02 s, the bottom block gets 10 - 0.06, clamped to 1,
        // and sits right on the carry point. A higher block gets 10 * 0.02 = 0.2 and covers a
        // fifth of its remaining gap per step, so the stack trails behind. The clamp prevents
        // overshooting.
        if (i == 0) {
            target = cp->transform().position();
            factor = Clamp01(materialMoveLerpSpeed - 3.f * dt);
        } else {
            target = below + Vec3(0, kStackSpacing, 0);
            factor = Clamp01(materialMoveLerpSpeed * dt);
        }
        const Vec3 p = t.position();
        const Vec3 moved = p + (target - p) * factor;
        t.SetPosition(moved);
        below = moved;
    }
}

void PlayerController::TakeMaterial() {
    MaterialProductor* mp = MaterialProductor::Instance();
    // The timer below runs only while the machine has blocks and the back has room. It is not
    // reset on leaving the zone, so time already gathered counts towards the next visit.
    if (!mp || mp->materialObjs().empty() || int(carriedMaterials_.size()) >= capacity_) return;
    if (TutorialIs("go_to_material_productor")) {
        TutorialClose("go_to_material_productor");
        TutorialOpen("go_to_printer");
    }
    SetCarryAnimation(1);
    materialTakeTimer_ += Time::fixedDeltaTime();
    if (!IntervalReached(materialTakeTimer_, materialTakeTime)) return;
    SceneObject* block = mp->GetLastMaterial();
    if (!block) return;
    // A tween still running on the block would pull against MoveMaterials, which sets its position
    // every fixed step from now on.
    Tweens::Get().Kill(block);
    carriedMaterials_.push_back(block);
    materialTakeTimer_ = 0;
    Feedback::Sound("pickup");
    Vibrate(100);
}

void PlayerController::DropMaterial(Printer& printer) {
    // A full or locked printer stops here, before the timer, so waiting beside it gathers no time
    // towards the next drop.
    if (printer.materialCount() >= printer.materialCapacity() || !printer.isUnlocked) return;
    materialDropTimer_ += Time::fixedDeltaTime();
    if (!IntervalReached(materialDropTimer_, materialDropTime)) return;
    if (TutorialIs("go_to_printer")) TutorialClose("go_to_printer");
    if (SceneObject* sign = maxUI.Get(); sign && sign->activeSelf()) sign->SetActive(false);
    // Blocks leave from the top of the stack. An entry whose object is gone is still popped, so it
    // cannot hold up the blocks under it.
    SceneObject* block = carriedMaterials_.empty() ? nullptr : carriedMaterials_.back().Get();
    if (!carriedMaterials_.empty()) carriedMaterials_.pop_back();
    if (block) {
        printer.AddMaterial(block);
        Feedback::Sound("drop");
    }
    materialDropTimer_ = 0;
    if (carriedMaterials_.empty()) SetCarryAnimation(0);
    Vibrate(100);
}

void PlayerController::RemoveMaterial(SceneObject& bin) {
    if (carriedMaterials_.empty()) return;
    materialRemoveTimer_ += Time::fixedDeltaTime();
    if (!IntervalReached(materialRemoveTimer_, materialRemoveTime)) return;
    // Copied before the pop removes the entry, and captured by value below because the callback
    // runs after this method has returned.
    Ref<SceneObject> block = carriedMaterials_.back();
    carriedMaterials_.pop_back();
    if (SceneObject* b = block.Get()) {
        const Vec3 binPos = bin.transform().position();
        Tweens& tw = Tweens::Get();
        // The block rises to 2 units above the bin and falls in. Its shrink waits 0.1 s and lasts
        // 0.2 s, so it ends together with the 0.3 s path, when the block goes back to the pool.
        tw.Path(b, {binPos + Vec3(0, 2, 0), binPos}, 0.3f).OnComplete([block] { ObjectPool::Give(block.Get()); });
        tw.Scale(b, Vec3(0.f), 0.2f).Delay(0.1f);
    }
    if (carriedMaterials_.empty()) SetCarryAnimation(0);
    materialRemoveTimer_ = 0;
    Vibrate(100);
}

void PlayerController::OpenMaxUI() {
    SceneObject* sign = maxUI.Get();
    if (!sign) return;
    sign->SetActive(true);
    // The shrink started by OnTriggerExit can still be pending, since DropMaterial hides the sign
    // without ending it. Left running, it would work against this growth and then hide the sign
    // again.
    Tweens::Get().Kill(sign);
    Tweens::Get().Scale(sign, Vec3(1.f), 0.2f);
}

void PlayerController::UpdateMaxUIPos() {
    SceneObject* sign = maxUI.Get();
    if (!sign) return;
    // Opens the sign only while it is hidden, so the growth is not restarted on every report. From
    // then on each call just moves it to 0.5 above the top block.
    if (int(carriedMaterials_.size()) >= capacity_ && !sign->activeSelf()) OpenMaxUI();
    if (!sign->activeSelf() || carriedMaterials_.empty()) return;
    if (SceneObject* top = carriedMaterials_.back().Get())
        sign->transform().SetPosition(top->transform().position() + Vec3(0, 0.5f, 0));
    if (CameraManager* cm = CameraManager::Instance()) cm->LookAtCam(sign->transform());
}

// ---------------------------------------------------------------------------------------------
// Parts and products in the hands
void PlayerController::TakeProductPart(Printer& printer) {
    ProductPart* part = printer.completedProductPart();
    if (!part || carriedProductPart_) return;
    if (TutorialIs("take_product_part")) {
        TutorialClose("take_product_part");
        TutorialOpen("go_to_merge_area");
    }
    carriedProductPart_ = part;
    SceneObject* cp = carryPoint.Get();
    // Parented before the tweens start, because their targets are local to the carry point.
    if (cp) part->transform().SetParent(&cp->transform(), true);
    Tweens& tw = Tweens::Get();
    tw.LocalMove(&part->gameObject(), part->carryLocalPosition, 0.3f);
    tw.LocalRotate(&part->gameObject(), part->carryLocalEuler, 0.3f);
    printer.TakeCompletedPart();
    SetCarryAnimation(int(part->size) + 1);
    Feedback::Sound("pickup");
    Vibrate(100);
}

void PlayerController::PlaceCarriedProductPart() {
    ProductPart* part = carriedProductPart_.Get();
    if (!part) return;
    ProductManager* pm = ProductManager::Instance();
    Product* product = pm ? pm->currentProduct() : nullptr;
    // The hand-over needs a project in progress; without one the part stays in the hands.
    if (!product) return;
    if (TutorialIs("go_to_merge_area")) TutorialClose("go_to_merge_area");
    part->PlaceThePart(product);
    Feedback::Sound("drop");
    SetCarryAnimation(0);
    carriedProductPart_.Reset();
    Vibrate(100);
}

void PlayerController::SellProductPart() {
    ProductPart* part = carriedProductPart_.Get();
    if (!part) return;
    ProductManager* pm = ProductManager::Instance();
    if (pm) pm->CreateMoneyStack(part->price);
    Feedback::Sound("sale");
    SetCarryAnimation(0);
    if (Product* product = pm ? pm->currentProduct() : nullptr) product->ReturnPart(part->partName);
    // The part's price and name have to be read before this point, as the object is given up here.
    // Destroying it is the fallback when Retire() returns false.
    if (!ProductPart::Retire(part->gameObject())) scene().Destroy(&part->gameObject());
    carriedProductPart_.Reset();
    Vibrate(100);
}

void PlayerController::TakeProduct(Product& product) {
    // The merge area calls this on every report while the product is complete. The check on
    // carriedProduct_ makes the pickup happen once, and blocks or a part must be got rid of first.
    if (!carriedMaterials_.empty() || carriedProductPart_ || carriedProduct_) return;
    carriedProduct_ = &product;
    if (SceneObject* cp = carryPoint.Get()) product.transform().SetParent(&cp->transform(), true);
    Tweens& tw = Tweens::Get();
    tw.LocalMove(&product.gameObject(), product.carryLocalPosition, 0.3f);
    tw.LocalRotate(&product.gameObject(), product.carryLocalEuler, 0.3f);
    SetCarryAnimation(int(product.productSize) + 1);
    TutorialOpen("sell_product");
    Vibrate(200);
}

void PlayerController::SellProduct() {
    TutorialClose("sell_product");
    if (ProductManager* pm = ProductManager::Instance()) pm->SellProduct();
    Feedback::Sound("sale");
    ++productsSold_;
    ++gSoldThisRun;
    SetCarryAnimation(0);
    carriedProduct_.Reset();
    Vibrate(100);
}

// ---------------------------------------------------------------------------------------------
// The guide arrow
void PlayerController::OpenTutorialArrow(SceneObject* at) {
    arrowTarget_ = at;
    showArrow_ = true;
    SceneObject* arrow = tutorialArrow.Get();
    if (at) {
        // Taken once, on opening, so a target that moves later is not followed. The height is
        // replaced by the arrow's own: a target at 2 with the arrow at 0.5 gives a look point at
        // 0.5. A null target keeps the previous look point.
        arrowTargetLookPos_ = at->transform().position();
        if (arrow) arrowTargetLookPos_.y = arrow->transform().position().y;
    }
    if (arrow) arrow->SetActive(true);
}

void PlayerController::CloseTurorialArrow() {
    // Without this, MoveTutorialArrow would switch the arrow on again at the next fixed step.
    showArrow_ = false;
    if (SceneObject* arrow = tutorialArrow.Get()) arrow->SetActive(false);
}

void PlayerController::MoveTutorialArrow() {
    if (!showArrow_) return;
    SceneObject* arrow = tutorialArrow.Get();
    if (!arrow) return;
    // Stays false without a target, a camera or a mesh renderer on the target, so in those cases
    // the arrow keeps showing. It is hidden only while the target itself is on screen.
    bool visible = false;
    SceneObject* target = arrowTarget_.Get();
    Camera* cam = Camera::main();
    if (target && cam)
        if (MeshRenderer* r = target->GetComponent<MeshRenderer>()) visible = IsVisible(*r, *cam);
    if (!visible) {
        if (!arrow->activeSelf()) arrow->SetActive(true);
        arrow->transform().LookAt(arrowTargetLookPos_);
        arrow->transform().SetPosition(transform().position());
    } else if (arrow->activeSelf()) {
        arrow->SetActive(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Zone dispatch
void PlayerController::OnTriggerEnter(Collider& other) {
    SceneObject& zone = other.gameObject();
    if (zone.CompareTag("MoneyStackArea")) {
        if (ProductManager* pm = ProductManager::Instance()) pm->TakeMoneys();
    } else if (IsPopZone(zone)) {
        // The scale is absolute and exit goes back to 1, so these zones are expected to rest at a
        // scale of 1.
        Tweens::Get().Scale(&zone, Vec3(1.2f), 0.2f);
    }
}

void PlayerController::OnTriggerStay(Collider& other) {
    SceneObject& zone = other.gameObject();
    const bool standing = !IsMoving();
    UIManager* ui = UIManager::Instance();

    // Rows 1-4: the panels, opened once per visit while standing still.
    if (standing && !panelOpened_ && ui) {
        // Returns true only when this very call opened the panel, so the steps tied to an opening,
        // such as spawning the project buttons, run once. A zone with another tag falls through to
        // the next test.
        auto tryOpen = [&](const char* tag, SceneObject* panel) {
            if (!zone.CompareTag(tag) || !panel || panel->activeSelf()) return false;
            ui->OpenPanel(panel);
            // Closing the panel does not clear this; OnTriggerExit does. A player who closes it
            // while still standing in the zone does not get it straight back.
            panelOpened_ = true;
            return true;
        };
        if (tryOpen("ProductSelectArea", ui->productSelectPanel.Get())) {
            if (ProductManager* pm = ProductManager::Instance()) pm->SpawnAllProductButtons();
            TutorialClose("go_to_select_project");
            TutorialOpen("select_project");
        } else if (HelperManager* hm = HelperManager::Instance(); hm && tryOpen("HelperUpgradeArea", hm->panel.Get())) {
            if (CameraManager* cm = CameraManager::Instance()) cm->ChangeTargets(CamTypes::HRUpgrade);
        } else if (const UpgradeKind* kind = UpgradeKindOfZone(zone)) {
            tryOpen(kind->zoneTag, UpgradePanel(*kind));
        }
    }
    // Row 5: pick up the finished product.
    if (zone.CompareTag("MergeArea")) {
        // This comes before the hand-over in row 8, so when the last part is placed in this
        // report, the finished product can be picked up in the next one at the earliest.
        ProductManager* pm = ProductManager::Instance();
        if (Product* product = pm ? pm->currentProduct() : nullptr; product && product->isComplete())
            TakeProduct(*product);
    }
    // Row 6: throw blocks away, standing still.
    if (zone.CompareTag("RecycleBin") && standing) RemoveMaterial(zone);
    // Row 7: printers.
    if (Printer* printer = zone.GetComponent<Printer>()) {
        // Blocks on the back take precedence over a finished part: the part can be taken only on a
        // report that finds the stack empty.
        if (!printer->isUnlocked)
            printer->BuyPrinter();
        else if (carriedMaterials_.empty())
            TakeProductPart(*printer);
        else
            DropMaterial(*printer);
    }
    // Row 8: hand the carried part to the product.
    if (zone.CompareTag("MergeArea")) PlaceCarriedProductPart();
    // Row 9: take blocks at the machine while the hands hold no part.
    if (zone.GetComponent<MaterialProductor>() && !carriedProductPart_) {
        // Taking comes first so that the sign appears in the same report as the block that fills
        // the back.
        TakeMaterial();
        UpdateMaxUIPos();
    }
    // Full hands take no blocks: say why.
    if (zone.GetComponent<MaterialProductor>() && (carriedProductPart_ || carriedProduct_))
        if (GuideMarker* g = GuideMarker::Instance()) g->ShowNotice(GuideMarker::kHandsFullNotice);
    // Row 10: sell at the desk, standing still.
    if (zone.CompareTag("SellProductArea") && standing) {
        // At most one sale per report: a part in the hands goes first, and the product waits for a
        // later report.
        if (carriedProductPart_) {
            SellProductPart();
        } else {
            ProductManager* pm = ProductManager::Instance();
            if (Product* product = pm ? pm->currentProduct() : nullptr; product && product->isComplete()) SellProduct();
        }
    }
}

void PlayerController::OnTriggerExit(Collider& other) {
    SceneObject& zone = other.gameObject();
    if (IsPopZone(zone)) {
        Tweens::Get().Scale(&zone, Vec3(1.f), 0.1f);
        panelOpened_ = false;
    }
    if (zone.CompareTag("HelperUpgradeArea"))
        if (CameraManager* cm = CameraManager::Instance()) cm->StandartCam();
    if (zone.GetComponent<MaterialProductor>()) {
        if (SceneObject* sign = maxUI.Get()) {
            // The shrink ends 0.2 s later, when the sign may no longer exist. The captured Ref can
            // be tested then, which a plain pointer could not.
            Ref<SceneObject> s = sign;
            Tweens::Get().Kill(sign);
            Tweens::Get().Scale(sign, Vec3(0.f), 0.2f).OnComplete([s] {
                if (s) s->SetActive(false);
            });
        }
    }
}

}  // namespace pw
