/*
 * Carries material blocks from the machine to the printers in a four-state loop that FixedUpdate
 * drives: walk to the machine, take blocks, walk to a printer, drop them. TakeStep fills carried_
 * and leaves once ChooseTarget finds a printer in need. DropStep empties it block by block, moves
 * on to another printer when the present one cannot take more, and heads back to the machine with
 * empty hands. The timers and going_ are shared between the states, so each change of state resets
 * those the next one reads.
 */
#include "game/worker/HelperWorker.h"

#include <algorithm>

#include "game/frame/Feedback.h"
#include "game/production/Intervals.h"
#include "game/production/MaterialProductor.h"
#include "game/production/Printer.h"
#include "game/production/PrinterManager.h"
#include "game/progression/HelperManager.h"
#include "game/worker/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Navigation.h"
#include "platform/Time.h"
#include "platform/Tweens.h"

namespace pw {

PW_COMPONENT(HelperWorker);

void HelperWorker::Visit(Fields& f) {
    f("carryPoint", carryPoint);
    f("arriveDistance", arriveDistance);
    f("machineWait", machineWait);
}

void HelperWorker::Awake() {
    agent_ = GetComponent<NavAgent>();
    animator_ = GetComponent<Animator>();
}

void HelperWorker::OnDestroy() {
    // Blocks in its hands go with it (a helper is only removed with the scene).
    for (Ref<SceneObject>& b : carried_)
        if (SceneObject* o = b.Get()) o->scene().Destroy(o);
    carried_.clear();
}

void HelperWorker::SetProperties(float speed, int capacity) {
    speed_ = std::max(speed, 0.1f);
    capacity_ = std::max(capacity, 1);
    if (NavAgent* a = agent_.Get()) a->speed = speed_;
    if (carried_.capacity() < size_t(capacity_)) carried_.reserve(size_t(capacity_));
}

Printer* HelperWorker::targetPrinter() const { return target_.Get(); }

// Blocks count as promised only once the helper is on its way or dropping: with 3 in hand it
// answers 3 for its target, and 0 for any other printer or while still taking.
int HelperWorker::PromisedTo(const Printer& printer) const {
    const bool bringing = state_ == HelperState::ToPrinter || state_ == HelperState::Dropping;
    return bringing && target_.Get() == &printer ? int(carried_.size()) : 0;
}

void HelperWorker::Go(Vec3 to) {
    if (NavAgent* a = agent_.Get()) a->SetDestination(to);
    going_ = true;
}

// A path that cannot be used counts as arrival, as does having no agent, so the state machine
// moves on instead of waiting for good.
bool HelperWorker::Arrived() const {
    const NavAgent* a = agent_.Get();
    if (!a) return true;
    if (a->pathPending()) return false;
    return !a->pathValid() || a->remainingDistance() <= arriveDistance;
}

// The printer that waits for the most blocks, counting those other helpers are bringing.
bool HelperWorker::ChooseTarget() {
    HelperManager* hm = HelperManager::Instance();
    Printer* best = nullptr;
    int bestNeed = 0;
    if (PrinterManager* pm = PrinterManager::Instance())
        for (const Ref<Printer>& r : pm->printers) {
            Printer* p = r.Get();
            if (!p || !p->isUnlocked) continue;
            // With room for 10, 4 blocks inside and 3 promised by others, the need is 3. The
            // strict comparison below skips needs of zero or less and keeps the earlier printer on
            // a tie.
            int need = p->materialCapacity() - p->materialCount();
            if (hm) need -= hm->PromisedTo(*p, this);
            if (need > bestNeed) {
                bestNeed = need;
                best = p;
            }
        }
    target_ = best;
    return best != nullptr;
}

void HelperWorker::TakeStep(float dt) {
    MaterialProductor* mp = MaterialProductor::Instance();
    HelperManager* hm = HelperManager::Instance();
    // Only as many blocks as the printers can still take, so nothing is carried for nobody.
    const int wanted = hm ? hm->BlocksWanted(this) : capacity_;
    const int room = std::min(capacity_, wanted);
    if (int(carried_.size()) < room && mp && !mp->materialObjs().empty()) {
        idleTimer_ = 0;
        takeTimer_ += dt;
        const PlayerController* pc = PlayerController::Instance();
        if (!IntervalReached(takeTimer_, pc ? pc->materialTakeTime : 0.12f)) return;
        takeTimer_ = 0;
        if (SceneObject* block = mp->GetLastMaterial()) {
            // Stopping the tray's bounce leaves the block at whatever size it had reached.
            Tweens::Get().Kill(block);
            block->transform().SetLocalScale(Vec3(1.f));
            carried_.push_back(block);
        }
        return;
    }
    if (carried_.empty()) return;  // nothing to bring yet: wait at the machine
    idleTimer_ += dt;
    // A part load leaves only after machineWait seconds in which no block could be taken; a full
    // one leaves at once. If no printer needs blocks, the state stays Taking and the choice is
    // repeated on the next step.
    if (int(carried_.size()) < room && idleTimer_ < machineWait) return;
    if (ChooseTarget()) {
        state_ = HelperState::ToPrinter;
        Go(target_->transform().position());
    }
}

void HelperWorker::DropStep(float dt) {
    Printer* p = target_.Get();
    if (carried_.empty()) {
        state_ = HelperState::ToMachine;
        target_ = nullptr;
        // ToMachine asks for a route only while this is false.
        going_ = false;
        return;
    }
    if (!p || !p->isUnlocked || p->materialCount() >= p->materialCapacity()) {
        // Full (the player fed it too): the next printer that needs blocks, else back to wait.
        if (ChooseTarget()) {
            state_ = HelperState::ToPrinter;
            Go(target_->transform().position());
        }
        return;
    }
    dropTimer_ += dt;
    const PlayerController* pc = PlayerController::Instance();
    if (!IntervalReached(dropTimer_, pc ? pc->materialDropTime : 0.12f)) return;
    dropTimer_ = 0;
    // The block taken last is dropped first. An entry whose block is gone is still removed, or the
    // list would never empty.
    SceneObject* block = carried_.back().Get();
    carried_.pop_back();
    if (block) {
        p->AddMaterial(block);
        Feedback::Sound("drop");
    }
}

// Positions are set in world space on every step, so the stack follows the carry point; the first
// block sits on the point itself.
void HelperWorker::StackBlocks() {
    SceneObject* cp = carryPoint.Get();
    if (!cp) return;
    const Vec3 base = cp->transform().position();
    for (size_t i = 0; i < carried_.size(); ++i)
        if (SceneObject* b = carried_[i].Get()) b->transform().SetPosition(base + Vec3(0, kStackSpacing * float(i), 0));
}

void HelperWorker::FixedUpdate() {
    const float dt = Time::fixedDeltaTime();
    switch (state_) {
        case HelperState::ToMachine:
            if (!going_) {
                if (HelperManager* hm = HelperManager::Instance()) Go(hm->MachineStandPoint());
            } else if (Arrived()) {
                state_ = HelperState::Taking;
                going_ = false;
                takeTimer_ = idleTimer_ = 0;
            }
            break;
        case HelperState::Taking:
            TakeStep(dt);
            break;
        case HelperState::ToPrinter:
            // The target can vanish on the way. With blocks in hand, Dropping looks for another
            // printer; with none, the helper returns to the machine.
            if (!target_) {
                state_ = carried_.empty() ? HelperState::ToMachine : HelperState::Dropping;
                going_ = false;
            } else if (Arrived()) {
                state_ = HelperState::Dropping;
                going_ = false;
                dropTimer_ = 0;
            }
            break;
        case HelperState::Dropping:
            DropStep(dt);
            break;
    }
    StackBlocks();
    if (Animator* a = animator_.Get()) {
        const NavAgent* agent = agent_.Get();
        const float v = agent ? glm::length(agent->velocity()) : 0.f;
        a->SetBool("Move", v > 0.05f);
        // Share of full speed, at most 1: moving at 1 with speed_ 2 gives 0.5. CarrySize below is
        // a yes-or-no value, not the number of blocks.
        a->SetFloat("MoveSpeed", std::min(v / std::max(speed_, 0.1f), 1.f));
        a->SetInteger("CarrySize", carried_.empty() ? 0 : 1);
    }
}

}  // namespace pw
