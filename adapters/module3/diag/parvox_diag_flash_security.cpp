// The Tqk flash-security test reads the end-of-manufacturing fuse over the tools admin
// command interface and checks what the part's state asks for.
#include "parvox_diag_flash_security.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_diag.h"
#include "parvox_i.h"
#include "shared/parvox_aci_caps.h"

namespace {

// The installer puts the test in the diagnostics slot on Tqk and Vqh parts. When run, the test
// passes the engine's entry guard, takes the tools admin command interface, asks for the fuse
// verdict and gives the interface back. The fuse check takes no lock of its own, so it has to stay
// between the acquire and the release.
constexpr uint32_t kFuseEndOfManufacturing = 0x1001;
constexpr uint32_t kFlashModeNormal = 0;
constexpr uint32_t kFlashModeNoOperation = 3;

// The fuse byte's verdict; the tools interface is held by the caller.
KOR_STATUS _BrunTqkCheckFlashSecurity(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint8_t fuse = 0;
    uint32_t value = 0;
    // A failed read ends the check here, so the 0 that fuse starts with is not taken for a clear
    // fuse.
    if (KorReadFuseBits(handle, kFuseEndOfManufacturing, &fuse, &value, sizeof(fuse)) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Cannot read fuse value\n");
        return BRUN_STATUS_FLASH_SECURITY_FAILED;
    }
    if (fuse != 0) {
        // A null context fails the test before Hw is reached.
        KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
        return context != nullptr && parvox_aci_get_fw_ver(&context->Hw) == PARVOX_SUCCESS
                   ? KOR_SUCCESS
                   : BRUN_STATUS_FLASH_SECURITY_FAILED;
    }
    const uint32_t mode = KorGetFlashAccessMode(handle);
    if (mode == kFlashModeNormal) {
        return KOR_SUCCESS;
    }
    return mode == kFlashModeNoOperation ? BRUN_STATUS_TEST_NOT_SUPPORTED : BRUN_STATUS_FLASH_SECURITY_FAILED;
}

}  // namespace

KOR_STATUS _BrunTqkTestFlashSecurity(BRUN_ADAPTER_NODE* node) {
    if (!_BrunTqkEnterTest(node, __func__)) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorParvoxAcquireToolsAci(node->AdapterHandle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Cannot aquire Tools ACI.\n");
        return BRUN_STATUS_FLASH_SECURITY_FAILED;
    }
    // The verdict is held until the interface is released, so a failed check releases it too.
    const KOR_STATUS status = _BrunTqkCheckFlashSecurity(node);
    (void)_KorParvoxReleaseToolsAci(node->AdapterHandle);
    return status;
}

void _BrunParvoxInstallFlashSecurityTest(BRUN_ADAPTER_NODE* node) {
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    // On other MAC types the slot keeps whatever it held before.
    if (mac == KOR_MAC_TYPE_PARVOX_TQK || mac == KOR_MAC_TYPE_PARVOX_VQH) {
        node->Diagnostics.BrunFuncTestFlashSecurity = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTqkTestFlashSecurity);
    }
}
