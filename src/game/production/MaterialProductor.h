#pragma once
// The material machine: on a timer it makes a block, rides it out and hops it onto the tray,
// laid out on the placement points of the current capacity level, layer upon layer 0.25 units
// apart. The worker takes blocks from the top. Speed, capacity and tray follow the machine's
// upgrade levels.
#include <vector>

#include "game/frame/Singleton.h"

namespace pw {

class MaterialProductor final : public Singleton<MaterialProductor> {
public:
    static constexpr float kLayerHeight = 0.25f;

    Ref<SceneObject> materialObj;  // block template
    Ref<SceneObject> spawnPoint;
    Ref<SceneObject> movePoint;
    Ref<SceneObject> camberPoint;  // middle of the hop; its height adds to the layer height
    Ref<SceneObject> maxUI;        // full sign

    void Visit(Fields& f) override {
        f("materialObj", materialObj);
        f("spawnPoint", spawnPoint);
        f("movePoint", movePoint);
        f("camberPoint", camberPoint);
        f("maxUI", maxUI);
    }
    void Start() override;
    void Update() override;

    void SetProperties();
    void SpawnMaterialObj();
    // The top block (removed from the store), or nullptr when the tray is empty.
    SceneObject* GetLastMaterial();
    void ReplaceMaterials();
    void FloorUp();
    void FloorDown();
    void StartOpenMaxUI();
    // Shrinks the full sign away (0.2 s) and then hides it, if it is shown.
    void CloseMaxUI();

    // Runtime state, read-only outside (the scene file never holds it; the upgrade table sets the
    // rate, the capacity and the tray).
    float spawnTime() const { return spawnTime_; }  // seconds between blocks
    float spawnTimer() const { return spawnTimer_; }
    float yPos() const { return yPos_; }  // height of the layer being filled; 0: not yet set
    // On the tray (including one hopping on); the last is the top.
    const std::vector<Ref<SceneObject>>& materialObjs() const { return materialObjs_; }
    const std::vector<Ref<SceneObject>>& placementPoints() const { return placementPoints_; }
    int spawnedMaterialCount() const { return spawnedMaterialCount_; }  // next free position in the layer
    int capacity() const { return capacity_; }
    int matObjsCount() const { return matObjsCount_; }  // made and not yet taken, including blocks riding out

private:
    float spawnTime_ = 1;
    float spawnTimer_ = 0;
    float yPos_ = 0;
    std::vector<Ref<SceneObject>> materialObjs_;
    std::vector<Ref<SceneObject>> placementPoints_;
    int spawnedMaterialCount_ = 0;
    int capacity_ = 0;
    int matObjsCount_ = 0;

    Task OpenMaxUI();
    void OnBlockArrived(SceneObject* block);
    void ReserveLists();
};

}  // namespace pw
