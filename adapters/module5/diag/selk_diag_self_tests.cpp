// The 40-gigabit register, PHY-register, EEPROM and shadow-RAM self tests. The register pattern
// test and the EEPROM check work on the module's shared-code hardware record; the slot
// functions turn their -62 into the diagnostic statuses.
#include "selk_diag_self_tests.h"

#include "kor_debug.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "kor_status.h"
#include "shared/selk_commands.h"
#include "selk_i.h"
#include "shared/selk_nvm.h"
#include "shared/selk_osdep.h"

namespace {

// One row of the register list: `count` elements `stride` bytes apart from `offset`.
enum class SelkElements { One, TxQueuePairs, VectorsLessOne, Three };
struct SelkRegisterRow {
    uint32_t Offset;
    uint32_t Mask;
    SelkElements Elements;
    uint32_t Stride;
};
const SelkRegisterRow kSelkRegisterList[] = {
    {0x00104000, 0x0000FFBF, SelkElements::TxQueuePairs, 4},
    {0x00038000, 0x00000FFF, SelkElements::Three, 0x80},
    {0x00030000, 0x00000FFF, SelkElements::VectorsLessOne, 4},
    {0x00030800, 0x00000FFF, SelkElements::VectorsLessOne, 4},
    {0x00031000, 0x00000FFF, SelkElements::VectorsLessOne, 4},
    {0x00038400, 0x0000000C, SelkElements::One, 0},
    {0x00038500, 0x00001FFF, SelkElements::One, 0},
    {0x00035000, 0x000007FF, SelkElements::One, 4},
    {0x0003C000, 0x000000FF, SelkElements::VectorsLessOne, 4},
    {0x0003A000, 0x000000FF, SelkElements::VectorsLessOne, 4},
    {0x00038800, 0xF7F20000, SelkElements::One, 0},
};
// The row the admin-queue register test uses.
constexpr uint32_t kSelkAqRegisterRow = 1;
const uint32_t kSelkRegisterPatterns[] = {0x5A5A5A5A, 0xA5A5A5A5, 0x00000000, 0xFFFFFFFF};

constexpr uint32_t kRegisterTestPassed = 0xFFFFFFFF;
// NVM / flash word 0: bits 7-6 read 0 and 1 in a valid (first) bank.
constexpr uint16_t kBankValidMask = 0xC0;
constexpr uint16_t kBankValid = 0x40;

uint32_t _SelkElementCount(const selk_hw* hw, SelkElements kind) {
    switch (kind) {
    case SelkElements::TxQueuePairs: return hw->func_caps.tx_queue_pairs != 0 ? hw->func_caps.tx_queue_pairs : 1;
    case SelkElements::VectorsLessOne: return hw->func_caps.msix_vectors != 0 ? hw->func_caps.msix_vectors - 1 : 1;
    case SelkElements::Three: return 3;
    case SelkElements::One: break;
    }
    return 1;
}

// The devices whose PHY the register test writes, and the one it only reads.
bool _SelkIsWritablePhyDevice(uint16_t id) { return id == 0x1586 || id == 0x1589 || id == 0x37D2; }
bool _SelkIsReadOnlyPhyDevice(uint16_t id) { return id == 0x158A || id == 0x158B; }

struct SelkPhyRow {
    uint32_t Mmd;
    uint32_t Register;
    uint16_t WriteValue;
    uint32_t Mask;
    uint32_t Expected;
};
const SelkPhyRow kSelkPhyRows[] = {
    {1, 0x0009, 0xAAAA, 0x001F, 0x000A},  {1, 0x0009, 0x5555, 0x001F, 0x0015},  {4, 0xD401, 0xAAAA, 0x2FFF, 0x2AAA},
    {4, 0xD401, 0x5555, 0x2FFF, 0x0555},  {30, 0x0103, 0xAAAA, 0xFFFF, 0xAAAA}, {30, 0x0103, 0x5555, 0xFFFF, 0x5555},
    {30, 0x0105, 0xAAAA, 0xFFFF, 0xAAAA}, {30, 0x0105, 0x5555, 0xFFFF, 0x5555},
};
constexpr uint32_t kSelkPhyRowCount = sizeof(kSelkPhyRows) / sizeof(kSelkPhyRows[0]);
const SelkPhyRow kSelkReadOnlyPhyRow = {1, 0x0002, 0, 0xFFFF, 0x002B};

uint16_t _SelkDeviceId(BRUN_ADAPTER_NODE* node) {
    KOR_VENDOR_INFORMATION ids = {};
    return KorGetVendorInformation(node->AdapterHandle, &ids) == KOR_SUCCESS ? ids.DeviceId : 0;
}

void _SelkStop(BRUN_ADAPTER_NODE* node) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Stopping the adapter\n");
    (void)_KorSelkStopAdapter(node->AdapterHandle);
}

