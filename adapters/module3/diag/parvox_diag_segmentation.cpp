// The 10-gigabit family's segmentation test (parvox_diag_segmentation.h).
#include "parvox_diag_segmentation.h"

#include "parvox_diag_loopback.h"

KOR_STATUS _BrunParvoxPreconfiguredTsoLoopback(BRUN_ADAPTER_NODE* node, uint32_t usePhy, volatile uint32_t* stop) {
    return _BrunParvoxPreconfiguredLoopbackTest(node, usePhy, 1, stop);
}

void _BrunParvoxInstallSegmentationTest(BRUN_ADAPTER_NODE* node) {
    if (node != nullptr) {
        node->Diagnostics.BrunFuncPreconfiguredExtendedLoopbackTest =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunParvoxPreconfiguredTsoLoopback);
    }
}
