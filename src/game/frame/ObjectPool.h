#pragma once
// Recycled copies of scene templates, for what the factory makes and ends all through play
// (material blocks, money pieces, customers, whole printed parts). A copy that is done is parked,
// inactive, instead of being destroyed, and the next copy of the same template is a parked one
// placed anew. Once the pool holds as many copies as play ever has in use at once, making and
// ending copies allocates nothing and the scene's object count stays put.
//
// To everything that held a reference, a parked copy is destroyed: its handles, its components'
// and its children's are renewed (Scene::RenewHandles), so every Ref stored outside it reads as
// empty and the tweens on it drop, while the copy's references to its own parts follow. A copy
// taken again is placed exactly as Instantiate places a new one (parent, the template's local
// position, rotation and scale, then the world position and rotation asked for) and comes alive
// the same way; the state its components gathered while in use is the caller's to reset.
#include <span>
#include <string_view>

#include "platform/Scene.h"

namespace pw {

// Marks a copy made by the pool, naming the template it came from.
class PooledCopy final : public Component {
public:
    Handle source;
};

class ObjectPool {
public:
    // A copy of `tmpl` placed as Scene::Instantiate places one: a parked copy when there is one.
    // `reused`, when given, says which it was.
    static SceneObject* Take(Scene& scene, const SceneObject& tmpl, const InstantiateDesc& desc,
                             bool* reused = nullptr);
    // Ends the use of a copy: a copy made by Take is parked, anything else destroyed.
    static void Give(SceneObject* object);
    // Parks a copy made by Take as Give does but without offering it to Take yet (it is to be
    // made whole again first; Give offers it then). Anything else is destroyed.
    static void Hold(SceneObject* object);
    // How many copies of a template the loaded level may have in use at once, as the game's own
    // tables bound it (a template a later level brings first has no earlier count to go by).
    struct Want {
        const SceneObject* tmpl = nullptr;
        int copies = 0;
    };
    // Makes and parks, for each template of the scene, as many copies as a previous level of the
    // same scene (before a reload) had made of its namesake, or as `wants` asks for it if that
    // is more, less those made already, so that the level's play takes parked copies instead of
    // making them. Nothing before the first reload. The copies are made inactive and not awoken
    // (their renderers' material instances are made already), as a copy made later would be.
    static void Prewarm(Scene& scene, std::span<const Want> wants = {});
    // Makes and parks copies of `want`'s template (one of this scene's) until the pool has made
    // `want.copies` of it, before the first reload too: for what a level stocks for itself in
    // the frames after its load, one template at a time.
    static void Stock(Scene& scene, const Want& want);
    // The most copies of the template named `name` that a level of this scene made (0 when none
    // or before the first reload of the scene).
    static int Peak(const Scene& scene, std::string_view name);
    // Makes the material instances of every renderer under `root`, inactive ones included, that
    // their Awake would make when `root` is first shown: for what a level keeps hidden at load and
    // shows in play (a full sign, a bigger tray), so that showing it allocates nothing.
    static void MakeMaterials(SceneObject& root);
    // Parked copies of `tmpl` in this scene.
    static int ParkedCount(const Scene& scene, const SceneObject& tmpl);
};

}  // namespace pw
