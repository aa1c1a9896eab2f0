// The gigabit pattern register test: the generation's table of MAC registers run through the
// engine's pattern test row by row, the failing register named, the adapter reset and stopped
// afterwards; on copper the PHY register test follows.
#include "tremix_diag_registers.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kNoFailingRegister = 0xFFFFFFFF;
constexpr uint32_t kMediaCopper = 0;
constexpr KOR_STATUS kPhyRegisterTestFailed = 0xC86B8011;
constexpr KOR_STATUS kPhyWriteFailed = 0xC86B8013;
constexpr uint32_t kCtrlReads = 3;
constexpr uint32_t kPhyAttempts = 3;
constexpr uint32_t kPhyControl = 0;
constexpr uint32_t kPhyAdvertisement = 4;
constexpr uint16_t kPhySoftReset = 0x8000;
constexpr uint16_t kAdvertisedAbilities = 0x01E0;  // bits 5 to 8: 10/100 half and full duplex
constexpr uint16_t kAdvertisementPattern = 0x0C61;
constexpr uint16_t kRestoreAfterSoftReset = 0x0DE1;
constexpr uint16_t kRestoreAfterAdapterReset = 0x01E0;
constexpr uint32_t kPhySettleMs = 1000;
constexpr uint32_t kHubSettleMs = 500;
constexpr uint32_t kLastPlainPhyTestMac = 5;

// Table A: the chipset and platform hubs (MAC types 50 to 62 but 53 and 54).
constexpr BRUN_TREMIX_REGISTER_MASK_TEST kHubTable[] = {
    {0x2820, 0xFFFF, 0xFFFFFFFF, 1},       {0x2800, 0xFFFFFFF0, 0xFFFFFFFF, 1}, {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x2808, 0xFFF80, 0xFFFFF, 1},         {0x2810, 0xFFFF, 0xFFFF, 1},         {0x2818, 0xFFFF, 0xFFFF, 1},
    {0x05200, 0xFFFFFFFF, 0xFFFFFFFF, 32}, {0x2168, 0xFFF8, 0xFFF8, 1},         {0x2160, 0x8000FFF8, 0x8000FFF8, 1},
    {0x0170, 0xFFFF, 0xFFFF, 1},           {0x0410, 0x3FFFFFFF, 0x3FFFFFFF, 1}, {0x3800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0xFFFFFFFF, 1},   {0x3808, 0xFFF80, 0xFFFFF, 1},       {0x3810, 0xFFFF, 0xFFFF, 1},
    {0x3818, 0xFFFF, 0xFFFF, 1},           {0x3820, 0xFFFF, 0xFFFF, 1},         {0, 0, 0, 0},
};

// Table B: MAC types 3 to 49.
constexpr BRUN_TREMIX_REGISTER_MASK_TEST kMainTable[] = {
    {0x0038, 0xFFFF, 0xFFFFFFFF, 1},     {0x2820, 0xFFFF, 0xFFFFFFFF, 1},
    {0x2800, 0xFFFFFFF0, 0xFFFFFFFF, 1}, {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x2808, 0xFFF80, 0xFFFFF, 1},       {0x2810, 0xFFFF, 0xFFFF, 1},
    {0x2818, 0xFFFF, 0xFFFF, 1},         {0x05200, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x2168, 0xFFF8, 0xFFF8, 1},         {0x2160, 0x8000FFF8, 0x8000FFF8, 1},
    {0x0170, 0xFFFF, 0xFFFF, 1},         {0x0178, 0xC000FFFF, 0xC000FFFF, 1},
    {0x0410, 0x3FFFFFFF, 0x3FFFFFFF, 1}, {0x3800, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0xFFFFFFFF, 1}, {0x3808, 0xFFF80, 0xFFFFF, 1},
    {0x3810, 0xFFFF, 0xFFFF, 1},         {0x3818, 0xFFFF, 0xFFFF, 1},
    {0x3820, 0xFFFF, 0xFFFF, 1},         {0, 0, 0, 0},
};

// Table C: MAC types below 3.
constexpr BRUN_TREMIX_REGISTER_MASK_TEST kOldestTable[] = {
    {0x0038, 0xFFFF, 0xFFFFFFFF, 1},     {0x2800, 0xFFFFF000, 0xFFFFFFFF, 1},
    {0x2900, 0xFFFFF000, 0xFFFFFFFF, 1}, {0x2804, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x2904, 0xFFFFFFFF, 0xFFFFF000, 1}, {0x2808, 0xFFF80, 0xFFFFF, 1},
    {0x2908, 0xFFF80, 0xFFFFF, 1},       {0x2810, 0xFFFF, 0xFFFF, 1},
    {0x2910, 0xFFFF, 0xFFFF, 1},         {0x2818, 0xFFFF, 0xFFFF, 1},
    {0x2918, 0xFFFF, 0xFFFF, 1},         {0x05200, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x2168, 0xFFF8, 0xFFF, 1},          {0x2160, 0x8000FFF8, 0x8000FFF8, 1},
    {0x0170, 0xFFFF, 0xFFFF, 1},         {0x0178, 0xC000FFFF, 0xC000FFFF, 1},
    {0x0408, 0xFFFFFFC0, 0xFFFFFFF, 1},  {0x040C, 0xFFFFFFFF, 0xFFFFFFF, 1},
    {0x0410, 0x3FFFFFFF, 0x3FFFFFFF, 1}, {0x3800, 0xFFFFF000, 0xFFFFFFF, 1},
    {0x3804, 0xFFFFFFFF, 0xFFFFFFF, 1},  {0x3808, 0xFFF80, 0xFFFFF, 1},
    {0x3810, 0xFFFF, 0xFFFF, 1},         {0x3818, 0xFFFF, 0xFFFF, 1},
    {0x3820, 0xFFFF, 0xFFFF, 1},         {0, 0, 0, 0},
};

