// The 40-gigabit protocol-engine tests of the diagnostic table: the basic test (engine up, an
// ARP cache entry added and removed, engine released) and the iWARP loopback test (two
// endpoints on the function, payloads sent from one into the other's registered memory and
// compared byte for byte). Both free everything they made on every path.
#pragma once

#include "brun.h"
#include "kor_adapter.h"

// Both fail with BRUN_STATUS_KOR_INITIALIZE_FAILED.
KOR_STATUS _BrunSelkPreconfiguredPeBasicTest(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunSelkPreconfiguredIwarpLoopbackTest(BRUN_ADAPTER_NODE* node);

// Installs the two tests into the node's diagnostic slots.
void _BrunSelkInstallPeTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
