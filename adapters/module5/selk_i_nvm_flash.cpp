// Flash reads of the 40-gigabit module through the firmware's NVM read command: bytes, words
// and dwords of the flash, and a module read in pieces that end on 4 KB boundaries.
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint32_t KOR_FLASH_READ = 0;
constexpr uint32_t KOR_SELK_MODULE_READ_BUSY_MS = 50;
constexpr uint32_t KOR_SELK_MODULE_READ_BUSY_LIMIT_MS = 8000;

KOR_STATUS _KorSelkAqReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* bytes, uint16_t length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (bytes == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const bool held = adapter->FlashInfo.ReadOwnershipHeld != 0 || adapter->FlashInfo.WriteOwnershipHeld != 0;
    if (!held) {
        const KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    const selk_status read = selk_aq_read_nvm(&context->Hw, 0, offset, length, bytes, true, nullptr);
    if (!held) {
        KorReleaseFlashOwnership(handle);
    }
    if (read == SELK_SUCCESS) {
        return KOR_SUCCESS;
    }
    return read == SELK_ERR_AQ_CRITICAL ? KOR_SELK_AQ_CRITICAL : KOR_FLASH_READ_FAILED;
}

}  // namespace

KOR_STATUS _KorSelkAqReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorSelkAqReadFlash(handle, offset, value, 1);
}

KOR_STATUS _KorSelkAqReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorSelkReadFlashValue(handle, offset, value, _KorSelkAqReadFlash);
}

KOR_STATUS _KorSelkAqReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorSelkReadFlashValue(handle, offset, value, _KorSelkAqReadFlash);
}

KOR_STATUS _KorSelkReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t offset, uint8_t* buffer,
                                   uint32_t length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkIsFlashModuleSupported(handle, id)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Module is not supported.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (id == SELK_NVM_MODULE_RO_UPDATE) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Read of RO Update Module from Flash not supported.\n");
        return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
    }
    KOR_STATUS status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t size = 0;
    status = _KorSelkGetFlashModuleSize(handle, id, &size);
    uint8_t pointer = 0;
    uint32_t base = 0;
    if (status == KOR_SUCCESS && offset < size && (uint64_t)offset + length > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Requested Offset+BufferSize overlaps module size.\n");
        status = KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS && offset < size) {
        if (id == SELK_NVM_MODULE_SHADOW_RAM) {
            status = _KorSelkGetFlashModuleOffset(handle, id, &base);  // the active bank, pointer 0
        } else {
            selk_nvm_facts facts;
            _KorSelkFillNvmFacts(adapter, &facts);
            status = selk_nvm_module_pointer_word(facts, id, &pointer);
        }
    }
    if (status == KOR_SUCCESS && offset < size) {
        for (uint32_t i = 0; i < length; ++i) {
            buffer[i] = 0xFF;
        }
        uint32_t done = 0;
        while (status == KOR_SUCCESS && done < length) {
            const uint32_t at = offset + done;
            uint32_t piece = SELK_NVM_SECTOR - at % SELK_NVM_SECTOR;
            if (piece > length - done) {
                piece = length - done;
            }
            const bool last = done + piece == length;
            uint32_t waited = 0;
            for (;;) {
                status = KorAcquireFlashOwnership(handle, KOR_FLASH_READ);
                if (status != KOR_SUCCESS) {
                    status = KOR_RESOURCE_UNAVAILABLE;
                    break;
                }
                const selk_status read =
                    selk_aq_read_nvm(&context->Hw, pointer, base + at, (uint16_t)piece, buffer + done, last, nullptr);
                KorReleaseFlashOwnership(handle);
                if (read == SELK_SUCCESS) {
                    break;
                }
                if (read != SELK_ERR_NOT_READY || waited >= KOR_SELK_MODULE_READ_BUSY_LIMIT_MS) {
                    if (read == SELK_ERR_NOT_READY) {
                        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device was busy for %d ms.\n", (int)waited);
                    }
                    status = KOR_FLASH_READ_FAILED;
                    break;
                }
                KorDelayMilliseconds(KOR_SELK_MODULE_READ_BUSY_MS);
                waited += KOR_SELK_MODULE_READ_BUSY_MS;
            }
            done += piece;
        }
    }
    _KorSelkReleaseToolsAq(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: _KorSelkReadFlashModule returned %x\n", status);
    }
    return status;
}

KOR_STATUS _KorSelkOemPostUpdate(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    const selk_status status = selk_aq_oem_post_update(&context->Hw, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    // Firmware without the flow answers "not implemented": nothing to run.
    return status == SELK_SUCCESS || status == SELK_ERR_NOT_IMPLEMENTED ? KOR_SUCCESS : KOR_SELK_FW_COMMAND_FAILED;
}
