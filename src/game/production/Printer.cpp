/*
 * Runs a printing station, from the blocks fed in to the finished part waiting in its slot. Start
 * loads the saved purchase state first, because the colours, the light and the price tag depend on
 * it. In the fixed step an emptied wrapper is released, the current part is printed, and then an
 * empty slot is filled, so a part chosen in one step is first printed in the next. Blocks form a
 * stack that is filled and used up from the top, with a slot counter and a layer height that must
 * change together. A finished print holds canMove_ false until the homing sequence has brought the
 * head back.
 */
#include "game/production/Printer.h"

#include "game/frame/CameraManager.h"
#include "game/frame/Effects.h"
#include "game/frame/Feedback.h"
#include "game/frame/GameManager.h"
#include "game/frame/MoneyManager.h"
#include "game/frame/ObjectPool.h"
#include "game/production/Intervals.h"
#include "game/production/PartChoice.h"
#include "game/production/PrinterManager.h"
#include "game/production/ProductPart.h"
#include "game/progression/TutorialManager.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/Product.h"
#include "game/projects/ProductManager.h"
#include "game/worker/JoystickMovement.h"
#include "game/worker/PlayerController.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Tweens.h"
#include "platform/Ui.h"
#include "util/Format.h"

// Sections: fields and the frame (Visit, Start, FixedUpdate); save state and configuration
// (levels, speeds, materials, the work-state light); the material store (blocks fed in, the MAX
// sign, the floor lift); printing (using material, choosing and revealing a part, the empty
// wrapper); the print head's motion; purchase (price tag, buying and unlocking).

