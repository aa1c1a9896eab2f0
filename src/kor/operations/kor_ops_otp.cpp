// The OTP queries of the access layer: detection, protection status, free size and the
// OTP description, each answered only when the adapter reports OTP memory.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_ops_slot_call.h"

namespace {

KOR_STATUS _KorOtpExit(KOR_STATUS status) {
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_OPS_TRACE_EEPROM, "%08x - %s\n", status, KorGetStatusCodeText(status));
    }
    return status;
}

}  // namespace

KOR_STATUS KorDetectOtp(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_OPS_TRACE_ENTRY, "Enter KorDetectOtp function\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    return _KorOtpExit(KOR_OPS_SLOT_OR_EMPTY(DetectOtp, handle));
}

namespace {
KOR_STATUS _KorRequireOtp(KOR_ADAPTER_HANDLE handle) {
    bool available = false;
    const KOR_STATUS status = KorIsOtpAvailable(handle, &available);
    return status == KOR_SUCCESS && available ? KOR_SUCCESS : KOR_FEATURE_NOT_ENABLED;
}
}  // namespace

KOR_STATUS KorGetOtpProtectionStatus(KOR_ADAPTER_HANDLE handle, uint32_t* protection) {
    KorDebugPrint(KOR_OPS_TRACE_ENTRY, "Enter KorGetOtpProtectionStatus function\n");
    if (!KorIsAdapterHandleValid(handle) || protection == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    const KOR_STATUS status = _KorRequireOtp(handle);
    return _KorOtpExit(status != KOR_SUCCESS ? status
                                             : KOR_OPS_SLOT_OR_EMPTY(GetOtpProtectionStatus, handle, protection));
}

KOR_STATUS KorGetAvailableOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_OPS_TRACE_ENTRY, "Enter KorGetAvailableOtpSize function\n");
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    const KOR_STATUS status = _KorRequireOtp(handle);
    return _KorOtpExit(status != KOR_SUCCESS ? status : KOR_OPS_SLOT_OR_EMPTY(GetAvailableOtpSize, handle, size));
}

KOR_STATUS KorGetOtpInfoStructure(KOR_ADAPTER_HANDLE handle, KOR_OTP_INFO* info) {
    KorDebugPrint(KOR_OPS_TRACE_ENTRY, "Enter KorGetOtpInfoStructure function\n");
    if (!KorIsAdapterHandleValid(handle) || info == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    bool available = false;
    const KOR_STATUS status = KorIsOtpAvailable(handle, &available);
    if (status == KOR_SUCCESS && available) {
        *info = _KorOpsRecord(handle)->OtpInfo;
    }
    return _KorOtpExit(status);
}
