#pragma once
// Every scene manager of the game derives from Singleton<Itself>: see platform/Singleton.h for the
// rules (registration in Awake, duplicates destroyed, lazy lookup by type).
#include "platform/Singleton.h"