namespace pw {

PW_COMPONENT(Printer);

namespace {
constexpr Color kBlack{0, 0, 0, 1};
}

// isUnlocked and buyPrice arrive here as the scene's own values; GetData may replace them from the
// save entry afterwards.
void Printer::Visit(Fields& f) {
    f("id", id);
    f("printerSize", printerSize);
    f("isUnlocked", isUnlocked);
    f("buyPrice", buyPrice);
    f("buyUI", buyUI);
    f("buyProgress", buyProgress);
    f("priceText", priceText);
    f("productPartImage", productPartImage);
    f("noProjectText", noProjectText);
    f("productPartSpawnPos", productPartSpawnPos);
    f("pivotProperties", pivotProperties);
    f("materialUseTime", materialUseTime);
    f("yIncreaseAmount", yIncreaseAmount);
    f("matObjsDropPoints", matObjsDropPoints);
    f("maxUI", maxUI);
    f("workStateLightMesh", workStateLightMesh);
    f("orangeColor", orangeColor);
    f("redColor", redColor);
    f("greenColor", greenColor);
    f("meshes", meshes);
    f("lockedColor", lockedColor);
}

namespace {
// Frames of the head-homing sequence, one made in each printer's Awake and all given back at the
// first Start: the sequence frames' free lists then hold one per printer (every printer may home
// its head at once) before play, instead of growing when a printer bought later first finishes
// a part.
std::vector<Task>& WarmHomingFrames() {
    // One list shared by all printers. As a local static it is built on first use, so it does not
    // matter which printer wakes first.
    static std::vector<Task> frames;
    return frames;
}
}  // namespace

void Printer::Awake() {
    matObjs_.reserve(64);
    WarmHomingFrames().push_back(PivotsHome());  // not started: the body runs only when resumed
}

void Printer::Start() {
    // Each printer's Start clears the shared list; after the first one there is nothing left to
    // clear.
    WarmHomingFrames().clear();
    canMove_ = true;
    // The order matters: GetData settles isUnlocked, which SetMaterials, SetWorkStateLight and the
    // price tag test, and SetProperties sets the capacity that the reservations below use.
    GetData();
    SetProperties();
    SetMaterials();
    SetWorkStateLight(kBlack);
    if (!isUnlocked) SetBuyUI();
    // A negative capacity is taken as 0, because the cast to size_t would turn it into a huge
    // reservation.
    matObjs_.reserve(size_t(std::max(materialCapacity_, 0)) + 16);
    // Dropped blocks are the printer's children: room for its fullest store at the top level.
    int most = materialCapacity_;
    // Takes the largest capacity in the table and not the last one, so the levels need not be in
    // rising order. Without a table the current capacity stands.
    if (UpgradeManager* um = UpgradeManager::Instance())
        if (const UpgradeProperties* t = um->FindTable(UpgradeTypes::Printer, printerSize))
            for (int v : t->capacityLevelValues) most = std::max(most, v);
    transform().ReserveChildren(transform().children().size() + size_t(std::max(most, 0)) + 4);
    if (SceneObject* sign = maxUI.Get()) ObjectPool::MakeMaterials(*sign);
    // The "No project" sign is first shown in play, and the part's sign shows each part's icon.
    if (SceneObject* sign = noProjectText.Get()) ObjectPool::MakeMaterials(*sign);
    // SetProductPart assigns an icon name to this sprite at each new part; with room for the
    // longest name the assignment fits the buffer it already has.
    if (ProductManager* pm = ProductManager::Instance())
        if (UiImage* img = productPartImage.Get()) img->sprite.reserve(pm->longestIconName());
}

// The wrapper goes first because SetProductPart may store a new copy in partWrapper_ in the same
// step, which would drop the reference to the old, empty one.
void Printer::FixedUpdate() {
    ReleaseEmptyWrapper();
    Print();
    SetProductPart();
    SetNoProjectText();
}

// ---------------------------------------------------------------------------------------------
// Save state and configuration
void Printer::GetData() {
    // Must be taken before the save entry overwrites buyPrice: SetBuyUI measures the paid share
    // against this full price.
    startPrice_ = buyPrice;
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    PrinterDataProperties* entry = gm->gameData.FindPrinter(id);
    if (!entry) return;  // a printer without a save entry stays as authored and cannot be bought
    // Once the entry is marked as set, its price and purchase state win over the scene's. The
    // first time, the price goes the other way, from the scene into the entry.
    if (entry->isSetted) {
        buyPrice = entry->price;
        isUnlocked = entry->isUnlocked;
        if (isUnlocked)
            if (SceneObject* ui = buyUI.Get()) ui->SetActive(false);
    } else {
        entry->isSetted = true;
        entry->price = buyPrice;
        if (isUnlocked)
            if (SceneObject* ui = buyUI.Get()) ui->SetActive(false);
    }
    gm->gameData.SetData();
}

// Levels are looked up by printer size, so printers of one size share them. If a manager, the save
// entry or the table is missing, the rate and the capacity keep their present values.
void Printer::SetProperties() {
    GameManager* gm = GameManager::Instance();
    UpgradeManager* um = UpgradeManager::Instance();
    if (!gm || !um) return;
    UpgradeDataProperties* entry = gm->gameData.FindUpgrade(UpgradeTypes::Printer, printerSize);
    UpgradeProperties* table = um->FindTable(UpgradeTypes::Printer, printerSize);
    if (!entry || !table) return;
    printSpeed_ = table->SpeedAt(entry->speedLevel);
    materialCapacity_ = table->CapacityAt(entry->capacityLevel);
    // A capacity upgrade makes room in a full printer: the worker can drop again, so the full
    // sign goes (it comes back over the new top block when the store fills up again).
    if (int(matObjs_.size()) < materialCapacity_) CloseMaxUI();
}

void Printer::SetMaterials() {
    // The colours are captured on the first call, before the locked tint is written. Later calls
    // must not capture again, or unlocking would restore the tint instead of the printer's own
    // colours.
    if (materialProperties_.empty()) {
        for (auto& r : meshes)
            if (MeshRenderer* mr = r.Get())
                for (size_t i = 0; i < mr->materials().size(); ++i)
                    materialProperties_.push_back({r, i, mr->materials()[i].color()});
    }
    for (auto& mp : materialProperties_) {
        Material* mat = mp.Get();
        if (!mat) continue;
        if (isUnlocked) {
            mat->SetColor(mp.matColor);
            mat->SetFloat("_Glossiness", 0.5f);
        } else {
            mat->SetColor(lockedColor);
            mat->SetFloat("_Glossiness", 0.f);
        }
    }
}

Material* MaterialProperties::Get() const {
    MeshRenderer* mr = renderer.Get();
    if (!mr || index >= mr->materials().size()) return nullptr;
    return &mr->materials()[index];
}

// Does nothing on a locked printer, so PrinterManager can call it on its whole list. The main
// colour doubles as state: UseMaterial reads it back through workStateLightColor to see whether it
// must change.
void Printer::SetWorkStateLight(Color clr) {
    MeshRenderer* light = workStateLightMesh.Get();
    if (!isUnlocked || !light || light->materials().empty()) return;
    light->material().SetColor("_Color", clr);
    light->material().SetColor("_EmissionColor", clr);
}

Color Printer::workStateLightColor() const {
    const MeshRenderer* light = workStateLightMesh.Get();
    return light && !light->materials().empty() ? light->materials().front().GetColor("_Color") : kBlack;
}

// ---------------------------------------------------------------------------------------------
// Material store
void Printer::AddMaterial(SceneObject* matObj) {
    ++materialCount_;
    AddMaterialObj(matObj);
}

// Places a block on the next free drop point and closes the layer when the last point is used.
// With 4 points and a layer step of 0.25, blocks one to four go to points 0 to 3 at height 0; the
// fourth raises yPos_ to 0.25 and resets the counter, so the fifth goes to point 0 at 0.25.
// Without drop points the block goes to the printer's own position and each block is a layer of
// its own.
void Printer::AddMaterialObj(SceneObject* matObj) {
    if (!matObj) return;
    Vec3 target = transform().position();
    if (!matObjsDropPoints.empty()) {
        const size_t slot = size_t(droppedMaterialCount_) % matObjsDropPoints.size();
        if (SceneObject* p = matObjsDropPoints[slot].Get()) target = p->transform().position();
    }
    target.y += yPos_;
    matObj->transform().SetParent(&transform(), true);
    // The block joins the stack before it lands, so the fullness test on landing also counts
    // blocks still in the air.
    matObjs_.push_back(matObj);
    Ref<SceneObject> block = matObj;
    // The callback uses the printer's members, hence the printer as owner; the block is held by a
    // Ref and tested, since it may be gone before the 0.2 s are over.
    Tweens::Get().Move(matObj, target, 0.2f).Owner(this).OnComplete([this, block] {
        if (!block) return;
        SceneObject* sign = maxUI.Get();
        if (int(matObjs_.size()) >= materialCapacity_ && sign && !sign->activeSelf()) StartOpenMaxUI();
        Tweens::Get().PunchScale(block, Vec3(0.3f), 0.5f, 10, 1.f);
    });
    Effects::BlockArc(*matObj, 0.2f);
    ++droppedMaterialCount_;
    // Closing the layer right after its last block keeps the counter below the number of drop
    // points, so it is always the index of the next free one.
    if (droppedMaterialCount_ >= int(matObjsDropPoints.size())) FloorUp();
}

ProductPart* Printer::productPart() const { return productPart_.Get(); }
ProductPart* Printer::completedProductPart() const { return completedProductPart_.Get(); }
void Printer::SetPrintingPart(ProductPart* part) { productPart_ = part; }
void Printer::SetCompletedPart(ProductPart* part) { completedProductPart_ = part; }

void Printer::ClearMaterials() {
    for (const Ref<SceneObject>& b : matObjs_)
        if (SceneObject* o = b.Get()) scene().Destroy(o);
    matObjs_.clear();
    materialCount_ = droppedMaterialCount_ = 0;
    yPos_ = 0;
}

// Undoes AddMaterialObj for the top block. With 4 drop points and five blocks the counter is 1 and
// the height 0.25. Removing the fifth block makes the counter 0; removing the fourth makes it -1,
// so FloorDown lowers the height to 0 and sets the counter to 3, the point just freed.
void Printer::RemoveMaterialObj() {
    if (!matObjs_.empty()) {
        Ref<SceneObject> block = matObjs_.back();
        matObjs_.pop_back();
        if (block) {
            // A block can be used while it is still dropping or bouncing; those tweens must stop
            // before the shrink starts on the same object.
            Tweens::Get().Kill(block);
            Tweens::Get().Scale(block, Vec3(0.1f), 0.1f).OnComplete([block] { ObjectPool::Give(block.Get()); });
        }
    }
    --droppedMaterialCount_;
    if (droppedMaterialCount_ < 0) FloorDown();
    CloseMaxUI();
}

void Printer::CloseMaxUI() {
    SceneObject* sign = maxUI.Get();
    if (!sign || !sign->activeSelf()) return;
    Ref<SceneObject> s = sign;
    Tweens::Get().Scale(sign, Vec3(0.f), 0.2f).OnComplete([s] {
        if (s) s->SetActive(false);
    });
}

void Printer::FloorUp() {
    droppedMaterialCount_ = 0;
    yPos_ += yIncreaseAmount;
}

void Printer::FloorDown() {
    yPos_ -= yIncreaseAmount;
    // The lower bound of 0 serves a printer without drop points: there each block is a layer, and
    // the counter must return to 0, not to -1.
    droppedMaterialCount_ = std::max(int(matObjsDropPoints.size()) - 1, 0);
}

void Printer::StartOpenMaxUI() { StartSequence(OpenMaxUI()); }

Task Printer::OpenMaxUI() {
    co_await Wait(0.1f);
    SceneObject* sign = maxUI.Get();
    // With a capacity of one the single block can be used up during the wait: no sign then.
    SceneObject* top = matObjs_.empty() ? nullptr : matObjs_.back().Get();
    if (!sign || !top) co_return;
    sign->SetActive(true);
    // A closing shrink may still be running on the sign, and it must not work against the growth
    // started next.
    Tweens::Get().Kill(sign);
    Tweens::Get().Scale(sign, Vec3(1.f), 0.2f);
    sign->transform().SetPosition(top->transform().position() + Vec3(0, 0.5f, 0));
    if (CameraManager* cm = CameraManager::Instance()) cm->LookAtCam(sign->transform());
}

// ---------------------------------------------------------------------------------------------
// Printing
void Printer::Print() {
    ProductPart* part = productPart_.Get();
    if (!part || !canMove_ || matObjs_.empty()) return;
    part->OnPrint();
    PrintAnimation();
    UseMaterial();
}

void Printer::UseMaterial() {
    // Print calls this only while a part is printing, so the timer counts printing time, and what
    // is left on it when a part ends carries over to the next one.
    materialUseTimer_ += Time::fixedDeltaTime();
    // The comparison avoids writing the material in each step. While a finished part is in its
    // slot the light is left alone, so the green set by OnProductPartPrinted stays.
    if (workStateLightColor() != orangeColor && !completedProductPart_) SetWorkStateLight(orangeColor);
    if (IntervalReached(materialUseTimer_, materialUseTime)) {
        materialUseTimer_ = 0;
        // The count and the stack are lowered together here, as AddMaterial raises them together:
        // SetProductPart goes by the count, Print by the stack.
        --materialCount_;
        RemoveMaterialObj();
        if (matObjs_.empty()) StartBlinking();
    }
}

void Printer::StartBlinking() { StartSequence(OnMaterialEndWorkStateLight()); }

Task Printer::OnMaterialEndWorkStateLight() {
    // The stack is tested once per 0.2 s round, after the red half. When a block arrives the light
    // therefore stays red, and UseMaterial turns it orange once printing goes on.
    while (matObjs_.empty()) {
        SetWorkStateLight(kBlack);
        co_await Wait(0.1f);
        SetWorkStateLight(redColor);
        co_await Wait(0.1f);
    }
}

void Printer::SetNoProjectText() {
    if (!isUnlocked) return;
    ProductManager* pm = ProductManager::Instance();
    const bool hasProject = pm && pm->currentProduct();
    SceneObject* sign = noProjectText.Get();
    // The sign's own active flag remembers the last state, so the light changes only when a
    // project comes or goes and not in each step. A printer without a sign skips both branches.
    if (!hasProject && sign && !sign->activeSelf()) {
        sign->SetActive(true);
        SetWorkStateLight(redColor);
    } else if (hasProject && sign && sign->activeSelf()) {
        sign->SetActive(false);
        // The light is still a steady red from the time without a project; an empty printer goes
        // back to blinking.
        if (matObjs_.empty()) StartBlinking();
    }
}

// Fills an empty print slot: finds the size to print, picks one waiting part of that size at
// random and sets up a pooled copy of it. It holds off while a finished part waits for the worker
// or no block is stored, and the fixed step simply tries again.
void Printer::SetProductPart() {
    if (productPart_ || materialCount_ <= 0 || completedProductPart_) return;
    ProductManager* pm = ProductManager::Instance();
    Product* product = pm ? pm->currentProduct() : nullptr;
    if (!product) return;

    auto& waiting = product->productPartsToPrint;
    std::array<bool, kPartSizeCount> sizesWaiting{};
    // Sizes outside the table are skipped, because they would index past the array.
    for (auto& r : waiting)
        if (ProductPart* p = r.Get(); p && int(p->size) >= 0 && int(p->size) < kPartSizeCount)
            sizesWaiting[size_t(p->size)] = true;
    // The search starts at the printer's own size and goes down: an M printer with S and L parts
    // waiting gets S, and with only L waiting it gets nothing.
    const std::optional<PartSize> next = NextPartSize(printerSize, sizesWaiting);
    SceneObject* icon = productPartImage ? &productPartImage->gameObject() : nullptr;
    if (!next) {
        if (icon && icon->activeSelf()) icon->SetActive(false);
        return;
    }
    const PartSize want = *next;
    if (icon) icon->SetActive(true);
    int count = 0;
    for (auto& r : waiting)
        if (ProductPart* p = r.Get(); p && p->size == want) ++count;
    // There is at least one match, since the size was found in this same list. pick then counts
    // down over the matches: with matches at indexes 1, 3 and 4 and a pick of 1, the loop passes
    // index 1 and stops at 3.
    int pick = Random::Range(0, count);
    size_t index = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
        ProductPart* p = waiting[i].Get();
        if (!p || p->size != want) continue;
        if (pick-- == 0) {
            index = i;
            break;
        }
    }
    Ref<ProductPart> chosen = product->TakePartToPrint(index);