// Reads flash word 0 and tells whether it carries the first bank's valid mark.
bool _SelkReadBankMark(BRUN_ADAPTER_NODE* node, bool* first) {
    uint16_t word = 0;
    if (KorReadFlash16(node->AdapterHandle, 0, &word) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR - failed to read first basic bank control word\n");
        return false;
    }
    *first = (word & kBankValidMask) == kBankValid;
    return true;
}

}  // namespace

selk_status selk_diag_reg_pattern_test(selk_hw* hw) {
    for (const SelkRegisterRow& row : kSelkRegisterList) {
        const uint32_t count = _SelkElementCount(hw, row.Elements);
        for (uint32_t element = 0; element < count; ++element) {
            const uint32_t reg = row.Offset + element * row.Stride;
            const uint32_t kept = selk_rd32(hw, reg);
            for (uint32_t pattern : kSelkRegisterPatterns) {
                selk_wr32(hw, reg, pattern & row.Mask);
                const uint32_t value = selk_rd32(hw, reg);
                if (((pattern ^ value) & row.Mask) != 0) {
                    selk_debug(hw, SELK_DEBUG_DIAG, "%s: reg pattern test failed - reg 0x%08x pat 0x%08x val 0x%08x\n",
                               __func__, reg, pattern, value);
                    return SELK_ERR_DIAG_TEST_FAILED;
                }
            }
            selk_wr32(hw, reg, kept);
            const uint32_t value = selk_rd32(hw, reg);
            if (value != kept) {
                selk_debug(hw, SELK_DEBUG_DIAG, "%s: reg restore test failed - reg 0x%08x orig_val 0x%08x val 0x%08x\n",
                           __func__, reg, kept, value);
                return SELK_ERR_DIAG_TEST_FAILED;
            }
        }
    }
    return 0;
}

selk_status selk_diag_eeprom_test(selk_hw* hw) {
    uint16_t word = 0;
    if (selk_read_nvm_word(hw, 0, &word) != 0 || (word & kBankValidMask) != kBankValid) {
        return SELK_ERR_DIAG_TEST_FAILED;
    }
    return selk_validate_nvm_checksum(hw, nullptr);
}

KOR_STATUS _BrunSelkTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* result, volatile uint32_t* stop) {
    KOR_SELK_ADAPTER_INTERFACE* context = node != nullptr ? _KorSelkGetContext(node->AdapterHandle) : nullptr;
    if (context == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering selk register test\n");
    _SelkStop(node);
    if (selk_diag_reg_pattern_test(&context->Hw) != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Registers test via mapped BAR failed.\n");
        return BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    if (context->Hw.aq_initialized && !context->Hw.use_tools_queue) {
        const KOR_STATUS status = _BrunSelkTestRegistersViaAq(node);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Registers test via AQ failed.\n");
            return status;
        }
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Registers test via AQ omitted.\n");
    }
    const KOR_STATUS status = _BrunSelkTestPhyRegisters(node, stop);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "PHY registers test failed.\n");
        return status;
    }
    if (result != nullptr) {
        *result = kRegisterTestPassed;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkTestRegistersViaAq(BRUN_ADAPTER_NODE* node) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (node == nullptr || !_KorSelkResolve(node->AdapterHandle, &adapter, &context)) {
        return BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering selk register test via AQ command\n");
    _SelkStop(node);
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    selk_hw* hw = &context->Hw;
    const SelkRegisterRow& row = kSelkRegisterList[kSelkAqRegisterRow];
    KOR_STATUS status = KOR_SUCCESS;
    const uint32_t count = _SelkElementCount(hw, row.Elements);
    for (uint32_t element = 0; element < count && status == KOR_SUCCESS; ++element) {
        const uint32_t reg = row.Offset + element * row.Stride;
        const uint32_t global = reg + 4 * hw->pf_id;
        const uint32_t kept = selk_rd32(hw, reg);
        for (uint32_t pattern : kSelkRegisterPatterns) {
            uint64_t value = 0;
            if (selk_aq_debug_write_register(hw, global, pattern & row.Mask, nullptr) != 0 ||
                selk_aq_debug_read_register(hw, global, &value, nullptr) != 0 ||
                ((pattern ^ (uint32_t)value) & row.Mask) != 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "AQ register test failed - reg 0x%08x pat 0x%08x val 0x%08x\n", global,
                              pattern, (uint32_t)value);
                status = BRUN_STATUS_REGISTER_TEST_FAILED;
                break;
            }
        }
        selk_wr32(hw, reg, kept);
    }
    (void)_KorSelkReleaseToolsAq(adapter);
    return status;
}

