#pragma once
// A 3D-printer station: takes blocks dropped by the worker into slots and layers, picks the next
// part of the current project that its size allows, prints it (head motion, bottom-up reveal)
// while consuming a block per materialUseTime seconds of printing, and holds the finished part
// until the worker takes it. A locked printer is bought by standing on it while money drains in.
// All printer behaviour runs in the fixed step.
#include <vector>

#include "game/frame/Types.h"
#include "platform/Math.h"
#include "platform/Scene.h"

namespace pw {

class ProductPart;
class MeshRenderer;
class Material;
class UiImage;
class Text;

struct PivotProperties {
    PivotDirections pivotDirection = PivotDirections::X;
    Ref<SceneObject> pivot;
    float idleValue = 0;         // rest coordinate on the axis (local)
    float startOffsetValue = 0;  // Y pivot: local height where printing starts
    int moveIndex = 0;           // next point of the part's list; never reset between parts
    bool canMove = true;         // no hop running

    void Visit(Fields& f) {
        f("pivotDirection", pivotDirection);
        f("pivot", pivot);
        f("idleValue", idleValue);
        f("startOffsetValue", startOffsetValue);
    }
};

// A body material instance, named by its renderer and its index there (never a pointer: the
// renderer may die or replace its materials), with its own main colour captured at start.
struct MaterialProperties {
    Ref<MeshRenderer> renderer;
    size_t index = 0;
    Color matColor;
    // The material, or nullptr when the renderer died or no longer has that many materials.
    Material* Get() const;
};

class Printer final : public Component {
public:
    int id = 0;
    PartSize printerSize = PartSize::S;
    bool isUnlocked = false;
    float buyPrice = 0;  // remaining price
    Ref<SceneObject> buyUI;
    Ref<UiImage> buyProgress;
    Ref<Text> priceText;
    Ref<UiImage> productPartImage;
    Ref<SceneObject> noProjectText;
    Vec3 productPartSpawnPos{0.f};
    std::vector<PivotProperties> pivotProperties;
    float materialUseTime = 0.2f;  // seconds of printing per consumed block
    float yIncreaseAmount = 0.25f;
    std::vector<Ref<SceneObject>> matObjsDropPoints;
    Ref<SceneObject> maxUI;
    Ref<MeshRenderer> workStateLightMesh;
    Color orangeColor{1.f, 0.55f, 0.1f, 1.f};
    Color redColor{0.9f, 0.1f, 0.1f, 1.f};
    Color greenColor{0.2f, 0.85f, 0.3f, 1.f};
    std::vector<Ref<MeshRenderer>> meshes;
    Color lockedColor{0.35f, 0.35f, 0.4f, 1.f};

    static constexpr float kPaymentPerStep = 20.f;

    void Visit(Fields& f) override;
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    void GetData();
    void SetProperties();
    void SetMaterials();
    void SetWorkStateLight(Color clr);
    void AddMaterial(SceneObject* matObj);
    void AddMaterialObj(SceneObject* matObj);
    void RemoveMaterialObj();
    void FloorUp();
    void FloorDown();
    void Print();
    void UseMaterial();
    void SetNoProjectText();
    void SetProductPart();
    void OnProductPartPrinted();
    float GetPrintSpeed() const { return printSpeed_; }

    // Runtime state, read-only outside (the scene file never holds it).
    float startPrice() const { return startPrice_; }  // full price, taken at start
    ProductPart* productPart() const;                 // being printed
    ProductPart* completedProductPart() const;        // waiting for the worker
    bool canMove() const { return canMove_; }         // false from a finished print until the head is home
    int materialCapacity() const { return materialCapacity_; }
    // Blocks counted as stored, from the moment they are dropped (so printing can use one still in
    // flight), and the blocks themselves, bottom layer first.
    int materialCount() const { return materialCount_; }
    const std::vector<Ref<SceneObject>>& matObjs() const { return matObjs_; }
    const std::vector<MaterialProperties>& materialProperties() const { return materialProperties_; }

    // The worker takes the finished part: the slot is empty from now on.
    void TakeCompletedPart() { completedProductPart_.Reset(); }
    // The rate and the store size an upgrade level gives (set from the tables at start).
    void SetPrintSpeed(float unitsPerSecond) { printSpeed_ = unitsPerSecond; }
    void SetMaterialCapacity(int blocks) { materialCapacity_ = blocks; }
    // A part made elsewhere put in the printer's slots: the one being printed, or a finished one
    // waiting for the worker. Either may be null (the slot empties).
    void SetPrintingPart(ProductPart* part);
    void SetCompletedPart(ProductPart* part);
    // Takes every block out at once (destroyed, not consumed) and lowers the stack to its floor.
    void ClearMaterials();

    // Head motion.
    void PrintAnimation();
    void MoveXPivot() { MoveHopPivot(PivotDirections::X); }
    void MoveZPivot() { MoveHopPivot(PivotDirections::Z); }
    void MoveYPivot();
    void MoveAllPivotsToDefault();
    PivotProperties* FindPivot(PivotDirections d);

    // Purchase.
    void BuyPrinter();
    void UnlockPrinter();
    void SetBuyUI();
    void ScalePopAnimation();

    // The light's current main colour (black before the first set).
    Color workStateLightColor() const;

private:
    // A wrapper copy stays in the printer only while it still holds its part: once the worker
    // has taken the part out, the empty wrapper is destroyed.
    void ReleaseEmptyWrapper();

    Ref<SceneObject> partWrapper_;

    float startPrice_ = 0;
    Ref<ProductPart> productPart_;
    Ref<ProductPart> completedProductPart_;
    float printSpeed_ = 0.2f;  // reveal rate, scene units per second
    bool canMove_ = true;
    int materialCapacity_ = 0;
    std::vector<Ref<SceneObject>> matObjs_;
    float materialUseTimer_ = 0;  // seconds since the last block was used
    float yPos_ = 0;              // height of the stack's current layer above the drop points
    int materialCount_ = 0;
    int droppedMaterialCount_ = 0;  // blocks in the current layer
    std::vector<MaterialProperties> materialProperties_;
    bool canShakeBuyUIScale_ = true;

    void MoveHopPivot(PivotDirections d);
    void StartOpenMaxUI();
    // Shrinks the full sign away (0.2 s) and then hides it, if it is shown.
    void CloseMaxUI();
    void StartBlinking();
    Task OpenMaxUI();
    Task OnMaterialEndWorkStateLight();
    Task PivotsHome();
};

}  // namespace pw