    ProductPart* source = chosen.Get();
    // Kept in a local because the pool call takes its address; it must live until that call
    // returns.
    const Quat rot = source->transform().rotation();
    // Copies come from the pool; a wrapper comes back whole, its part in it (ProductPart::Retire).
    bool reused = false;
    SceneObject* copy =
        ObjectPool::Take(scene(), source->gameObject(), {.parent = &transform(), .rotation = &rot}, &reused);
    copy->transform().SetLocalPosition(productPartSpawnPos);
    const Vec3 e = copy->transform().localEulerAngles();
    // Adds the printer's own turn to the local Y angle and leaves X and Z alone. A copy at 270
    // degrees in a printer turned by 90 ends at 360, in line with the printer.
    copy->transform().SetLocalEulerAngles(Vec3(e.x, e.y + transform().localEulerAngles().y, e.z));
    copy->SetActive(true);
    ProductPart* part = reused ? ProductPart::ReuseCopy(*copy) : copy->GetComponent<ProductPart>();
    // What gets printed is the inner part, while partWrapper_ remembers the shell around it. A
    // reused filled shell already yields its inner part through ReuseCopy; a wrapper on its first
    // use has to hand over its child. A plain part leaves partWrapper_ unchanged.
    if (reused && ProductPart::IsFilledShell(*copy)) {
        if (part) partWrapper_ = copy;  // its own part went at its first use
    } else if (part && part->isParent) {
        part = part->SetChildToMainProductPart();
        if (part) partWrapper_ = copy;
    }
    if (!part) {
        // A wrapper whose first child carries no part (bad scene data): nothing can be printed
        // from it. The copy would stand in the printer unprinted and unhidden, so it goes; the
        // entry stays off the list (with the printed ones) and is reported once.
        Log::Error("Printer " + gameObject().name + ": part '" + source->gameObject().name +
                   "' is a wrapper without a part on its first child; skipped");
        scene().Destroy(copy);
        return;
    }
    productPart_ = part;
    part->SetPrinter(this);
    if (UiImage* img = productPartImage.Get()) img->sprite = part->icon;
}

