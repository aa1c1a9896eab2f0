// The 40-gigabit transmit checksum insertion tests (selk_diag_tx_checksum.h).
#include "selk_diag_tx_checksum.h"

void _BrunSelkInstallTxChecksumTest(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncTestTxChecksumOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestTxChecksumOffload);
    slots.BrunFuncTestNvgreOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestNvgreOffload);
    slots.BrunFuncTestVxlanOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestVxlanOffload);
}