bool _BrunTremixIsTablelessHub(KOR_MAC_TYPE mac) {
    return mac == KOR_MAC_TYPE_GEMLO_GQHBLAN || mac == KOR_MAC_TYPE_GEMLO_GQHB2LAN;
}

void _BrunTremixResetAndStop(KOR_ADAPTER_HANDLE h) {
    (void)KorResetAdapter(h);
    (void)KorStopAdapter(h);
}

// One attempt of the PHY register test: the reset, the advertisement after it, a write and
// its read-back.
KOR_STATUS _BrunTremixPhyAttempt(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const gemlo_phy_type phy = context->Hw.phy.type;
    uint16_t restore = kRestoreAfterAdapterReset;
    if (phy == GEMLO_PHY_YQP_FIRST || phy == GEMLO_PHY_YQP || phy == GEMLO_PHY_YQP_THIRD || phy == GEMLO_PHY_YQB) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Soft reset the PHY\n");
        uint16_t control = 0;
        (void)KorReadPhyRegister16(h, kPhyControl, &control);
        (void)KorWritePhyRegister16(h, kPhyControl, control | kPhySoftReset);
        restore = kRestoreAfterSoftReset;
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Perform full adapter RESET to reset PHY\n");
        _BrunTremixResetAndStop(h);
    }
    KorDelayMilliseconds(kPhySettleMs);
    (void)_KorTremixInitPhyParams(adapter);
    uint16_t value = 0;
    if (KorReadPhyRegister16(h, kPhyAdvertisement, &value) != KOR_SUCCESS ||
        (value & kAdvertisedAbilities) != kAdvertisedAbilities) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "PHY Reset Test FAILED - PHY reg %d read 0x%04x after reset\n",
                      (int)kPhyAdvertisement, value);
        return kPhyRegisterTestFailed;
    }
    value = 0;
    (void)KorWritePhyRegister16(h, kPhyAdvertisement, kAdvertisementPattern);
    if (KorReadPhyRegister16(h, kPhyAdvertisement, &value) != KOR_SUCCESS || value != kAdvertisementPattern) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "PHY Read/Write Test FAILED - PHY reg %d wrote 0x%04x but read 0x%04x\n",
                      (int)kPhyAdvertisement, kAdvertisementPattern, value);
        return kPhyWriteFailed;
    }
    (void)KorWritePhyRegister16(h, kPhyAdvertisement, restore);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunTremixTestPhyRegisters(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Testing PHY registers\n");
    if (KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_GEMLO_GQY) {
        _BrunTremixResetAndStop(node->AdapterHandle);
        KorDelayMilliseconds(kHubSettleMs);
    }
    KOR_STATUS status = kPhyRegisterTestFailed;
    for (uint32_t attempt = 0; attempt < kPhyAttempts; ++attempt) {
        status = _BrunTremixPhyAttempt(node);
        if (status == KOR_SUCCESS) {
            break;
        }
    }
    return status;
}

KOR_STATUS _BrunTremixTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* failed, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const KOR_MAC_TYPE mac = KorGetMacType(h);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering Gigabit tremx register test\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Stopping the adapter\n");
    (void)KorStopAdapter(h);
    const BRUN_TREMIX_REGISTER_MASK_TEST* table = nullptr;
    if (_BrunTremixIsTablelessHub(mac)) {
        for (uint32_t i = 0; i < kCtrlReads; ++i) {
            uint32_t control = 0;
            if (KorReadMacRegister32(h, 0, &control) == KOR_SUCCESS && control != 0 && control != 0xFFFFFFFF) {
                break;
            }
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "CTRL Reg read: 0x%08x\n", control);
        }
    } else {
        table = _KorTremixIsIn(mac, 50, 62) ? kHubTable : mac < 3 ? kOldestTable : kMainTable;
        // The hubs' failures are information only.
        const uint32_t failureClass = table == kHubTable ? BRUN_DEBUG_PROGRESS : BRUN_DEBUG_ERROR;
        for (const BRUN_TREMIX_REGISTER_MASK_TEST* row = table; row->Count != 0; ++row) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Testing register %08x\n", row->Offset);
            const uint32_t errors =
                _BrunRegisterPatternTest(node, row->Offset, row->ReadMask, row->WriteMask, row->Count, stop);
            if (errors == 0) {
                continue;
            }
            if (failed != nullptr) {
                *failed = row->Offset;
            }
            KorDebugPrint(failureClass, "MAC register test failed with %d errors\n", errors);
            KorDebugPrint(failureClass, "Last register tested CSR offset %08x\n", row->Offset);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting the adapter to clear bad values in registers\n");
            _BrunTremixResetAndStop(h);
            return BRUN_STATUS_REGISTER_TEST_FAILED;
        }
    }
    if (failed != nullptr) {
        *failed = kNoFailingRegister;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting the adapter to clear bad values in registers\n");
    _BrunTremixResetAndStop(h);
    const uint32_t media = KorGetMediaType(h);
    if (table == kOldestTable || mac <= kLastPlainPhyTestMac || media != kMediaCopper) {
        return KOR_SUCCESS;
    }
    return _BrunTremixTestPhyRegisters(node);
}

void _BrunTremixInstallRegisterTests(BRUN_ADAPTER_NODE* node) {
    if (KorGetMacType(node->AdapterHandle) <= 62) {
        node->Diagnostics.BrunFuncTestRegisters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTremixTestRegisters);
    }
}
