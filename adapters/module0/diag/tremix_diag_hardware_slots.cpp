// The gigabit NVM, PHY and thermal test slots and the adapters each is installed for.
#include "tremix_diag_hardware_slots.h"

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"
#include "tremix_diag_nvm.h"
#include "tremix_diag_phy.h"
#include "tremix_diag_qrp.h"
#include "tremix_i.h"

namespace {

constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kFlashAccessNone = 2;

// Gives test functions of different signatures the one type the slots have. A caller must cast a
// slot back to the function's real type before calling it.
template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunTremixHardwareSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

}  // namespace

// Slots whose condition fails keep their earlier content, except the EEPROM slot, which is written
// either way. A missing adapter or context does not stop the installation: copperTested becomes
// false or the PHY type unknown, and only the tests that depend on them are left out.
void _BrunTremixInstallHardwareTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const KOR_MAC_TYPE mac = KorGetMacType(handle);
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const bool copperTested = adapter != nullptr && (adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0 &&
                              KorGetMediaType(handle) == kMediaCopper;
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    const gemlo_phy_type phy = context != nullptr ? context->Hw.phy.type : GEMLO_PHY_UNKNOWN;

    // GQAC never gets the EEPROM test, and GQAB loses it only when its flash access mode is 2. The
    // null is stored explicitly, so a test installed earlier is removed.
    const bool noEeprom = mac == KOR_MAC_TYPE_GEMLO_GQAC ||
                          (mac == KOR_MAC_TYPE_GEMLO_GQAB && KorGetFlashAccessMode(handle) == kFlashAccessNone);
    slots.BrunFuncTestEeprom = noEeprom ? nullptr : _BrunTremixHardwareSlot(_BrunTremixTestEeprom);
    // This does not depend on noEeprom: a GQAB without flash access still gets the shadow-RAM
    // test.
    if (mac == KOR_MAC_TYPE_GEMLO_GQAB || mac == KOR_MAC_TYPE_GEMLO_GQAG) {
        slots.BrunFuncTestShadowRam = _BrunTremixHardwareSlot(_BrunGqabTestShadowRam);
    }
    // A YQB PHY qualifies whatever the medium or the init flags. The two YQP types also need a
    // copper adapter brought up with KOR_INIT_FLAG_TX_RX.
    if (phy == GEMLO_PHY_YQB || (copperTested && (phy == GEMLO_PHY_YQP || phy == GEMLO_PHY_YQP_THIRD))) {
        slots.BrunFuncTestPhyPowerDown = _BrunTremixHardwareSlot(_BrunTremixTestPhyPowerDown);
        slots.BrunFuncTestLinkDisconnect = _BrunTremixHardwareSlot(_BrunTremixTestLinkDisconnect);
    }
    if (mac == KOR_MAC_TYPE_GEMLO_GQAI || mac == KOR_MAC_TYPE_GEMLO_GQAJ) {
        slots.BrunFuncTestOverheatingAlarms = _BrunTremixHardwareSlot(_BrunTremixTestOverheatingAlarms);
    }
    slots.BrunFuncTestFirmwareInterface = _BrunTremixHardwareSlot(_BrunTremixTestFirmwareInterface);
    slots.BrunFuncTestQrp = _BrunTremixHardwareSlot(_BrunTremixTestQrp);
    slots.BrunFuncGetQrpStatus = _BrunTremixHardwareSlot(_BrunTremixGetQrpStatus);
    // The engine's FIFO test where the module reaches the packet buffer word by word (its size
    // is 0 elsewhere, and a test over no words would pass without checking anything).
    if (KorGetFifoSize(handle, 0) != 0) {
        slots.BrunFuncTestFifo = _BrunTremixHardwareSlot(_BrunGenericTestFifo);
    }
}
