// Loading a packet-processing package into the adapter, reading back the sections the
// firmware uses, testing a package by loading and reading it back, and the identity of the
// package the firmware reports active. Each takes the tools admin queue.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "shared/vexa_common.h"
#include "shared/vexa_ddp.h"
#include "vexa_i_internal.h"
#include "vexa_i_qrw_info.h"

namespace {

constexpr uint32_t kTracePackage = 0x10000;

// The buffer table of the family segment of a verified package, or null.
uint8_t* _KorVexaFamilyBuffers(vexa_hw* hw, uint8_t* package, uint32_t* count) {
    const uint8_t* seg = vexa_find_pkg_segment(hw, vexa_get_pkg_segment_type(hw->mac_type), package);
    const uint8_t* table = seg != nullptr ? vexa_get_seg_buf_table(seg) : nullptr;
    if (table == nullptr) {
        return nullptr;
    }
    *count = vexa_le32(table);
    return package + (table - package) + 4;
}

}  // namespace

KOR_STATUS _KorVexaQrwStatusOfState(int state) {
    switch (state) {
    case VEXA_PKG_OK: return KOR_SUCCESS;
    case VEXA_PKG_ALREADY_LOADED:
    case VEXA_PKG_SAME_VERSION_LOADED:
    case VEXA_PKG_OTHER_13_LOADED: return KOR_QRW_PACKAGE_PREVIOUSLY_LOADED;
    case VEXA_PKG_NO_SEC_MANIFEST:
    case VEXA_PKG_BAD_SIGNATURE:
    case VEXA_PKG_SVN_PROHIBITS:
    case VEXA_PKG_MANIFEST_HASH:
    case VEXA_PKG_BUF_HASH: return KOR_QRW_PACKAGE_SECURITY_ERROR;
    case VEXA_PKG_ERR: return KOR_INVALID_PARAMETER;
    default: return KOR_QRW_PACKAGE_NOT_LOADED;
    }
}

KOR_STATUS _KorVexaWriteQrwPackage(KOR_ADAPTER_HANDLE handle, const uint8_t* package, uint32_t length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int state = vexa_copy_and_init_pkg(&context->Hw, package, length);
    _KorVexaReleaseToolsAq(handle);
    status = _KorVexaQrwStatusOfState(state);
    if (state != VEXA_PKG_OK) {
        KorDebugPrint(kTracePackage, "%s, qrw state err: %d\n", __func__, state);
    } else {
        KorDebugPrint(kTracePackage, "%s: %s\n", __func__, KorGetStatusCodeDescription(status));
    }
    return status;
}

KOR_STATUS _KorVexaReadQrwPackageSelected(KOR_ADAPTER_HANDLE handle, uint8_t* package, uint32_t length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (package == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    vexa_hw* hw = &context->Hw;
    const int verified = vexa_verify_pkg(package, length);
    uint32_t count = 0;
    uint8_t* buffers = verified == VEXA_SUCCESS ? _KorVexaFamilyBuffers(hw, package, &count) : nullptr;
    if (verified != VEXA_SUCCESS) {
        KorDebugPrint(kTracePackage, "%s: failed to verify pkg (qrw state err: %d)\n", __func__, verified);
        status = KOR_QRW_PACKAGE_BAD;
    } else if (buffers == nullptr || (count != 0 && vexa_pkg_is_metadata_buf(buffers))) {
        status = KOR_QRW_PACKAGE_BAD;
    } else {
        const int lock = vexa_acquire_global_cfg_lock(hw, VEXA_RES_READ);
        if (lock != VEXA_SUCCESS && lock != VEXA_ERR_AQ_NO_WORK) {
            status = KOR_QRW_GLOBAL_LOCK_FAILED;
        } else {
            // Each buffer names its own sections; the firmware fills their data in place.
            vexa_pkg_buf* bld = vexa_pkg_buf_new(hw);
            if (bld == nullptr) {
                status = KOR_RESOURCE_ALLOCATION_FAILED;
            }
            for (uint32_t i = 0; bld != nullptr && i < count; ++i) {
                uint8_t* buffer = buffers + (uint64_t)VEXA_PKG_BUF_SIZE * i;
                if (vexa_pkg_is_metadata_buf(buffer)) {
                    break;
                }
                memcpy(bld->buf, buffer, VEXA_PKG_BUF_SIZE);
                const int sent = vexa_aq_upload_section(hw, bld, VEXA_PKG_BUF_SIZE, nullptr);
                const KOR_STATUS step = sent == VEXA_SUCCESS ? KOR_SUCCESS : KOR_QRW_PACKAGE_READ_FAILED;
                KorDebugPrint(kTracePackage, "%s: Buffer %d, Section Type: %x %s\n", __func__, (int)i,
                              (unsigned)vexa_le32(buffer + VEXA_PKG_BUF_HDR), KorGetStatusCodeDescription(step));
                if (step != KOR_SUCCESS) {
                    status = step;
                    break;
                }
                memcpy(buffer, bld->buf, VEXA_PKG_BUF_SIZE);
            }
            vexa_pkg_buf_release(hw, bld);
            if (lock == VEXA_SUCCESS) {
                vexa_release_global_cfg_lock(hw);
            }
        }
    }
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(kTracePackage, "%s: %s\n", __func__, KorGetStatusCodeDescription(status));
    return status;
}

KOR_STATUS _KorVexaTestQrwPackage(KOR_ADAPTER_HANDLE handle, const uint8_t* package, uint32_t length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (package == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(length));
    if (copy == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(copy, package, length);
    KOR_STATUS status = _KorVexaWriteQrwPackage(handle, package, length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTracePackage, "%s: failed to write pkg - err: %x\n", __func__, (unsigned)status);
    } else {
        status = _KorVexaReadQrwPackageSelected(handle, copy, length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kTracePackage, "%s: failed to read pkg - err: %x\n", __func__, (unsigned)status);
        } else {
            for (uint32_t i = 0; i < length; ++i) {
                if (copy[i] != package[i]) {
                    KorDebugPrint(kTracePackage, "%s: failed on %d byte\n", __func__, (int)i);
                    status = KOR_QRW_PACKAGE_READ_FAILED;
                    break;
                }
            }
        }
    }
    KorDebugPrint(kTracePackage, "%s: %s\n", __func__, KorGetStatusCodeDescription(status));
    KOR_FREE(copy);
    return status;
}

KOR_STATUS _KorVexaGetQrwPackageInfo(KOR_ADAPTER_HANDLE handle, void* infoOut) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_VEXA_QRW_PACKAGE_INFO* info = static_cast<KOR_VEXA_QRW_PACKAGE_INFO*>(infoOut);
    if (info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (vexa_get_pkg_info(&context->Hw) != VEXA_SUCCESS || context->Hw.ddp == nullptr) {
        status = KOR_QRW_PACKAGE_INFO_FAILED;
    } else {
        const vexa_ddp_state* st = context->Hw.ddp;
        memset(info, 0, sizeof(*info));
        memcpy(info->Version, st->active_pkg_ver, sizeof(info->Version));
        memcpy(info->Name, st->active_pkg_name, VEXA_PKG_NAME_SIZE);
        info->TrackId = st->active_track_id;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}