// A wrapper counts as empty when it has no children left, that is, when its part has been moved to
// another parent. Resetting the reference makes sure it is released once.
void Printer::ReleaseEmptyWrapper() {
    if (!partWrapper_) return;
    SceneObject* w = partWrapper_.Get();
    if (!w->transform().children().empty()) return;
    ProductPart::ReleaseWrapper(*w);
    partWrapper_.Reset();
}

// Moves the part from the printing slot to the finished slot. That stops Print at once and keeps
// SetProductPart from choosing another part until TakeCompletedPart empties the slot.
void Printer::OnProductPartPrinted() {
    canMove_ = false;
    completedProductPart_ = productPart_;
    productPart_.Reset();
    MoveAllPivotsToDefault();
    SetWorkStateLight(greenColor);
    Feedback::Sound("print_done");
    Effects::PartPrinted(*this);
    if (TutorialManager* tm = TutorialManager::Instance()) tm->OpenTutorial("take_product_part");
}

// ---------------------------------------------------------------------------------------------
// Head motion
PivotProperties* Printer::FindPivot(PivotDirections d) {
    for (auto& p : pivotProperties)
        if (p.pivotDirection == d) return &p;
    return nullptr;
}

void Printer::PrintAnimation() {
    if (!productPart_) return;
    MoveXPivot();
    MoveYPivot();
    MoveZPivot();
}

