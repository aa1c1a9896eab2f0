// The gigabit reset-value register test: the base table of reset values, its adjustments by
// MAC type, a CTRL reset, and the engine's register sequence over the rows.
#include "tremix_diag_reset_values.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "tremix_diag_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kNoFailingRegister = 0xFFFFFFFF;
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kCtrlDeviceReset = 1u << 26;
constexpr uint32_t kResetSettleMs = 100;
constexpr uint32_t kNoFlashId = 0xFFFF;
constexpr uint32_t kRegExtraBits = 0x5B78;
constexpr uint32_t kExtraBitsRowsRead = 1u << 7;
constexpr uint16_t kDeviceReadsWakeRows = 0x15F6;
constexpr uint16_t kDeviceReadsWakeRowsByBit = 0x1531;
// Debug class that widens the mask for the test, and the classes it adds.
constexpr uint32_t kWidenedWhen = 0x100000;
constexpr uint32_t kWidenedBy = 0x6;

// Rows of the base table by their place.
enum : uint32_t {
    kRowCtrl = 0,
    kRowCtrlExt = 1,
    kRowEecd = 2,
    kRowEerd = 3,
    kRowFlashAccess = 4,
    kRow103C = 11,
    kRowWakeFirst = 12,
    kRowWakeLast = 14,
    kRowReceiveControl = 15,
    kRowTransmitControl = 16,
    kRow5CB0 = 17,
};

// Offset, mask, expected value, done flag.
struct ResetRow {
    uint32_t offset;
    uint32_t mask;
    uint32_t expected;
    uint8_t done;
};
constexpr ResetRow kBaseRows[BRUN_GQM_RESET_ROWS] = {
    {0x0000, 0xE403F706, 0x200, 0},      {0x0018, 0xE923B03F, 0x0, 0},
    {0x0010, 0xFFFF80F0, 0x10, 0},       {0x0014, 0x1, 0x0, 0},
    {0x001C, 0xFFFFFFB0, 0x0, 0},        {0x0028, 0xFFFFFFFF, 0xC28001, 0},
    {0x002C, 0xFFFFFFFF, 0x100, 0},      {0x0030, 0xFFFFFFFF, 0x8808, 0},
    {0x0038, 0xFFFFFFFF, 0x81008100, 0}, {0x0170, 0xFFFFFFFF, 0x0, 0},
    {0x0178, 0x7FFF0000, 0x0, 0},        {0x103C, 0xFFFF0000, 0x0, 0},
    {0x5800, 0xFFFFFFFF, 0x0, 1},        {0x5B00, 0xFFFFFFFF, 0x41804, 1},
    {0x4200, 0xFFFFFFFF, 0x8, 1},        {0x0100, 0xFFFFFFFF, 0x400000, 1},
    {0x0400, 0xFFFFFFFF, 0xA40400F8, 1}, {0x5CB0, 0xFFFFFFFF, 0x0, 1},
    {0x5820, 0xFFFFFFFF, 0x62004003, 1},
};
constexpr uint32_t kCtrlExtBit24 = 1u << 24;
constexpr uint32_t kFlashAccessSizeField = 0x7u << 17;  // gqs: bits 19:17
constexpr uint32_t kEecdExpectedGqai = 0x80010;
constexpr uint32_t kEerdLateMask = 3;
constexpr uint32_t kCtrlMaskGqag = 0xFFF7FF7F;
constexpr uint32_t kCtrlExpectedGqag = 0x8140641;
constexpr uint32_t kEecdExpectedGqag = 0x4082B40;

void _ReadRows(BRUN_REGISTER_TEST_ENTRY* table, uint32_t first, uint32_t last) {
    for (uint32_t row = first; row <= last; ++row) {
        table[row].Passed = 0;
    }
}

}  // namespace

