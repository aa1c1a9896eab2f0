// Fuse reads of Tqk and Vqh and the two end-of-manufacturing tests: the firmware's fuse
// answer, and the marker word the factory settings carry once manufacturing has ended.
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "shared/parvox_aci_services.h"
#include "shared/parvox_type.h"

namespace {

constexpr uint32_t kWordFactoryPointer = 0x61;
constexpr uint32_t kFactoryUnitBytes = 4096;
constexpr uint32_t kEomMarkerAt = 4;

// The context of a valid handle, or the status to return.
KOR_STATUS FuseContext(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE** context) {
    *context = _KorParvoxGetContext(handle);
    if (*context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqkReadFuseBits(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value, uint8_t* buffer,
                               uint16_t length) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = FuseContext(handle, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (value == nullptr || buffer == nullptr || length == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire Tools ACI\n");
        return hold.Status();
    }
    uint16_t answer = 0;
    if (parvox_aci_read_fuse_bits(&context->Hw, address, nullptr, nullptr, &answer, buffer, length) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read fuse bits\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    *value = answer;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkIsFuseEomDone(KOR_ADAPTER_HANDLE handle, bool* done) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = FuseContext(handle, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (done == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire Tools ACI\n");
        return hold.Status();
    }
    uint8_t scratch = 0;
    bool eom = false;
    if (parvox_aci_read_fuse_bits(&context->Hw, KOR_TQK_FUSE_EOM_ADDRESS, &eom, nullptr, nullptr, &scratch, 1) !=
        PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read fuse EOM status\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    *done = eom;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkIsEomDone(KOR_ADAPTER_HANDLE handle, bool* done) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (done == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = _KorTqkReadShadowRamBuffer16(handle, kWordFactoryPointer, 1, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Could not read Factory Settings word.\n");
        return status;
    }
    uint16_t marker = 0;
    status = KorReadFlash16(handle, (pointer & 0x7FFFu) * kFactoryUnitBytes + kEomMarkerAt, &marker);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Could not read Password word from the flash.\n");
        return status;
    }
    *done = marker == KOR_TQK_EOM_MARKER;
    return KOR_SUCCESS;
}
