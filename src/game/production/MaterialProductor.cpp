#include "game/production/MaterialProductor.h"

#include "game/frame/CameraManager.h"
#include "game/frame/GameManager.h"
#include "game/frame/ObjectPool.h"
#include "game/production/Intervals.h"
#include "game/progression/UpgradeManager.h"
#include "platform/Time.h"
#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(MaterialProductor);

void MaterialProductor::ReserveLists() {
    // Reserved for the largest tray so the store never reallocates while blocks come and go.
    size_t most = 64;
    size_t points = 0;
    if (UpgradeManager* um = UpgradeManager::Instance())
        if (UpgradeProperties* t = um->FindTable(UpgradeTypes::Machine)) {
            for (int v : t->capacityLevelValues) most = std::max(most, size_t(std::max(v, 0)) + 8);
            for (const auto& level : t->placementPoints) points = std::max(points, level.points.size());
        }
    materialObjs_.reserve(most);
    // The blocks of a full store are the machine's children.
    transform().ReserveChildren(transform().children().size() + most);
    // A bought capacity copies its tray's block positions in.
    placementPoints_.reserve(points);
}

void MaterialProductor::Start() {
    ReserveLists();
    // The full sign and the trays of higher levels are shown in play, by a full store or a bought
    // capacity: their renderers get their material instances now.
    if (SceneObject* sign = maxUI.Get()) ObjectPool::MakeMaterials(*sign);
    if (UpgradeManager* um = UpgradeManager::Instance())
        if (UpgradeProperties* t = um->FindTable(UpgradeTypes::Machine))
            for (auto& level : t->placementPoints)
                if (SceneObject* tray = level.trayModel.Get()) ObjectPool::MakeMaterials(*tray);
    SetProperties();
}

void MaterialProductor::SetProperties() {
    GameManager* gm = GameManager::Instance();
    UpgradeManager* um = UpgradeManager::Instance();
    if (!gm || !um) return;
    UpgradeDataProperties* entry = gm->gameData.FindUpgrade(UpgradeTypes::Machine);
    UpgradeProperties* table = um->FindTable(UpgradeTypes::Machine);
    if (!entry || !table) return;
    spawnTime_ = table->SpeedAt(entry->speedLevel);
    capacity_ = table->CapacityAt(entry->capacityLevel);
    if (const PlacementPointsProperties* pp = table->PlacementAt(entry->capacityLevel)) placementPoints_ = pp->points;
    for (auto& level : table->placementPoints)
        if (SceneObject* tray = level.trayModel.Get()) tray->SetActive(false);
    if (const PlacementPointsProperties* pp = table->PlacementAt(entry->capacityLevel))
        if (SceneObject* tray = pp->trayModel.Get()) tray->SetActive(true);
    ReplaceMaterials();
    // A capacity_ upgrade makes room in a full store: its full sign would otherwise stay up (over
    // where the top block was before the re-laying) until the next block is taken.
    if (int(materialObjs_.size()) < capacity_) CloseMaxUI();
}

void MaterialProductor::Update() { SpawnMaterialObj(); }

void MaterialProductor::SpawnMaterialObj() {
    if (matObjsCount_ >= capacity_) return;  // the timer waits while the machine is full
    spawnTimer_ += Time::deltaTime();
    if (!IntervalReached(spawnTimer_, spawnTime_)) return;
    spawnTimer_ = 0;
    ++matObjsCount_;
    SceneObject* tmpl = materialObj.Get();
    SceneObject* spawn = spawnPoint.Get();
    if (!tmpl || !spawn) return;
    const Vec3 at = spawn->transform().position();
    const Quat none(1, 0, 0, 0);
    SceneObject* block = ObjectPool::Take(scene(), *tmpl, {.parent = &transform(), .position = &at, .rotation = &none});
    const Vec3 to = movePoint ? movePoint->transform().position() : at;
    Ref<SceneObject> blockRef = block;
    Tweens::Get().Move(block, to, 1.f).Owner(this).OnComplete([this, blockRef] {
        if (blockRef) OnBlockArrived(blockRef.Get());
    });
}

