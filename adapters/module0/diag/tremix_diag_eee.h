// The gigabit family's energy-efficient Ethernet test slot 98: from MAC type 67 on the engine's
// EEE test, on gqag (MAC type 72) its own one (the supported-test list offers the test on
// copper, gqaj excepted, whose EEE lives in its PHY).
#pragma once

#include "brun.h"
#include "kor_operations.h"

KOR_STATUS _BrunGqagTestEee(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
void _BrunTremixInstallEeeTest(BRUN_ADAPTER_NODE* node);
