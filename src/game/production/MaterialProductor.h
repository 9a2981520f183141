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

    float spawnTime = 1;  // seconds between blocks (from the upgrade table)
    float spawnTimer = 0;
    float yPos = 0;                              // height of the layer being filled; 0: not yet set
    std::vector<Ref<SceneObject>> materialObjs;  // on the tray (incl. one hopping on); last is top
    std::vector<Ref<SceneObject>> placementPoints;
    int spawnedMaterialCount = 0;  // next free position in the current layer
    int capacity = 0;
    int matObjsCount = 0;  // made and not yet taken, including blocks still riding out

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

private:
    Task OpenMaxUI();
    void OnBlockArrived(SceneObject* block);
    void ReserveLists();
};

}  // namespace pw