// Sends the X or Z pivot to the next point of the part's list in a random 0.3 to 0.8 s. It is
// called in each printing step; canMove stays false during a hop, so those calls do not start a
// second one.
void Printer::MoveHopPivot(PivotDirections d) {
    PivotProperties* pv = FindPivot(d);
    ProductPart* part = productPart_.Get();
    if (!pv || !pv->canMove || !part || !pv->pivot) return;
    const std::vector<float>& points = d == PivotDirections::X ? part->xMovePoints : part->zMovePoints;
    if (points.empty()) return;
    // The index left by the previous part may lie past this part's shorter list: start it over.
    if (pv->moveIndex >= int(points.size()) || pv->moveIndex < 0) pv->moveIndex = 0;
    pv->canMove = false;
    const float target = points[size_t(pv->moveIndex)];
    const float duration = Random::Range(0.3f, 0.8f);
    const size_t listSize = points.size();
    // Runs when the hop ends, when the part may already be gone: it finds the pivot again and
    // carries the list size by value. With 3 points the index goes 0, 1, 2 and back to 0.
    auto onDone = [this, d, listSize] {
        PivotProperties* q = FindPivot(d);
        if (!q) return;
        q->canMove = true;
        if (++q->moveIndex >= int(listSize)) q->moveIndex = 0;
    };
    if (d == PivotDirections::X)
        Tweens::Get().LocalMoveX(pv->pivot, target, duration).Owner(this).OnComplete(onDone);
    else
        Tweens::Get().LocalMoveZ(pv->pivot, target, duration).Owner(this).OnComplete(onDone);
}

