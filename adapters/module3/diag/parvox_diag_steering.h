// The 10-gigabit family's receive steering tests: the 5-tuple filter table the engine's
// 5-tuple test installs (slot 16), and the engine's 5-tuple (slot 85), RSS (slot 86) and
// flow-director (slot 89) tests on the generations whose table names them.
#pragma once

#include <cstdint>

#include "brun.h"

// Slot 16: fills the request's filter entries and installs them (KorSetupFilters).
KOR_STATUS _BrunParvoxSetupTupleFilters(BRUN_ADAPTER_NODE* node, void* request);
void _BrunParvoxInstallSteeringTests(BRUN_ADAPTER_NODE* node);
