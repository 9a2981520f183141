#include "app/Autopilot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/frame/MoneyManager.h"
#include "game/frame/UIManager.h"
#include "game/production/MaterialProductor.h"
#include "game/production/PartChoice.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/production/ProductPart.h"
#include "game/progression/HelperManager.h"
#include "game/progression/UpgradeKinds.h"
#include "game/progression/UpgradeManager.h"
#include "game/projects/Product.h"
#include "game/projects/ProductButton.h"
#include "game/projects/ProductManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Input.h"
#include "platform/Joystick.h"
#include "platform/Log.h"
#include "platform/Navigation.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Time.h"
#include "platform/Ui.h"

// The autopilot plays the game through the same inputs a player has: a stick direction and button
// clicks. Each frame it finishes what it is doing (walking to a zone, standing in it) or decides on
// the next errand from what it can see (wallet, printers, the project, the panels).
//
// Sections: scene lookups (cached zone points and tags); movement (approach points, steering,
// walking); buttons (clicks, level results, upgrade and project panels); planning (which printer is
// hungry, which upgrade is worth buying, the errand chooser); the per-frame update.

namespace pw {

PW_COMPONENT(Autopilot);

namespace {
// Press and release must carry the same id, or the release would not end the press that Click
// began.
constexpr int kPointerId = 5;
constexpr float kWorkerRadius = 0.5f;

// ---------------------------------------------------------------------------------------------
// Scene lookups
// Zones are static: their clear standing points are computed once per zone. The entries outlive
// the scene (an autopilot's Start only forgets their zones), so that a later level refills their
// lists in place instead of allocating new ones as it meets its zones.
struct ZonePoints {
    Handle zone;
    std::string name;  // the zone's, so that the same zone of the next level takes the same entry
    std::vector<Vec3> points;
};
// Searched linearly and filled on first use by ApproachPoint. The points stay as computed, so a
// zone moved during a scene would keep its old ones until Start runs again.
std::vector<ZonePoints>& ZoneCache() {
    static std::vector<ZonePoints> cache;
    return cache;
}

// Zones never move or change tags: each tag is looked up once per scene and kept.
struct TaggedZone {
    // Only the pointer is stored, so a tag passed to FindTagged must outlive the table, as a
    // string literal does.
    const char* tag;
    Ref<SceneObject> zone;
};
// Slots fill from the front, and a null tag marks a free one. Once all twelve are taken, further
// tags still work but cost a walk of the scene on each call.
TaggedZone gTagged[12];

// Takes the first live trigger box. Solid boxes on the same object are skipped because they block
// the worker rather than mark where to stand.
BoxCollider* ZoneBox(const SceneObject& zone) {
    for (auto& c : zone.components())
        if (auto* b = dynamic_cast<BoxCollider*>(c.get()); b && b->isTrigger && b->IsAlive()) return b;
    return nullptr;
}

// The grid of candidate standing points inside a zone's box: its half size and point count.
Vec3 ZoneHalf(const BoxCollider& box) { return box.size * 0.5f - Vec3(0.4f); }
size_t ZoneGridPoints(const BoxCollider& box) {
    const Vec3 half = ZoneHalf(box);
    const auto across = [](float h) { return h >= 0 ? size_t(2 * h / 0.35f + 1e-3f) + 1 : 0; };
    return across(half.x) * across(half.z) + 1;
}

// Gives `zone` an entry: one a zone of the same name had (in an earlier scene), else a free one,
// else a new one; emptied, with room for the zone's whole grid.
ZonePoints& ClaimZoneEntry(const SceneObject& zone) {
    auto& cache = ZoneCache();
    ZonePoints* entry = nullptr;
    for (auto& z : cache)
        if (!entry && z.zone == Handle{} && z.name == zone.name) entry = &z;
    for (auto& z : cache)
        if (!entry && z.zone == Handle{}) entry = &z;
    if (!entry) entry = &cache.emplace_back();
    entry->zone = zone.handle();
    if (entry->name != zone.name) entry->name = zone.name;
    entry->points.clear();
    if (BoxCollider* box = ZoneBox(zone)) entry->points.reserve(ZoneGridPoints(*box));
    return *entry;
}

SceneObject* FindTaggedSlow(Scene& scene, const char* tag) {
    // A zone that is not there yet (a pad shown later) is looked for again at every decision:
    // the walk reuses one stack.
    static std::vector<Transform*> stack;
    stack.assign(scene.roots().begin(), scene.roots().end());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        if (t->gameObject().CompareTag(tag) && t->gameObject().activeInHierarchy()) return &t->gameObject();
        for (Transform* c : t->children()) stack.push_back(c);
    }
    return nullptr;
}

// A tag whose last search found nothing keeps its slot with an empty reference and is searched
// again on the next call, so a zone that becomes active later is still found. A zone already held
// is returned without checking again that it is active.
SceneObject* FindTagged(Scene& scene, const char* tag) {
    for (auto& e : gTagged) {
        if (e.tag && std::strcmp(e.tag, tag) == 0) {
            if (!e.zone) e.zone = FindTaggedSlow(scene, tag);
            return e.zone.Get();
        }
    }
    for (auto& e : gTagged)
        if (!e.tag) {
            e.tag = tag;
            e.zone = FindTaggedSlow(scene, tag);
            return e.zone.Get();
        }
    return FindTaggedSlow(scene, tag);
}

// Without a money manager the wallet reads as 0, so nothing with a price above zero counts as
// affordable.
float Wallet() {
    MoneyManager* mm = MoneyManager::Instance();
    return mm ? mm->GetTotalMoney() : 0.f;
}

// Keeps upgrades for a printer size out of the plans until a printer of exactly that size is
// owned.
bool AnyUnlocked(PartSize size) {
    PrinterManager* pm = PrinterManager::Instance();
    if (!pm) return false;
    for (auto& r : pm->printers)
        if (Printer* p = r.Get(); p && p->isUnlocked && p->printerSize == size) return true;
    return false;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Start (the per-frame update is at the end of the file)
void Autopilot::Start() {
    for (ZonePoints& z : ZoneCache()) z.zone = Handle{};
    // Every zone of the scene (a trigger box, shown or not yet) gets its entry and the room for
    // its points now, so that meeting a zone first in play allocates nothing.
    {
        std::vector<Transform*> stack(scene().roots().begin(), scene().roots().end());
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            if (ZoneBox(t->gameObject())) ClaimZoneEntry(t->gameObject());
            for (Transform* c : t->children()) stack.push_back(c);
        }
    }
    for (auto& e : gTagged) e = {};
    if (const char* t = std::getenv("PW_AUTOPILOT_TRACE"); t && *t == '1') trace_ = true;
    Input::SetGamepadConnected(true);
    // Room for the longest paths across the floor, so walking allocates nothing in play.
    path_.corners.reserve(32);
    corners_.reserve(32);
    lastPos_ = PlayerController::Instance() ? PlayerController::Instance()->transform().position() : Vec3(0.f);
}

// ---------------------------------------------------------------------------------------------
// Movement
bool Autopilot::InZone(const SceneObject& zone) const {
    PlayerController* pc = PlayerController::Instance();
    BoxCollider* box = ZoneBox(zone);
    if (!pc || !box) return false;
    // The test is made in the zone's own space, so a rotated zone needs no special case. Height is
    // ignored.
    const Vec3 local = zone.transform().InverseTransformPoint(pc->transform().position()) - box->center;
    // Each side is pulled in by 0.15, so touching the edge does not count. A box 2 wide accepts
    // offsets up to 0.85, and one narrower than 0.3 accepts none.
    const Vec3 half = box->size * 0.5f - Vec3(0.15f);
    return std::abs(local.x) <= half.x && std::abs(local.z) <= half.z;
}

Vec3 Autopilot::ApproachPoint(const SceneObject& zone) {
    auto& cache = ZoneCache();
    ZonePoints* entry = nullptr;
    for (auto& z : cache)
        if (z.zone == zone.handle()) entry = &z;
    if (!entry) entry = &ClaimZoneEntry(zone);
    // An entry made at the start has its room but no points yet (a filled one has at least one):
    // they are found at the first approach, as the floor is then.
    if (entry->points.empty()) {
        if (BoxCollider* box = ZoneBox(zone)) {
            const Vec3 half = ZoneHalf(*box);
            for (float x = -half.x; x <= half.x + 1e-3f; x += 0.35f)
                for (float z = -half.z; z <= half.z + 1e-3f; z += 0.35f) {
                    Vec3 p = zone.transform().TransformPoint(box->center + Vec3(x, 0, z));
                    p.y = 0;
                    if (Navigation::IsClear(p, kWorkerRadius)) entry->points.push_back(p);
                }
        }
        if (entry->points.empty()) entry->points.push_back(zone.transform().position());
    }
    PlayerController* pc = PlayerController::Instance();
    const Vec3 me = pc ? pc->transform().position() : Vec3(0.f);
    // Prefer points well inside the zone but near the worker: nearest after a pull to the centre.
    const Vec3 centre = zone.transform().position();
    Vec3 best = entry->points.front();
    float bestScore = 1e30f;
    for (const Vec3& p : entry->points) {
        const float score = glm::distance(Vec2(p.x, p.z), Vec2(me.x, me.z)) +
                            0.6f * glm::distance(Vec2(p.x, p.z), Vec2(centre.x, centre.z));
        if (score < bestScore) {
            bestScore = score;
            best = p;
        }
    }
    return best;
}

void Autopilot::SetStick(Vec2 worldDir) {
    // The stick is read relative to the camera's heading: undo that turn.
    float heading = 0;
    // With no main camera the heading stays 0 and the world direction goes to the stick unchanged.
    if (Camera* cam = Camera::main()) heading = cam->transform().localEulerAngles().y * kDeg2Rad;
    const float c = std::cos(heading), s = std::sin(heading);
    // At a heading of 90 degrees the cosine is 0 and the sine 1, so world direction (1, 0) becomes
    // stick (0, 1).
    const Vec2 stick(worldDir.x * c - worldDir.y * s, worldDir.x * s + worldDir.y * c);
    Input::SetGamepadAxis(GamepadAxis::LeftX, stick.x);
    Input::SetGamepadAxis(GamepadAxis::LeftY, stick.y);
}

void Autopilot::Go(SceneObject* zone, bool stand, const char* why) {
    // Only a change of zone drops the path and restarts the progress clock. Decide names the same
    // zone again several times a second, and resetting here each time would keep Update's patience
    // from ever running out.
    if (target_.zone.Get() != zone) {
        pathTime_ = -1;
        lastProgressTime_ = Time::time();
    }
    target_.zone = zone;
    target_.stand = stand;
    // The pointer is kept and its text is later compared with strcmp, so pass string literals and
    // keep their spelling in step with the comparisons in Decide.
    activity_ = why;
}

// Turns the current target into one frame of stick input. It must run every frame, because the
// stick holds whatever was last set.
void Autopilot::Walk() {
    PlayerController* pc = PlayerController::Instance();
    SceneObject* zone = target_.zone.Get();
    if (!pc || !zone) {
        SetStick(Vec2(0.f));
        return;
    }
    const Vec3 pos = pc->transform().position();
    // Waiting inside the zone counts as progress, so a long stay does not use up the patience.
    // While leaveZone_ is set the worker keeps moving even inside the target zone.
    if (InZone(*zone) && !leaveZone_) {
        SetStick(Vec2(0.f));
        lastProgressTime_ = Time::time();
        return;
    }
    const Vec3 goal = ApproachPoint(*zone);
    const double now = Time::time();
    // A negative pathTime_ requests a plan at once. Otherwise the path is renewed every second, or
    // when ApproachPoint has moved its choice by more than 0.3.
    if (pathTime_ < 0 || now - pathTime_ > 1.0 || glm::distance(goal, pathGoal_) > 0.3f) {
        // Plans with a radius of 0.45, slightly less than the 0.5 used to accept standing points,
        // which leaves some slack near obstacles.
        Navigation::CalculatePath(pos, goal, kWorkerRadius * 0.9f, path_);
        corners_ = path_.corners;
        // With no path found the worker heads straight for the goal, and the index into corners_
        // below stays valid.
        if (corners_.empty()) corners_.push_back(goal);
        corner_ = 0;
        pathGoal_ = goal;
        pathTime_ = now;
    }
    // Corners within 0.3 count as reached. The last one is never skipped, so corner_ cannot run
    // past the end.
    while (corner_ + 1 < corners_.size() &&
           glm::distance(Vec2(pos.x, pos.z), Vec2(corners_[corner_].x, corners_[corner_].z)) < 0.3f)
        ++corner_;
    const Vec3 aim = corners_[corner_];
    Vec2 d(aim.x - pos.x, aim.z - pos.z);
    const float dist = glm::length(d);
    // Stops before the division below would work with a length near zero.
    if (dist < 0.05f) {
        SetStick(Vec2(0.f));
        return;
    }
    const float remaining = glm::distance(Vec2(pos.x, pos.z), Vec2(goal.x, goal.z));
    // Slows down over the last unit, measured to the goal and not to the next corner, so turns are
    // taken at full speed. At 2 away the deflection is 1, at 0.7 it is 0.7, and at 0.2 it is held
    // at 0.4 so the worker still moves.
    const float deflection = std::clamp(remaining / 1.0f, 0.4f, 1.f);
    SetStick(d / dist * deflection);
    // lastPos_ moves only after 0.05 has been covered, so slow steps add up across frames instead
    // of each looking like a standstill. The stuck branch leaves lastProgressTime_ alone, so
    // replanning does not hide a lasting blockage from Update.
    if (glm::distance(pos, lastPos_) > 0.05f) {
        lastProgressTime_ = now;
        lastPos_ = pos;
    } else if (now - lastProgressTime_ > 1.0) {
        pathTime_ = -1;  // stuck: plan again
    }
}

// ---------------------------------------------------------------------------------------------
// Buttons
bool Autopilot::ButtonReady(const Button* b) const {
    return b && b->gameObject().activeInHierarchy() && b->interactable && b->isActiveAndEnabled();
}

// Starts a tap, which Update releases later. It returns true only when a press really began: a
// null or unready button, a tap in progress or the pause after the last one gives false, and
// callers simply try again on a later frame.
bool Autopilot::Click(Button* b) {
    if (!ButtonReady(b) || pressing_ || Time::time() < nextClickAt_) return false;
    auto* rt = b->GetComponent<RectTransform>();
    if (!rt) return false;
    Input::PointerDown(kPointerId, rt->ScreenRect().center());
    pressing_ = b;
    pressFrames_ = 0;
    return true;
}

// Returning true claims the frame, so Update neither plans nor walks while a result panel is up.
bool Autopilot::HandleLevelResult() {
    UIManager* ui = UIManager::Instance();
    if (!ui) return false;
    // A finished level's panel: "Next" after a completion, "Retry" after a failure.
    HelperManager* hm = HelperManager::Instance();
    const std::pair<SceneObject*, const char*> results[] = {{ui->levelCompletePanel.Get(), "Next"},
                                                            {ui->levelFailPanel.Get(), "Retry"},
                                                            {hm ? hm->awayPanel.Get() : nullptr, "Card/Collect"}};
    for (const auto& [panel, name] : results) {
        if (!panel || !panel->activeInHierarchy()) continue;
        SetStick(Vec2(0.f));
        activity_ = "finishing the level";
        Transform* t = panel->transform().Find(name);
        // Click may refuse because of its pause between taps. The frame is claimed all the same,
        // and the tap is tried again on the next one.
        if (Button* b = t ? t->gameObject().GetComponent<Button>() : nullptr) Click(b);
        return true;
    }
    return false;
}

bool Autopilot::HandlePanels() {
    UIManager* ui = UIManager::Instance();
    if (!ui) return false;
    HelperManager* hm = HelperManager::Instance();
    SceneObject* helperPanel = hm ? hm->panel.Get() : nullptr;
    SceneObject* open = nullptr;
    for (SceneObject* p : {ui->productSelectPanel.Get(), helperPanel})
        if (p && p->activeInHierarchy()) open = p;
    for (const UpgradeKind& k : UpgradeKinds())
        if (SceneObject* p = UpgradePanel(k); p && p->activeInHierarchy()) open = p;
    if (!open) {
        lastPanel_.Reset();
        return false;
    }
    SetStick(Vec2(0.f));
    const double now = Time::time();
    if (lastPanel_.Get() != open) {
        lastPanel_ = open;
        panelOpenedAt_ = now;
        upgradeClicksThisVisit_ = 0;
    }
    if (now - panelOpenedAt_ < 0.6) return true;  // let the pop-in finish
    auto closeButton = [&](SceneObject* panel) -> Button* {
        Transform* t = panel->transform().Find("Close");
        return t ? t->gameObject().GetComponent<Button>() : nullptr;
    };
    ProductManager* pm = ProductManager::Instance();
    if (open == ui->productSelectPanel.Get()) {
        activity_ = "choosing a project";
        if (pm && !pm->currentProduct()) {
            ProductButton* best = nullptr;
            int bestSize = -1;
            for (auto& r : pm->productButtons()) {
                ProductButton* pb = r.Get();
                SceneObject* area = pb ? pb->button.Get() : nullptr;
                Button* b = area ? area->GetComponent<Button>() : nullptr;
                Product* prod = pb ? pb->product() : nullptr;
                if (!ButtonReady(b) || !prod) continue;
                const int size = int(prod->productSize);
                // The biggest project the printers allow; among equals, take turns.
                if (size > bestSize || (size == bestSize && Random::Range(0, 2) == 0)) {
                    best = pb;
                    bestSize = size;
                }
            }
            if (best) {
                Click(best->button->GetComponent<Button>());
                return true;
            }
        }
        Click(closeButton(open));
        return true;
    }
    if (open == helperPanel) {
        // Hire first; then the cheaper of the helpers' two rows.
        activity_ = "hiring helpers";
        const float money = Wallet();
        if (upgradeClicksThisVisit_ < 3) {
            const float hire = hm->HirePrice();
            const float cp = hm->upgrade.CapacityPriceAt(hm->upgrade.capacityLevel);
            const float sp = hm->upgrade.SpeedPriceAt(hm->upgrade.speedLevel);
            Button* pick = nullptr;
            if (hire >= 0 && hire <= money)
                pick = hm->hireButton.Get();
            else if (hm->helperCount() > 0 && cp >= 0 && cp <= money && (sp < 0 || cp <= sp))
                pick = hm->upgrade.capacityUpgradeButton.Get();
            else if (hm->helperCount() > 0 && sp >= 0 && sp <= money)
                pick = hm->upgrade.speedUpgradeButton.Get();
            if (pick && ButtonReady(pick)) {
                if (Click(pick)) ++upgradeClicksThisVisit_;
                return true;
            }
        }
        Click(closeButton(open));
        return true;
    }
    // An upgrade panel: buy the cheapest affordable row that serves something we own.
    activity_ = "buying an upgrade";
    UpgradeManager* um = UpgradeManager::Instance();
    if (um && upgradeClicksThisVisit_ < 3) {
        const float money = Wallet();
        UpgradeProperties* bestTable = nullptr;
        bool bestSpeed = false;
        float bestPrice = 1e30f;
        for (auto& t : um->upgradeProperties) {
            const UpgradeKind* kind = FindUpgradeKind(t.upgradeType);
            if (!kind || open != UpgradePanel(*kind)) continue;
            if (kind->perPrinterSize && !AnyUnlocked(t.printerSize)) continue;
            const float cp = t.CapacityPriceAt(t.capacityLevel), sp = t.SpeedPriceAt(t.speedLevel);
            if (cp >= 0 && cp <= money && cp < bestPrice) bestTable = &t, bestSpeed = false, bestPrice = cp;
            if (sp >= 0 && sp <= money && sp < bestPrice) bestTable = &t, bestSpeed = true, bestPrice = sp;
        }
        if (bestTable) {
            Button* row = (bestSpeed ? bestTable->speedUpgradeButton : bestTable->capacityUpgradeButton).Get();
            if (row && !row->gameObject().activeInHierarchy() &&
                FindUpgradeKind(bestTable->upgradeType)->perPrinterSize) {
                const size_t i = size_t(bestTable->printerSize);
                if (i < um->printerUpgradeCategoryButtons.size()) Click(um->printerUpgradeCategoryButtons[i].Get());
                return true;
            }
            if (Click(row)) ++upgradeClicksThisVisit_;
            return true;
        }
    }
    Click(closeButton(open));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Planning
bool Autopilot::ProjectNeedsSize(int size) const {
    ProductManager* pm = ProductManager::Instance();
    Product* product = pm ? pm->currentProduct() : nullptr;
    if (!product) return false;
    for (auto& r : product->productPartsToPrint) {
        ProductPart* p = r.Get();
        if (!p) continue;
        if (CanPrint(PartSize(size), p->size)) return true;
    }
    return false;
}

Printer* Autopilot::HungryPrinter(bool needsWork) {
    PrinterManager* prm = PrinterManager::Instance();
    if (!prm) return nullptr;
    Printer* best = nullptr;
    int bestFill = 1 << 30;
    for (auto& r : prm->printers) {
        Printer* p = r.Get();
        if (!p || !p->isUnlocked || p->materialCount() >= p->materialCapacity()) continue;
        const bool working = p->productPart() || ProjectNeedsSize(int(p->printerSize));
        if (needsWork && !working) continue;
        if (p->materialCount() < bestFill) {
            best = p;
            bestFill = p->materialCount();
        }
    }
    return best;
}

bool Autopilot::WantsUpgrade(float money, SceneObject** zoneOut) {
    UpgradeManager* um = UpgradeManager::Instance();
    if (!um) return false;
    float best = 1e30f;
    const char* tag = nullptr;
    for (auto& t : um->upgradeProperties) {
        const UpgradeKind* kind = FindUpgradeKind(t.upgradeType);
        if (!kind || (kind->perPrinterSize && !AnyUnlocked(t.printerSize))) continue;
        for (float p : {t.CapacityPriceAt(t.capacityLevel), t.SpeedPriceAt(t.speedLevel)}) {
            // A row may cost at most 60 percent of the sum passed in, so with 100 only prices up
            // to 60 qualify. The cheapest of them decides which zone to visit; the purchase itself
            // is chosen again in HandlePanels.
            if (p < 0 || p > money * 0.6f || p >= best) continue;
            best = p;
            tag = kind->zoneTag;
        }
    }
    if (!tag) return false;
    *zoneOut = FindTagged(scene(), tag);
    return *zoneOut != nullptr;
}

void Autopilot::Decide() {
    PlayerController* pc = PlayerController::Instance();
    ProductManager* pm = ProductManager::Instance();
    MaterialProductor* mp = MaterialProductor::Instance();
    PrinterManager* prm = PrinterManager::Instance();
    if (!pc || !pm) return;
    Scene& s = scene();
    const float money = Wallet();
    Product* product = pm->currentProduct();
    const int blocks = pc->carriedMaterialCount();

    // Money on the floor. Pieces laid after the worker walked in need a fresh entry.
    if (SceneObject* moneyZone = FindTagged(s, "MoneyStackArea"); moneyZone && !pm->moneys().empty()) {
        bool waiting = false;
        for (auto& m : pm->moneys())
            if (Money* piece = m.Get(); piece && !piece->isAnimationStarted()) waiting = true;
        if (waiting) {
            if (InZone(*moneyZone)) {
                leaveZone_ = true;
                Go(FindTagged(s, "MergeArea"), false, "stepping out of the money stack");
                return;
            }
            leaveZone_ = false;
            Go(moneyZone, false, "collecting money");
            return;
        }
    }
    leaveZone_ = false;
    // A complete product: sell it.
    if (product && product->isComplete()) {
        Go(FindTagged(s, "SellProductArea"), true, "selling the product");
        return;
    }
    // A part in the hands goes to the product.
    if (pc->carriedProductPart()) {
        Go(FindTagged(s, "MergeArea"), false, "bringing a part to the product");
        return;
    }
    // Finished parts waiting in printers.
    Printer* ready = nullptr;
    if (prm)
        for (auto& r : prm->printers)
            if (Printer* p = r.Get(); p && p->completedProductPart()) ready = p;
    if (ready && product) {
        if (blocks == 0) {
            Go(&ready->gameObject(), false, "taking a printed part");
            return;
        }
        if (Printer* sink = HungryPrinter(false)) {
            Go(&sink->gameObject(), false, "unloading blocks");
            return;
        }
        Go(FindTagged(s, "RecycleBin"), true, "throwing blocks away");
        return;
    }
    // Shopping: the next printer when affordable, otherwise an upgrade when comfortably affordable.
    Printer* cheapest = nullptr;
    if (prm)
        for (auto& r : prm->printers)
            if (Printer* p = r.Get(); p && !p->isUnlocked && (!cheapest || p->buyPrice < cheapest->buyPrice))
                cheapest = p;
    if (cheapest && cheapest->buyPrice <= money) {
        Go(&cheapest->gameObject(), true, "buying a printer");
        return;
    }
    // Helpers once two printers run: a hire when affordable, their upgrades when cheap.
    if (HelperManager* hm = HelperManager::Instance(); hm && prm) {
        int owned = 0;
        for (auto& r : prm->printers)
            if (Printer* p = r.Get(); p && p->isUnlocked) ++owned;
        const float hire = hm->HirePrice();
        const float cp = hm->upgrade.CapacityPriceAt(hm->upgrade.capacityLevel);
        const float sp = hm->upgrade.SpeedPriceAt(hm->upgrade.speedLevel);
        float row = -1;  // the cheaper helper row that can still be bought
        if (hm->helperCount() > 0)
            for (float p : {cp, sp})
                if (p >= 0 && (row < 0 || p < row)) row = p;
        const bool wantsHire = owned >= 2 && hire >= 0 && hire <= money && (!cheapest || hire <= cheapest->buyPrice);
        const bool wantsRow = row >= 0 && row <= money * 0.5f && (!cheapest || row <= cheapest->buyPrice * 0.3f);
        const bool thereNow = target_.zone && std::strcmp(activity_, "hiring helpers") == 0 && InZone(*target_.zone);
        if ((wantsHire || wantsRow) && !thereNow) {
            if (SceneObject* pad = FindTagged(s, "HelperUpgradeArea")) {
                Go(pad, true, "going to hire helpers");
                return;
            }
        }
    }
    // Save up for the next printer unless an upgrade is cheap next to it.
    const float upgradeBudget = cheapest && cheapest->buyPrice <= money * 4.f ? cheapest->buyPrice * 0.15f : money;
    SceneObject* upgradeZone = nullptr;
    if (!(target_.zone && std::strcmp(activity_, "buying an upgrade") == 0 && InZone(*target_.zone)) &&
        WantsUpgrade(std::min(money, upgradeBudget / 0.6f), &upgradeZone)) {
        Go(upgradeZone, true, "going to an upgrade");
        return;
    }
    // No project: choose one.
    if (!product) {
        Go(FindTagged(s, "ProductSelectArea"), true, "going to the project desk");
        return;
    }
    // Feed the printers that can print what the project still needs.
    const int capacity = pc->capacity();
    Printer* hungry = HungryPrinter(true);
    const bool atMachine = mp && InZone(mp->gameObject());
    const bool machineHas = mp && !mp->materialObjs().empty();
    if (hungry && blocks > 0 && (blocks >= capacity || !machineHas || !atMachine)) {
        Go(&hungry->gameObject(), false, "feeding a printer");
        return;
    }
    if (hungry && mp && blocks < capacity) {
        Go(&mp->gameObject(), true, "fetching material");
        return;
    }
    Go(FindTagged(s, "MergeArea"), false, "waiting for prints");
}

// ---------------------------------------------------------------------------------------------
// The per-frame update
void Autopilot::Update() {
    const double now = Time::time();
    if (pressing_) {
        // Release the tap in the frame after the press was seen.
        if (++pressFrames_ >= 2) {
            Button* b = pressing_.Get();
            Vec2 at(0.f);
            if (b)
                if (auto* rt = b->GetComponent<RectTransform>()) at = rt->ScreenRect().center();
            Input::PointerUp(kPointerId, at);
            pressing_.Reset();
            ++clicks_;
            // Leaves 0.35 s between taps, so the game can react before the next choice is made
            // from its state.
            nextClickAt_ = now + 0.35;
        }
        return;
    }
    if (HandleLevelResult() || HandlePanels()) return;
    // Goals are reconsidered five times a second, while Walk steers on every frame. A negative
    // decideTime_ makes the first decision immediate.
    if (decideTime_ < 0 || now - decideTime_ >= 0.2) {
        decideTime_ = now;
        Decide();
    }
    // Dropping the target makes the next Decide register even the same zone as a new one, which
    // forces a fresh path. Restarting the clock gives that attempt its full patience.
    if (target_.zone && now - lastProgressTime_ > patience) {
        // No progress for too long (blocked, or a goal that cannot be met): think again.
        target_.zone.Reset();
        lastProgressTime_ = now;
    }
    Walk();
    // Needs both variables. The second one only has to exist, whatever its value, and the output
    // is limited to one line every 30 frames.
    if (trace_ && std::getenv("PW_AUTOPILOT_TRACE_AXES") && Time::frameCount() % 30 == 0) {
        FloatingJoystick* js = scene().FindFirst<FloatingJoystick>();
        const Vec3 p = PlayerController::Instance() ? PlayerController::Instance()->transform().position() : Vec3(0.f);
        char buf[200];
        std::snprintf(buf, sizeof buf, "axes t=%.1f js=%p h=%.2f v=%.2f stick=%.2f,%.2f pos=%.2f,%.2f", Time::time(),
                      (void*)js, js ? js->Horizontal() : 0.f, js ? js->Vertical() : 0.f, Input::State().leftStick.x,
                      Input::State().leftStick.y, p.x, p.z);
        Log::Info(buf);
    }
    // Logs only when the activity changes, so repeated decisions for the same goal do not flood
    // the log.
    if (trace_ && tracedActivity_ != activity_) {
        tracedActivity_ = activity_;
        const Vec3 p = PlayerController::Instance() ? PlayerController::Instance()->transform().position() : Vec3(0.f);
        char buf[160];
        std::snprintf(buf, sizeof buf, "autopilot t=%.1f: %s (worker at %.1f, %.1f)", Time::time(), activity_, p.x,
                      p.z);
        Log::Info(buf);
    }
}

}  // namespace pw