void Printer::MoveYPivot() {
    PivotProperties* pv = FindPivot(PivotDirections::Y);
    if (!pv || !pv->pivot) return;
    Transform& t = pv->pivot->transform();
    Vec3 lp = t.localPosition();
    float y = lp.y;
    // A head exactly at its rest height has not begun this part, so it jumps to the start height.
    // At a speed of 0.2 and a step of 0.02 s, the first step leaves it 0.004 above
    // startOffsetValue. The test is exact, so it relies on homing to end at idleValue itself.
    if (y == pv->idleValue) y = pv->startOffsetValue;
    lp.y = y + printSpeed_ * Time::fixedDeltaTime();
    t.SetLocalPosition(lp);
}

void Printer::MoveAllPivotsToDefault() { StartSequence(PivotsHome()); }

Task Printer::PivotsHome() {
    for (auto& pv : pivotProperties) {
        if (pv.pivot) Tweens::Get().Kill(pv.pivot, false);
        // Set by hand because a hop cut short cannot be relied on to reach its completion
        // callback; a flag left false would block that axis for the next part.
        pv.canMove = true;
    }
    if (PivotProperties* x = FindPivot(PivotDirections::X); x && x->pivot)
        Tweens::Get().LocalMoveX(x->pivot, x->idleValue, 0.5f);
    if (PivotProperties* y = FindPivot(PivotDirections::Y); y && y->pivot)
        Tweens::Get().LocalMoveY(y->pivot, y->idleValue, 0.5f);
    if (PivotProperties* z = FindPivot(PivotDirections::Z); z && z->pivot)
        Tweens::Get().LocalMoveZ(z->pivot, z->idleValue, 0.5f);
    // Must last as long as the homing tweens above. With a shorter wait printing could resume
    // before Y is at idleValue, and MoveYPivot would then miss its jump to the start height.
    co_await Wait(0.5f);
    canMove_ = true;
}

