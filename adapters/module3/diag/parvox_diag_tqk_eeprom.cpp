// The Tqk EEPROM test asks the firmware to validate the shadow RAM's checksum.
#include "parvox_diag_tqk_eeprom.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_i.h"
#include "shared/parvox_aci_nvm.h"

namespace {

// The status of a flash ownership that could not be had.
constexpr KOR_STATUS kFlashOwnershipNotObtained = KOR_STATUS_NOT_SET;

// The checksum verdict; the tools interface is held by the caller.
KOR_STATUS _BrunTqkValidateChecksum(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    int checksum = 0;
    if (context->NvmHeld != 0) {
        checksum = parvox_nvm_validate_checksum(&context->Hw);
    } else {
        if (KorAcquireFlashOwnership(handle, 0) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return kFlashOwnershipNotObtained;
        }
        checksum = parvox_nvm_validate_checksum(&context->Hw);
        (void)KorReleaseFlashOwnership(handle);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Releasing FLASH ownership\n");
    }
    if (checksum != PARVOX_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Checksum validation failed. Error: %d.\n", checksum);
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunTqkTestEeprom(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid node.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (!KorIsAdapterHandleValid(node->AdapterHandle) || context == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorParvoxAcquireToolsAci(node->AdapterHandle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Cannot aquire Tools ACI.\n");
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    const KOR_STATUS status = _BrunTqkValidateChecksum(node->AdapterHandle, context);
    (void)_KorParvoxReleaseToolsAci(node->AdapterHandle);
    return status;
}

void _BrunParvoxInstallTqkEepromTest(BRUN_ADAPTER_NODE* node) {
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac == KOR_MAC_TYPE_PARVOX_TQK || mac == KOR_MAC_TYPE_PARVOX_VQH) {
        node->Diagnostics.BrunFuncTestEeprom = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTqkTestEeprom);
    }
}
