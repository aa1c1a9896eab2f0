// The SPDM certificates of Tqk: the distribution point URL the device stores, and
// programming a certificate into one of its four slots. The certificate is the caller's
// data: it goes to the firmware and nothing of it stays in the module.
#include "parvox_i_internal.h"
#include "parvox_i_tqk_diag.h"
#include "shared/parvox_aci_spdm.h"

namespace {

constexpr uint32_t kTraceSpdm = KOR_PARVOX_TRACE_ACI;

}  // namespace

KOR_STATUS _KorTqkGetSpdmUrl(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* length) {
    if (buffer == nullptr || length == nullptr || *length == 0) {
        KorDebugPrint(kTraceSpdm, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTraceSpdm, "ERROR: Invalid hardware pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    uint16_t returned = 0;
    // The operation names no slot: the URL of slot 0 is read.
    if (parvox_get_distribution_point_url(&context->Hw, 0, buffer, *length, &returned) != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceSpdm, "ERROR: Could not get distribution point URL.\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    *length = returned;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkProgramSpdmCert(KOR_ADAPTER_HANDLE handle, const uint8_t* cert, uint32_t length, uint32_t slot) {
    if (slot > PARVOX_SPDM_MAX_SLOT || cert == nullptr || length == 0) {
        KorDebugPrint(kTraceSpdm, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (length > KOR_PARVOX_SPDM_CERT_MAX) {
        KorDebugPrint(kTraceSpdm, "ERROR: Cert file is to big.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTraceSpdm, "ERROR: Invalid hardware pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    if (_KorTqkAcquireFlashOwnership(handle, 1) != KOR_SUCCESS) {
        KorDebugPrint(kTraceSpdm, "ERROR: Failed to acquire flash ownership\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (parvox_program_spdm_cert_slot(&context->Hw, (uint8_t)slot, 0, 0, cert, (uint16_t)length) != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceSpdm, "ERROR: Could not program SPDM cert.\n");
        result = KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(kTraceSpdm, "Releasing FLASH ownership\n");
    (void)_KorTqkReleaseFlashOwnership(handle);
    return result;
}