void MaterialProductor::OnBlockArrived(SceneObject* block) {
    if (placementPoints_.empty()) return;
    const Vec3 p = placementPoints_[size_t(spawnedMaterialCount_) % placementPoints_.size()]->transform().position();
    if (yPos_ == 0) yPos_ = p.y;
    materialObjs_.push_back(block);
    const Vec3 camber = camberPoint ? camberPoint->transform().position() : p;
    // The path starts from the block's current position, through the camber point to its place.
    const Vec3 points[] = {camber + Vec3(0, yPos_, 0), Vec3(p.x, yPos_, p.z)};
    ++spawnedMaterialCount_;
    if (spawnedMaterialCount_ >= int(placementPoints_.size())) FloorUp();
    Ref<SceneObject> blockRef = block;
    Tweens::Get().Path(block, std::span<const Vec3>(points, 2), 0.2f).Owner(this).OnComplete([this, blockRef] {
        if (!blockRef) return;
        SceneObject* sign = maxUI.Get();
        if (int(materialObjs_.size()) >= capacity_ && sign && !sign->activeSelf()) StartOpenMaxUI();
        Tweens::Get().PunchScale(blockRef, Vec3(0.3f), 0.5f, 10, 1.f);
    });
}

void MaterialProductor::FloorUp() {
    spawnedMaterialCount_ = 0;
    yPos_ += kLayerHeight;
}

void MaterialProductor::FloorDown() {
    yPos_ -= kLayerHeight;
    spawnedMaterialCount_ = int(placementPoints_.size()) - 1;
}

SceneObject* MaterialProductor::GetLastMaterial() {
    // Drop blocks destroyed behind the machine's back (none in play; a guard for scene edits).
    while (!materialObjs_.empty() && !materialObjs_.back()) materialObjs_.pop_back();
    if (materialObjs_.empty()) return nullptr;
    SceneObject* block = materialObjs_.back().Get();
    materialObjs_.pop_back();
    --spawnedMaterialCount_;
    if (spawnedMaterialCount_ < 0) FloorDown();
    CloseMaxUI();
    --matObjsCount_;
    return block;
}

void MaterialProductor::ReplaceMaterials() {
    yPos_ = 0;
    spawnedMaterialCount_ = 0;
    if (placementPoints_.empty()) return;
    for (auto& ref : materialObjs_) {
        SceneObject* block = ref.Get();
        if (!block) continue;
        Tweens::Get().Kill(block);
        block->transform().SetLocalScale(Vec3(1.f));
        const Vec3 p = placementPoints_[size_t(spawnedMaterialCount_)]->transform().position();
        if (yPos_ == 0) yPos_ = p.y;
        block->transform().SetPosition(Vec3(p.x, yPos_, p.z));
        ++spawnedMaterialCount_;
        if (spawnedMaterialCount_ >= int(placementPoints_.size())) FloorUp();
    }
}

void MaterialProductor::CloseMaxUI() {
    SceneObject* sign = maxUI.Get();
    if (!sign || !sign->activeSelf()) return;
    Ref<SceneObject> s = sign;
    Tweens::Get().Kill(sign);
    Tweens::Get().Scale(sign, Vec3(0.f), 0.2f).OnComplete([s] {
        if (s) s->SetActive(false);
    });
}

void MaterialProductor::StartOpenMaxUI() { StartSequence(OpenMaxUI()); }

Task MaterialProductor::OpenMaxUI() {
    co_await Wait(0.1f);
    SceneObject* sign = maxUI.Get();
    if (!sign) co_return;
    // The store may have been emptied during the wait: then there is no top block to mark.
    SceneObject* top = materialObjs_.empty() ? nullptr : materialObjs_.back().Get();
    if (!top) co_return;
    sign->SetActive(true);
    Tweens::Get().Kill(sign);
    Tweens::Get().Scale(sign, Vec3(1.f), 0.2f);
    sign->transform().SetPosition(top->transform().position() + Vec3(0, 0.5f, 0));
    if (CameraManager* cm = CameraManager::Instance()) cm->LookAtCam(sign->transform());
}

}  // namespace pw
