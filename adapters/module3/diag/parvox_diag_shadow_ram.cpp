// The 10-gigabit shadow-RAM test commits the shadow RAM twice through the shared code and
// watches the EEPROM/flash control register's bank bit.
#include "parvox_diag_shadow_ram.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_i.h"
#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_tqd_nvm.h"

namespace {

constexpr uint32_t kEecBank = 1u << 25;

bool _BrunParvoxCommit(parvox_hw* hw, KOR_MAC_TYPE mac) {
    const int result = mac == KOR_MAC_TYPE_PARVOX_TQD ? parvox_update_flash_Tqd(hw) : parvox_update_flash_Tqe(hw);
    return result == PARVOX_SUCCESS;
}

uint32_t _BrunParvoxBank(parvox_hw* hw) { return parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_EEC)) & kEecBank; }

KOR_STATUS _BrunParvoxShadowRamFailed(const char* message) {
    KorDebugPrint(BRUN_DEBUG_ERROR, "%s", message);
    return BRUN_STATUS_FLASH_TEST_FAILED;
}

}  // namespace

KOR_STATUS _BrunParvoxTestShadowRam(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    parvox_hw* hw = &context->Hw;
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac == KOR_MAC_TYPE_PARVOX_TQD) {
        if (parvox_poll_flash_update_done_Tqd(hw) != PARVOX_SUCCESS) {
            return _BrunParvoxShadowRamFailed("Shadow RAM test failed: Previous ShadowRAM commit failed!\n");
        }
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Shadow RAM test: Verifying firmware status.");
        bool corrupted = true;
        if (KorGetFirmwareStatus(node->AdapterHandle, &corrupted) != KOR_SUCCESS || corrupted) {
            return _BrunParvoxShadowRamFailed("Shadow RAM test failed: Flash not present or not valid!\n");
        }
    }
    const uint32_t before = _BrunParvoxBank(hw);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Shadow RAM test: Commiting Shadow RAM for the first time.\n");
    if (!_BrunParvoxCommit(hw, mac)) {
        return _BrunParvoxShadowRamFailed("Shadow RAM test failed: First Shadow RAM commit failed!\n");
    }
    if (_BrunParvoxBank(hw) == before) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Shadow RAM test warning: Shadow RAM bank haven't changed for first commit!\n");
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Shadow RAM test: Commiting Shadow RAM for the second time.\n");
    if (!_BrunParvoxCommit(hw, mac)) {
        return _BrunParvoxShadowRamFailed("Shadow RAM test failed: Second Shadow RAM commit failed!\n");
    }
    if (_BrunParvoxBank(hw) != before) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Shadow RAM test warning: Shadow RAM bank haven't changed for second commit!\n");
    }
    return KOR_SUCCESS;
}

void _BrunParvoxInstallShadowRamTest(BRUN_ADAPTER_NODE* node) {
    // Tqk and Vqh commit through the admin command interface, not these register commits.
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac >= KOR_MAC_TYPE_PARVOX_TQD && mac <= KOR_MAC_TYPE_PARVOX_TQF_A) {
        node->Diagnostics.BrunFuncTestShadowRam = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunParvoxTestShadowRam);
    }
}