// ---------------------------------------------------------------------------------------------
// Purchase
void Printer::BuyPrinter() {
    MoneyManager* mm = MoneyManager::Instance();
    PlayerController* pc = PlayerController::Instance();
    if (!mm) return;
    const float wallet = mm->GetTotalMoney();
    if (wallet <= 0) return;
    if (pc && pc->joystickMovement() && pc->joystickMovement()->moveState() == MoveState::Moving) return;
    if (isUnlocked) return;
    float amount = std::min(buyPrice, kPaymentPerStep);
    if (wallet <= amount) amount = wallet;
    GameManager* gm = GameManager::Instance();
    PrinterDataProperties* entry = gm ? gm->gameData.FindPrinter(id) : nullptr;
    if (!entry) return;  // no save entry: the purchase could not be kept, so it does not start
    mm->SetMoney(-amount);
    buyPrice -= amount;
    entry->price = buyPrice;
    SetBuyUI();
    ScalePopAnimation();
    // The last step pays exactly the remaining price, so the subtraction gives 0 with no rounding
    // remainder.
    if (buyPrice <= 0) {
        UnlockPrinter();
        entry->isUnlocked = true;
    }
    gm->gameData.SetData();
}

void Printer::SetBuyUI() {
    if (Text* t = priceText.Get()) t->SetText(FormatDisplay(buyPrice));
    if (UiImage* img = buyProgress.Get()) {
        Tweens::Get().Kill(img);
        // The paid share of the full price: with 200 in full and 50 left, the bar goes to 0.75. A
        // full price of 0 shows a full bar instead of dividing by zero.
        const float fill = startPrice_ > 0 ? (startPrice_ - buyPrice) / startPrice_ : 1.f;
        // Owned by the image, so the tween ends before the member it writes goes away.
        Tweens::Get().Float(img->fillAmount, fill, 0.1f, &img->fillAmount, img->handle());
    }
}

void Printer::ScalePopAnimation() {
    // Payments can come faster than the 0.15 s the pop takes; calls during a pop are ignored, so
    // it is not restarted before it can be seen.
    if (!canShakeBuyUIScale_) return;
    SceneObject* ui = buyUI.Get();
    if (!ui) return;
    canShakeBuyUIScale_ = false;
    Tweens::Get().Kill(ui);
    Ref<SceneObject> uiRef = ui;
    Tweens::Get().Scale(ui, Vec3(1.1f), 0.075f).Owner(this).OnComplete([this, uiRef] {
        if (!uiRef) {
            // The flag must come back even when the tag is gone, or no later pop could start.
            canShakeBuyUIScale_ = true;
            return;
        }
        Tweens::Get().Scale(uiRef, Vec3(1.f), 0.075f).Owner(this).OnComplete([this] { canShakeBuyUIScale_ = true; });
    });
}

void Printer::UnlockPrinter() {
    if (isUnlocked) return;
    // Set before SetMaterials, which chooses between the printer's own colours and the locked tint
    // by this flag. The save entry is not touched here; BuyPrinter updates it.
    isUnlocked = true;
    Feedback::Sound("purchase");
    Effects::PrinterUnlocked(*this);
    SetMaterials();
    if (SceneObject* ui = buyUI.Get()) {
        // BuyPrinter starts a pop on the tag just before unlocking; it is stopped so that it does
        // not scale the tag back up.
        Tweens::Get().Kill(ui);
        Tweens::Get().Scale(ui, Vec3(0.f), 0.5f);
    }
    // Makes the size available at once. Printers already unlocked at load are added by
    // PrinterManager's own delayed pass, and AddSize ignores a size it already has.
    if (PrinterManager* pm = PrinterManager::Instance()) pm->AddSize(printerSize);
}

}  // namespace pw
