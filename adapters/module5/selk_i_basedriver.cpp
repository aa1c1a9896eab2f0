// The base driver's pass-through of admin commands for an adapter that the base driver serves
// (no tool driver): a command travels as the descriptor followed by its data, its write-back
// or completion event is read back the same way, and the driver's status byte tells when it
// is ready for the next. Also the driver's flash-size probe and its feature bytes.
#include <cstring>

#include "kor_os_host.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"

namespace {

// Driver status byte and its request (NVM read command kind 7, module 15).
constexpr uint32_t kStatusKind = 7;
constexpr uint32_t kStatusModule = 15;
constexpr uint32_t kFeaturesKind = 8;
constexpr uint32_t kFeaturesModule = 14;
constexpr uint32_t kFeatureBytes = 16;
constexpr uint32_t kDescriptorSize = sizeof(selk_aq_desc);

KOR_STATUS _KorSelkBusyRetriedRead(KorAdapter* adapter, uint32_t kind, uint32_t module, uint32_t offset, void* buffer,
                                   uint32_t length) {
    KOR_STATUS status = KOR_FLASH_BUSY;
    for (uint32_t attempt = 0; attempt < KOR_SELK_BD_NVM_BUSY_RETRIES; ++attempt) {
        status = _KorBaseDriverNvmReadCommand(adapter, kind, module, offset, buffer, length);
        if (status != KOR_FLASH_BUSY) {
            break;
        }
        KorDelayMilliseconds(KOR_SELK_BD_NVM_BUSY_DELAY_MS);
    }
    return status;
}

// One pass-through read with the 5 ms x 4000 busy rule.
KOR_STATUS _KorSelkReadDescriptorRetried(KorAdapter* adapter, uint16_t request, uint8_t* buffer, uint32_t length) {
    KOR_STATUS status = KOR_FLASH_BUSY;
    for (uint32_t attempt = 0; attempt < KOR_SELK_BD_BUSY_RETRIES; ++attempt) {
        status = _KorBaseDriverReadAqDescriptor(adapter, request, buffer, length);
        if (status != KOR_FLASH_BUSY) {
            break;
        }
        KorDelayMilliseconds(KOR_SELK_BD_BUSY_DELAY_MS);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorSelkBaseDriverGetDriverStatus(KorAdapter* adapter) {
    uint8_t status = 0;
    const KOR_STATUS read = _KorSelkBusyRetriedRead(adapter, kStatusKind, kStatusModule, 0, &status, 1);
    if (read != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Reading driver status failed with error 0x%X.\n", read);
        return KOR_IO_FAILURE;
    }
    switch (status) {
    case 0: return KOR_SUCCESS;
    case 1: return KOR_SELK_BD_READING;
    case 2: return KOR_SELK_BD_WRITING;
    case 3:
    case 4: return KOR_FLASH_BUSY;
    case 5:
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Read/write flash via Base Driver error reported by driver.\n");
        return KOR_SELK_BD_DRIVER_ERROR;
    default: KorDebugPrint(KOR_SELK_TRACE_ERROR, "Unexpected status returned from driver.\n"); return KOR_IOCTL_FAILED;
    }
}

KOR_STATUS _KorSelkBaseDriverWaitForDriverReadiness(KorAdapter* adapter, uint32_t timeoutMs, uint32_t intervalUs) {
    if (timeoutMs == 0 || intervalUs == 0 || intervalUs > timeoutMs * 1000ull) {
        return KOR_SUCCESS;
    }
    const uint64_t rounds = (uint64_t)timeoutMs * 1000 / intervalUs;
    for (uint64_t round = 0; round < rounds; ++round) {
        const KOR_STATUS status = _KorSelkBaseDriverGetDriverStatus(adapter);
        if (status != KOR_FLASH_BUSY) {
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Returned status from driver 0x%X.\n", status);
            }
            return status == KOR_SELK_BD_READING || status == KOR_SELK_BD_WRITING ? KOR_SUCCESS : status;
        }
        KorDelayMicroseconds(intervalUs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorSelkBaseDriverGetDescriptor(KorAdapter* adapter, uint16_t opcode, uint32_t kind, uint8_t* buffer,
                                           uint32_t* size) {
    if (buffer == nullptr || size == nullptr || *size < kDescriptorSize) {
        return KOR_INVALID_PARAMETER;
    }
    const uint16_t request = kind == KOR_SELK_BD_WRITE_BACK ? 0 : opcode;
    KOR_STATUS status = _KorSelkReadDescriptorRetried(adapter, request, buffer, kDescriptorSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - Can't read write-back AQ descriptor via Base Driver.\n");
        return status;
    }
    const selk_aq_desc* desc = reinterpret_cast<const selk_aq_desc*>(buffer);
    if (desc->opcode != opcode) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Error - received opcode with descriptor doesn't mach sent AQ command opcode.\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    const uint32_t data = desc->datalen;
    if (data == 0) {
        *size = kDescriptorSize;
        return desc->retval != 0 ? KOR_AQ_COMMAND_FAILED : KOR_SUCCESS;
    }
    if (data + kDescriptorSize > *size) {
        *size = data + kDescriptorSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY,
                  "Get AQ command 0x%04X writeback or event descriptor via Base Driver, data length: 0x%d.\n", opcode,
                  data);
    status = _KorSelkReadDescriptorRetried(adapter, request, buffer, data + kDescriptorSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - Can't read write-back AQ descriptor with data via Base Driver.\n");
        return status;
    }
    *size = data + kDescriptorSize;
    return desc->retval != 0 ? KOR_AQ_COMMAND_FAILED : KOR_SUCCESS;
}

KOR_STATUS _KorSelkBaseDriverExecuteAqCommand(KorAdapter* adapter, selk_aq_desc* desc, void* buffer, uint32_t* size,
                                              bool nvmWrite) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    const uint32_t data = size != nullptr ? *size : 0;
    if (data != 0 && buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    desc->datalen = (uint16_t)data;
    const uint32_t total = kDescriptorSize + data;
    uint8_t* combined = static_cast<uint8_t*>(KOR_ALLOCATE(total));
    if (combined == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - Can't allocate memory for AQ descriptor buffer for "
                                            "communication with Base Driver.\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(combined, desc, kDescriptorSize);
    if (data != 0) {
        memcpy(combined + kDescriptorSize, buffer, data);
    }
    KOR_STATUS send = _KorSelkBaseDriverWaitForDriverReadiness(adapter, 4000, 20000);
    if (send != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - previous operation was not completed.\n");
        KOR_FREE(combined);
        return send;
    }
    const uint16_t opcode = desc->opcode;
    for (uint32_t attempt = 0; attempt < KOR_SELK_BD_BUSY_RETRIES; ++attempt) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Send AQ command 0x%04X via Base Driver, data length: 0x%d.\n", opcode,
                      data);
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "        params  [0,1]    0x%08X  0x%08X\n", selk_desc_get32(desc, 16),
                      selk_desc_get32(desc, 20));
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "        address [l,h]    0x%08X  0x%08X\n", selk_desc_get32(desc, 28),
                      selk_desc_get32(desc, 24));
        send = _KorBaseDriverSendAqCommand(adapter, nvmWrite ? opcode : 0, combined, total);
        if (send != KOR_FLASH_BUSY) {
            break;
        }
        KorDelayMilliseconds(KOR_SELK_BD_BUSY_DELAY_MS);
    }
    uint32_t kind = KOR_SELK_BD_WRITE_BACK;
    if (send != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - Can't execute AQ command via Base Driver.\n");
    } else if (nvmWrite) {
        const KOR_STATUS ready = _KorSelkBaseDriverWaitForDriverReadiness(adapter, 180000, 100000);
        if (ready != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error - previous operation was not completed.\n");
            KOR_FREE(combined);
            return ready;
        }
        kind = KOR_SELK_BD_EVENT;
    }
    uint32_t returned = total;
    const KOR_STATUS read = _KorSelkBaseDriverGetDescriptor(adapter, opcode, kind, combined, &returned);
    memcpy(desc, combined, kDescriptorSize);
    if (size != nullptr) {
        *size = returned > kDescriptorSize ? returned - kDescriptorSize : 0;
    }
    if (read == KOR_SUCCESS && data != 0 && returned > kDescriptorSize) {
        const uint32_t back = returned - kDescriptorSize < data ? returned - kDescriptorSize : data;
        memcpy(buffer, combined + kDescriptorSize, back);
    }
    KOR_FREE(combined);
    return send != KOR_SUCCESS ? send : read;
}

KOR_STATUS _KorSelkBaseDriverGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->FlashSizeDiscovered != 0 && context->FlashSize != 0) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Flash size read from structure %u.\n", context->FlashSize);
        *size = context->FlashSize;
        return KOR_SUCCESS;
    }
    const uint32_t candidates[] = {0x800000, 0x400000, 0x200000};
    for (uint32_t candidate : candidates) {
        uint8_t byte = 0;
        KOR_STATUS status = KOR_FLASH_BUSY;
        for (uint32_t attempt = 0; attempt < KOR_SELK_BD_NVM_BUSY_RETRIES && status == KOR_FLASH_BUSY; ++attempt) {
            status = _KorBaseDriverReadNvm(adapter, 0, candidate - 1, &byte, 1);
            if (status == KOR_FLASH_BUSY) {
                KorDelayMilliseconds(KOR_SELK_BD_NVM_BUSY_DELAY_MS);
            }
        }
        if (status == KOR_SUCCESS) {
            context->FlashSize = candidate;
            context->FlashSizeDiscovered = 1;
            KorDebugPrint(KOR_SELK_TRACE_FLASH, "Read flash size is %d.\n", candidate);
            *size = candidate;
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error. Flash doesn't exist.\n");
    *size = 0;
    return KOR_FLASH_DOES_NOT_EXIST;
}

KOR_STATUS _KorSelkBaseDriverGetDriverFeatures(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr || !KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (*size < kFeatureBytes) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid buffer size.\n");
        return KOR_INVALID_PARAMETER;
    }
    *size = kFeatureBytes;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const KOR_STATUS status =
        _KorSelkBusyRetriedRead(adapter, kFeaturesKind, kFeaturesModule, 0, buffer, kFeatureBytes);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Reading driver status failed with error 0x%X.\n", status);
        return KOR_IO_FAILURE;
    }
    return KOR_SUCCESS;
}