void _BrunGqmResetValueTable(KOR_MAC_TYPE mac, uint16_t deviceId, bool flashAbsent, uint32_t extraBits,
                             BRUN_REGISTER_TEST_ENTRY table[BRUN_GQM_RESET_ROWS]) {
    memset(table, 0, sizeof(BRUN_REGISTER_TEST_ENTRY) * BRUN_GQM_RESET_ROWS);
    for (uint32_t i = 0; i < BRUN_GQM_RESET_ROWS; ++i) {
        table[i].Offset = kBaseRows[i].offset;
        table[i].CompareMask = kBaseRows[i].mask;
        table[i].ExpectedValue = kBaseRows[i].expected;
        table[i].Passed = kBaseRows[i].done;
    }
    if (mac == 66) {
        // The flash size field the NVM loads into the flash-access register at reset.
        table[kRowFlashAccess].CompareMask &= ~kFlashAccessSizeField;
    }
    if (mac == 67 || mac == 69) {
        table[kRowEecd].ExpectedValue = kEecdExpectedGqai;
    }
    if (mac == 69) {
        table[kRowFlashAccess].Passed = 1;
        table[kRow103C].Passed = 1;
    }
    if (mac == 67 || mac == 68 || mac == 69 || mac >= 70) {
        table[kRowCtrlExt].CompareMask &= ~kCtrlExtBit24;
    }
    if (mac < 70) {
        return;
    }
    table[kRowEecd].Passed = 1;
    table[kRow103C].Passed = 1;
    table[kRowEerd].CompareMask = kEerdLateMask;
    table[kRowEerd].ExpectedValue = kEerdLateMask;
    table[kRowFlashAccess].CompareMask = 0;
    table[kRowFlashAccess].ExpectedValue = 0;
    if (mac == 71 || (mac == 70 && flashAbsent)) {
        table[kRowEerd] = table[kRowEecd];
        const bool byBit = mac == 70 && deviceId == kDeviceReadsWakeRowsByBit && (extraBits & kExtraBitsRowsRead) != 0;
        if (deviceId == kDeviceReadsWakeRows || byBit) {
            _ReadRows(table, kRowWakeFirst, kRowWakeLast);
        }
    } else if (mac == 72) {
        table[kRowCtrl].CompareMask = kCtrlMaskGqag;
        table[kRowCtrl].ExpectedValue = kCtrlExpectedGqag;
        table[kRowWakeLast].Passed = 1;
        table[kRowEecd].ExpectedValue = kEecdExpectedGqag;
        _ReadRows(table, kRowReceiveControl, kRow5CB0);
    }
}

KOR_STATUS _BrunGqmTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* failed, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const KOR_MAC_TYPE mac = KorGetMacType(h);
    bool flashAbsent = false;
    uint32_t extraBits = 0;
    if (mac >= 70) {
        KOR_FLASH_INFO flash = {};
        flashAbsent = KorGetFlashInfo(h, &flash) == KOR_SUCCESS && flash.FlashId == kNoFlashId;
        (void)KorReadMacRegister32(h, kRegExtraBits, &extraBits);
    }
    BRUN_REGISTER_TEST_ENTRY table[BRUN_GQM_RESET_ROWS];
    _BrunGqmResetValueTable(mac, node->Device.DeviceId, flashAbsent, extraBits, table);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering Gigabit gqm register test rows = %d\n", (int)BRUN_GQM_RESET_ROWS);
    uint32_t index = 0;
    const bool widened = KorPushDebugPrintMask(kWidenedWhen, kWidenedBy, &index, true) == KOR_SUCCESS;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Issuing a ctrl.reset to reset the register set\n");
    uint32_t control = 0;
    KOR_STATUS status = KorReadMacRegister32(h, 0, &control);
    if (status == KOR_SUCCESS) {
        status = KorWriteMacRegister32(h, 0, control | kCtrlDeviceReset);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "The reset could not be issued: 0x%X\n", status);
        status = BRUN_STATUS_REGISTER_TEST_FAILED;
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Checking register set after reset for expected values\n");
        KorDelayMilliseconds(kResetSettleMs);
        status = _BrunRegisterSequenceTest(node, table, BRUN_GQM_RESET_ROWS, stop);
    }
    if (widened) {
        (void)KorRestoreDebugPrintMask(kWidenedWhen, index);
    }
    if (failed != nullptr) {
        *failed = kNoFailingRegister;
        for (const BRUN_REGISTER_TEST_ENTRY& row : table) {
            if (status != KOR_SUCCESS && row.Passed == 0) {
                *failed = row.Offset;
                break;
            }
        }
    }
    (void)KorResetAdapter(h);
    (void)KorStopAdapter(h);
    if (status != KOR_SUCCESS || KorGetMediaType(h) != kMediaCopper) {
        return status;
    }
    return _BrunTremixTestPhyRegisters(node);
}

void _BrunTremixInstallResetValueTest(BRUN_ADAPTER_NODE* node) {
    if (KorGetMacType(node->AdapterHandle) >= 63) {
        node->Diagnostics.BrunFuncTestRegisters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGqmTestRegisters);
    }
}
