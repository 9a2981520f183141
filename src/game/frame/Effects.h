#pragma once
// What the player sees, hears and feels around an action, on top of the game's own motions:
// particle bursts, the worker's dust and footsteps, the printers' hum, coins that fly from the
// worker to the HUD's money counter, a "+$26" floater over a sale, the print head's glow, pops
// and punches, the sold card's icon, a printer that drops in when bought, a camera shake and
// vibrations at the key moments. The game's managers call the static hooks with one line each; with no
// Effects object in the scene (most test fixtures) every hook does nothing.
//
// Effects never change game state: they read positions and write only to their own emitters and
// decoration, so the wallet and the save are the same with or without them. The one shared thing
// is the seeded random source, which the camera rig's shake draws from (a finished product shakes
// the camera through it); the particles use a stream of their own.
#include <vector>

#include "game/frame/Singleton.h"
#include "platform/Math.h"

namespace pw {

class AudioSource;
class MeshRenderer;
class Money;
class ParticleEmitter;
class Printer;
class Product;
class RectTransform;
class Text;
class UiImage;

class Effects final : public Singleton<Effects> {
public:
    Ref<ParticleEmitter> saleCoins;              // burst from the money stack when something is sold
    Ref<ParticleEmitter> partSparkles;           // burst over a printer when its part is done
    Ref<ParticleEmitter> productConfetti;        // burst over the product when its last part lands
    Ref<ParticleEmitter> purchasePuff;           // burst where a printer or an upgrade is bought
    Ref<ParticleEmitter> workerDust;             // continuous under the worker's feet while it runs
    float dustMoveSpeed = 0.6f;                  // "MoveSpeed" (0..1) above which the worker runs
    Ref<AudioSource> humSource;                  // a looping hum while any printer prints
    float humVolume = 0.35f;                     // 0..1 with one printer printing
    float humPerPrinter = 0.15f;                 // added for each further printer printing
    float stepPitch = 1.f;                       // playback rate of the footsteps
    std::vector<Ref<RectTransform>> coinFlyers;  // pooled HUD coins, anchored at the canvas's bottom-left
    std::vector<Ref<Text>> saleFloaters;         // pooled "+$26" texts, anchored the same way
    Ref<RectTransform> moneyCounter;             // where the HUD coins land (the counter's icon)
    Ref<SceneObject> moneyCounterBox;            // what pops when a coin lands
    Ref<UiImage> soldIcon;                       // the sold card's product icon
    Ref<SceneObject> soldPrice;                  // the sold card's price, popped in after the card
    Color nozzleGlow{1.f, 0.45f, 0.12f, 1.f};    // emission of a printing nozzle at its brightest
    float floaterRise = 170.f;                   // canvas units the sale floater rises
    float dropHeight = 3.f;                      // scene units a bought printer drops from

    void Visit(Fields& f) override;
    void LateUpdate() override;

    // Hooks for the managers.
    static void Sale(Vec3 at, float price);  // at the money stack's start point
    static void SoldPanel(const Product& product);
    static void PartPrinted(Printer& printer);  // its completedProductPart is set
    static void PartLanded(Product& product);
    static void ProductComplete(Vec3 at);
    static void PrinterUnlocked(Printer& printer);
    static void Purchase(Vec3 at);                             // an upgrade, where the worker stands
    static void BlockArc(SceneObject& block, float duration);  // a block flying into a printer
    // A collected piece: `delay` seconds from now it starts to shrink away, `duration` later it
    // is credited. A HUD coin flies from it and lands on the counter at that moment.
    static void MoneyFlight(Money& piece, float delay, float duration);
    // The pitch of the next coin: each coin within kCoinChainSeconds of the last plays a semitone
    // higher, up to an octave; a pause starts the chain again. Real time: the chain is about
    // what the player hears, also when the game is slowed.
    float NextCoinPitch();
    static constexpr double kCoinChainSeconds = 0.6;
    // What the hum and the print head's glow count as printing: a part and material to print it.
    static bool IsPrinting(const class Printer& p);

private:
    static void BurstAt(const Ref<ParticleEmitter>& e, Vec3 at);
    void UpdateDust(class PlayerController& pc);
    void UpdateSteps(class PlayerController& pc);
    void UpdateHum();
    void UpdateNozzles();
    Vec2 CanvasPoint(Vec3 world) const;  // canvas units from the bottom-left
    Vec2 CounterPoint() const;
    // The counter pops and its text rolls up from what it showed before `amount` was credited to
    // the wallet now, ending on exactly the text the wallet writes.
    void PopCounter(float amount);
    float stepPhase_ = 0;  // footfalls owed, 0..1
    int stepCount_ = 0;
    float humLevel_ = 0;      // the hum's volume now, easing towards its target
    double lastCoin_ = -1e9;  // real time of the last coin
    int coinChain_ = 0;
    size_t nextFlyer_ = 0, nextFloater_ = 0;  // round robin over the pools
    std::vector<Ref<MeshRenderer>> nozzles_;  // per printer of PrinterManager, found once
    std::vector<float> nozzleLevels_;         // the glow last written to each
    bool nozzlesFound_ = false;
    bool rolling_ = false;
    float shown_ = 0;  // the counter's value while it rolls
};

}  // namespace pw
