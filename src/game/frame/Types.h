#pragma once
// Enumerations shared across the game. Scene files name their values ("M"); records (saves)
// store the integer, and scene files may too.
#include "platform/EnumNames.h"

namespace pw {

// Size class of a part, a product and a printer.
enum class PartSize : int { S = 0, M = 1, L = 2 };
// What an upgrade table upgrades.
enum class UpgradeTypes : int { Printer = 0, Machine = 1, Player = 2 };
// The axis a print head travels along.
enum class PivotDirections : int { X = 0, Y = 1, Z = 2 };
// Whether the worker is standing still (at a station) or walking.
enum class MoveState : int { NotMoving = 0, Moving = 1 };
// Camera presets.
enum class CamTypes : int {
    Standart = 0,
    LevelComplete = 1,
    LevelFail = 2,
    EndGame = 3,
    HRUpgrade = 4,
    BossUpgrade = 5,
    Upgrade = 6
};

PW_ENUM_NAMES(PartSize, S, M, L)
PW_ENUM_NAMES(UpgradeTypes, Printer, Machine, Player)
PW_ENUM_NAMES(PivotDirections, X, Y, Z)
PW_ENUM_NAMES(MoveState, NotMoving, Moving)
PW_ENUM_NAMES(CamTypes, Standart, LevelComplete, LevelFail, EndGame, HRUpgrade, BossUpgrade, Upgrade)

}  // namespace pw