void _BrunSelkSetPhyRegisterTestEntry(uint32_t mmd, uint32_t reg, uint32_t expected, uint32_t mask, uint16_t writeValue,
                                      uint8_t writeFlag, BRUN_PHY_REGISTER_TEST_ENTRY* entry) {
    *entry = {};
    entry->Address = mmd << 16 | reg;
    entry->Mask = mask;
    entry->ExpectedValue = expected;
    entry->WriteValue = writeValue;
    entry->WriteFirst = writeFlag;
}

KOR_STATUS _BrunSelkTestPhyRegisters(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    const uint16_t id = _SelkDeviceId(node);
    const bool writable = _SelkIsWritablePhyDevice(id);
    if (!writable && !_SelkIsReadOnlyPhyDevice(id)) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    BRUN_PHY_REGISTER_TEST_ENTRY table[kSelkPhyRowCount] = {};
    uint32_t rows = 0;
    if (writable) {
        for (const SelkPhyRow& row : kSelkPhyRows) {
            _BrunSelkSetPhyRegisterTestEntry(row.Mmd, row.Register, row.Expected, row.Mask, row.WriteValue, 1,
                                             &table[rows++]);
        }
    } else {
        const SelkPhyRow& row = kSelkReadOnlyPhyRow;
        _BrunSelkSetPhyRegisterTestEntry(row.Mmd, row.Register, row.Expected, row.Mask, row.WriteValue, 0,
                                         &table[rows++]);
    }
    if (KorAcquirePhyInterface(node->AdapterHandle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Can't disable link manageability for PHY registers test.\n");
        return BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    const KOR_STATUS status = _BrunPhyRegisterTest(node, table, rows, stop);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "PHY registers test failed.\n");
    }
    (void)KorReleasePhyInterface(node->AdapterHandle);
    return status;
}

KOR_STATUS _BrunSelkTestEeprom(BRUN_ADAPTER_NODE* node) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (node == nullptr || !_KorSelkResolve(node->AdapterHandle, &adapter, &context)) {
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    _SelkStop(node);
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KOR_STATUS status = BRUN_STATUS_EEPROM_TEST_FAILED;
    if (KorAcquireFlashOwnership(node->AdapterHandle, KOR_FLASH_ACCESS_READ) == KOR_SUCCESS) {
        if (selk_diag_eeprom_test(&context->Hw) == 0) {
            status = KOR_SUCCESS;
        }
        (void)KorReleaseFlashOwnership(node->AdapterHandle);
    }
    (void)_KorSelkReleaseToolsAq(adapter);
    return status;
}

KOR_STATUS _BrunSelkTestShadowRam(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return BRUN_STATUS_FLASH_TEST_FAILED;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Shadow RAM test: Verifying firmware status.");
    bool notReady = true;
    if (KorGetFirmwareStatus(node->AdapterHandle, &notReady) != KOR_SUCCESS || notReady) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM test failed: Flash not present or not valid!\n");
        return BRUN_STATUS_FLASH_TEST_FAILED;
    }
    bool first = false;
    if (!_SelkReadBankMark(node, &first)) {
        return BRUN_STATUS_FLASH_TEST_FAILED;
    }
    // Each commit must move the valid mark: away from the first state, then back to it.
    for (const bool expected : {!first, first}) {
        if (KorUpdateEepromChecksum(node->AdapterHandle) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM test failed: Update SW XSum failed!\n");
            return BRUN_STATUS_FLASH_TEST_FAILED;
        }
        bool now = false;
        if (!_SelkReadBankMark(node, &now)) {
            return BRUN_STATUS_FLASH_TEST_FAILED;
        }
        if (now != expected) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM test failed: ShadowRAM commit failed!\n");
            return BRUN_STATUS_FLASH_TEST_FAILED;
        }
    }
    return KOR_SUCCESS;
}

void _BrunSelkInstallSelfTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncTestRegisters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestRegisters);
    slots.BrunFuncTestEeprom = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestEeprom);
    slots.BrunFuncTestShadowRam = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestShadowRam);
}
