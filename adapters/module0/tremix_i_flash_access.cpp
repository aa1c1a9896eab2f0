// The flash paths of the shadow-RAM parts (MAC types 70 and 72): the chip erase through the
// FLSW sequencer with a bit-banged fallback, the region write that keeps the first 8 KB and the
// running firmware out of reach, flash ownership, module reads, and the installer that chooses
// these slots by access mode and device id.
#include "kor_flash_verify.h"
#include "kor_flsw_flash.h"
#include "kor_ops_logic.h"
#include "kor_serial_flash.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_type.h"

namespace {

constexpr uint32_t kFlswDeviceErase = 0x3000000;
constexpr uint32_t kRegFlashSequencer = 0x12044;
constexpr uint32_t kSequencerRetryBit = 1u << 19;
constexpr uint32_t kFwsmValid = 1u << 15;
constexpr uint32_t kProtectedBelow = 8192;
constexpr uint32_t kOwnershipAttempts = 10;
constexpr uint32_t kOwnershipRetryMs = 800;
// The unprogrammed parts: they take a raw whole image and no module operations.
constexpr uint16_t kGqabBlankDeviceId = 0x1531;
constexpr uint16_t kGqagBlankDeviceId = 0x15FD;

KorAdapter* _KorTremixAccessAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    return _KorTremixResolve(handle, &adapter, &context) ? adapter : nullptr;
}

bool _KorTremixSequencerIdle(KorAdapter* adapter) { return _KorHwSeqWaitForCycleDone(adapter, nullptr) == KOR_SUCCESS; }

KOR_STATUS _KorGqabEraseFlashFallback(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Erase operation failed using FLSW! Trying to erase using Bit-banging\n");
    return _KorSerialFlashEraseImage(handle);
}

}  // namespace

KOR_STATUS _KorGqabEraseFlashmage(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorTremixAccessAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorGqabEraseFlashmage\n");
    if ((_KorTremixReadOr(adapter, KOR_TREMIX_REG_FWSM, 0) & kFwsmValid) != 0) {
        if (!_KorTremixSequencerIdle(adapter)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash not ready!\n");
            return _KorGqabEraseFlashFallback(handle);
        }
        if (_KorHwSeqIssueCommand(adapter, kFlswDeviceErase, 0) != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Command not valid!\n");
            return _KorGqabEraseFlashFallback(handle);
        }
        if (_KorTremixSequencerIdle(adapter)) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Flash erased successfully.\n");
            return KOR_SUCCESS;
        }
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash erase timed out Retrying.\n");
    } else {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Firmware is corrupted!.\n");
    }
    (void)_KorTremixWrite(adapter, kRegFlashSequencer,
                          _KorTremixReadOr(adapter, kRegFlashSequencer, 0) & ~kSequencerRetryBit);
    if (_KorHwSeqIssueCommand(adapter, kFlswDeviceErase, 0) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Command not valid!\n");
        return _KorGqabEraseFlashFallback(handle);
    }
    if (_KorTremixSequencerIdle(adapter)) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash erase timed out.\n");
    return _KorGqabEraseFlashFallback(handle);
}

namespace {

// A region write of the shadow-RAM parts in direct access: never below 8 KB, never over the
// firmware module; the geometry of the type places the firmware.
KOR_STATUS _KorTremixWriteFlashRegionProtected(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                               uint32_t offset, KOR_PROGRESS_CALLBACK progress, bool gqag) {
    if (_KorTremixAccessAdapter(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool protectedRegion = offset < kProtectedBelow;
    if (!protectedRegion) {
        uint32_t start = 0;
        uint32_t size = 0;
        const KOR_STATUS placed = gqag ? _KorGqagGetFlashModuleOffset(handle, KOR_TREMIX_MODULE_FIRMWARE, &start)
                                       : _KorGqabGetFlashModuleOffset(handle, KOR_TREMIX_MODULE_FIRMWARE, &start);
        if (placed != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error reading FLASH module offset");
            protectedRegion = true;
        } else {
            const KOR_STATUS sized = gqag ? _KorGqagGetFlashModuleSize(handle, KOR_TREMIX_MODULE_FIRMWARE, &size)
                                          : _KorGqabGetFlashModuleSize(handle, KOR_TREMIX_MODULE_FIRMWARE, &size);
            if (sized != KOR_SUCCESS) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error reading FLASH module size");
                protectedRegion = true;
            }
        }
        if (!protectedRegion) {
            // Inclusive ends, computed wide so that no region wraps past 4 GB.
            const uint64_t end = (uint64_t)start + size - (size != 0 ? 1 : 0);
            const uint64_t last = (uint64_t)offset + length - (length != 0 ? 1 : 0);
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Protected module Start 0x%x, End 0x%x\n", start, (uint32_t)end);
            KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Tried to write from 0x%x to 0x%x\n", offset, (uint32_t)last);
            if (size != 0 && offset <= end && last >= start) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Tried to write to protected region!\n");
                protectedRegion = true;
            }
        }
    }
    if (protectedRegion) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Trying to write to protected region\n");
        return KOR_FLASH_PROTECTED;
    }
    return _KorFlswWriteFlashRegion(handle, data, length, offset, progress);
}

}  // namespace

KOR_STATUS _KorGqabWriteFlashRegionProtected(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                             uint32_t offset, KOR_PROGRESS_CALLBACK progress) {
    return _KorTremixWriteFlashRegionProtected(handle, data, length, offset, progress, false);
}

KOR_STATUS _KorGqagWriteFlashRegionProtected(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t length,
                                             uint32_t offset, KOR_PROGRESS_CALLBACK progress) {
    return _KorTremixWriteFlashRegionProtected(handle, data, length, offset, progress, true);
}

KOR_STATUS _KorTremixAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t acquire) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (acquire == 0) {
        return KOR_SUCCESS;
    }
    gemlo_hw* hw = &context->Hw;
    for (uint32_t attempt = 0; attempt < kOwnershipAttempts; ++attempt) {
        if (hw->nvm.ops.acquire == nullptr || hw->nvm.ops.acquire(hw) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kOwnershipRetryMs);
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Unable to acquire SW semaphore\n");
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorTremixReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.nvm.ops.release != nullptr) {
        context->Hw.nvm.ops.release(&context->Hw);
    }
    return KOR_SUCCESS;
}

namespace {

// A module read of either type: what lies past the module's end stays 0xFF.
KOR_STATUS _KorTremixReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                     uint8_t* buffer, uint32_t count, bool gqag) {
    KorAdapter* adapter = _KorTremixAccessAdapter(handle);
    const char* failure =
        gqag ? "Error: _KorGqagReadFlashModule returned %x\n" : "Error: _KorGqabReadFlashModule returned %x\n";
    uint32_t size = 0;
    const bool supported =
        adapter != nullptr && buffer != nullptr &&
        (gqag ? _KorGqagIsFlashModuleSupported(handle, module) : _KorGqabIsFlashModuleSupported(handle, module)) &&
        (gqag ? _KorGqagGetFlashModuleSize(handle, module, &size)
              : _KorGqabGetFlashModuleSize(handle, module, &size)) == KOR_SUCCESS &&
        offset < size;
    if (!supported) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_INVALID_PARAMETER);
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < count; ++i) {
        buffer[i] = 0xFF;
    }
    uint32_t length = count;
    if (size - offset < count) {
        length = size - offset;
        KorDebugPrint(KOR_TREMIX_TRACE_INIT,
                      "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d\n",
                      (int)length);
    }
    uint32_t start = 0;
    KOR_STATUS status = gqag ? _KorGqagGetFlashModuleOffset(handle, module, &start)
                             : _KorGqabGetFlashModuleOffset(handle, module, &start);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, status);
        return status;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Requested to read Module=%d of size=0x%X from offset=0x%X\n", (int)module,
                  length, start);
    const uint64_t first = (uint64_t)start + offset;
    if (first + length > adapter->FlashInfo.WindowSize) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Requested read region overlaps flash size!\n");
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_INVALID_PARAMETER);
        return KOR_INVALID_PARAMETER;
    }
    (void)KorAcquireFlashOwnership(handle, 0);
    uint32_t i = 0;
    for (; i + 4 <= length && status == KOR_SUCCESS; i += 4) {
        uint32_t value = 0;
        status = KorReadFlash32(handle, (uint32_t)first + i, &value);
        for (uint32_t b = 0; b < 4 && status == KOR_SUCCESS; ++b) {
            buffer[i + b] = (uint8_t)(value >> (8 * b));
        }
    }
    for (; i < length && status == KOR_SUCCESS; ++i) {
        status = KorReadFlash8(handle, (uint32_t)first + i, &buffer[i]);
    }
    (void)KorReleaseFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, failure, KOR_FLASH_READ_FAILED);
        return KOR_FLASH_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                   uint8_t* buffer, uint32_t count) {
    return _KorTremixReadFlashModule(handle, module, offset, buffer, count, false);
}

KOR_STATUS _KorGqagReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                   uint8_t* buffer, uint32_t count) {
    return _KorTremixReadFlashModule(handle, module, offset, buffer, count, true);
}

KOR_STATUS _KorTremixFlswReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size) {
    return _KorFlswReadFlashImage(handle, buffer, size, nullptr);
}

KOR_STATUS _KorTremixGetFlashModulePointerSlot(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                               uint32_t* wordIndex) {
    return _KorTremixGetFlashModulePointerOffset(handle, module, wordIndex);
}

// The secured module's pointer word of gqag.
KOR_STATUS _KorGqagReadOromPointerSlot(KOR_ADAPTER_HANDLE handle, uint32_t* wordIndex) {
    return _KorGqagReadOromPointer(handle, KOR_TREMIX_MODULE_SECURED, wordIndex);
}

KOR_STATUS _KorTremixVerifyNvmModule(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                     KOR_FLASH_MODULE_ID module, uint32_t* offset, KOR_PROGRESS_CALLBACK progress) {
    return _KorGenericVerifyNvmModule(handle, image, size, module, offset, progress);
}

void _KorTremixInstallShadowRamFlash(KorAdapter* adapter, bool gqag) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    // 1. Everything the flash registers reach.
    ops.ReadFlash8 = _KorFlswReadFlash8;
    ops.ReadFlash16 = _KorFlswReadFlash16;
    ops.ReadFlash32 = _KorFlswReadFlash32;
    ops.WriteFlash8 = _KorFlswWriteFlash8;
    ops.WriteFlash16 = _KorFlswWriteFlash16;
    ops.WriteFlash32 = _KorFlswWriteFlash32;
    ops.ReadFlashImage = _KorTremixFlswReadFlashImage;
    ops.EnableFlashWrites = _KorEnableFlashWritesNoOp;
    ops.DisableFlashWrites = _KorDisableFlashWritesNoOp;
    ops.EraseFlashImage = _KorGqabEraseFlashmage;
    ops.EraseFlashRegion = KorFlswEraseFlashRegion;
    ops.WriteFlashRegion = _KorFlswWriteFlashRegion;
    ops.ReadFlashModule = gqag ? _KorGqagReadFlashModule : _KorGqabReadFlashModule;
    ops.IsFlashModuleSupported = gqag ? _KorGqagIsFlashModuleSupported : _KorGqabIsFlashModuleSupported;
    ops.IsFlashModuleSigned = gqag ? nullptr : _KorGqabIsFlashModuleSigned;
    ops.GetFlashModulePointerOffset = _KorTremixGetFlashModulePointerSlot;
    ops.ReadOromPointer = gqag ? _KorGqagReadOromPointerSlot : nullptr;
    ops.GetFlashModuleOffset = gqag ? _KorGqagGetFlashModuleOffset : _KorGqabGetFlashModuleOffset;
    ops.GetFlashModuleSize = gqag ? _KorGqagGetFlashModuleSize : _KorGqabGetFlashModuleSize;
    ops.GetFlashModuleSizeFromBuffer =
        gqag ? _KorGqagGetFlashModuleSizeFromBuffer : _KorGqabGetFlashModuleSizeFromBuffer;
    ops.AcquireFlashOwnership = _KorTremixAcquireFlashOwnership;
    ops.ReleaseFlashOwnership = _KorTremixReleaseFlashOwnership;
    ops.VerifyNvmModule = _KorTremixVerifyNvmModule;
    ops.GetModuleFromComboImage = gqag ? _KorGqagGetModuleFromComboImage : _KorGqabGetModuleFromComboImage;
    ops.UpdateFlashModule = gqag ? _KorGqagUpdateFlashModule : _KorGqabUpdateFlashModule;
    ops.WriteSharedFlashImageEx = gqag ? _KorGqagWriteSharedFlashImageEx : _KorGqabWriteSharedFlashImageEx;
    ops.WriteFlashImage = _KorGqabWriteFlashImage;
    ops.VerifyFlash = gqag ? _KorGqagVerifyFlash : _KorGqabVerifyFlash;
    ops.VerifyNvm = gqag ? _KorGqagVerifyNvm : _KorGqabVerifyNvm;

    // 2. By access mode and device id.
    const uint32_t mode = _KorGqabGetFlashAccessMode(adapter);
    const uint16_t deviceId = adapter->VendorInformation.DeviceId;
    const bool blank = deviceId == kGqabBlankDeviceId || deviceId == kGqagBlankDeviceId;
    if (mode == KOR_TREMIX_FLASH_ACCESS_NONE) {
        ops.ReadFlash8 = nullptr;
        ops.ReadFlash16 = nullptr;
        ops.ReadFlash32 = nullptr;
        ops.WriteFlash8 = nullptr;
        ops.WriteFlash16 = nullptr;
        ops.WriteFlash32 = nullptr;
        ops.ReadFlashImage = nullptr;
        ops.EnableFlashWrites = nullptr;
        ops.DisableFlashWrites = nullptr;
        ops.EraseFlashImage = nullptr;
        ops.EraseFlashRegion = nullptr;
        ops.WriteFlashImage = nullptr;
        ops.WriteSharedFlashImageEx = nullptr;
        ops.WriteFlashRegion = nullptr;
        ops.IsFlashModuleSupported = nullptr;
        ops.GetFlashModuleSize = nullptr;
        ops.ReadFlashModule = nullptr;
        ops.UpdateFlashModule = nullptr;
        ops.VerifyFlash = nullptr;
        ops.VerifyNvm = nullptr;
        ops.VerifyNvmModule = nullptr;
        // Without a flash an OTP write also becomes the shadow RAM's content.
        ops.FinalizeOtpWrite = _KorGqabFinalizeOtpWrite;
    } else if (mode == KOR_TREMIX_FLASH_ACCESS_DIRECT && !blank) {
        ops.EraseFlashImage = nullptr;
        ops.WriteFlashImage = nullptr;
        ops.WriteFlashRegion = gqag ? _KorGqagWriteFlashRegionProtected : _KorGqabWriteFlashRegionProtected;
    }
    // 3. The unprogrammed parts.
    if (blank) {
        ops.IsFlashModuleSupported = nullptr;
        ops.GetFlashModuleSize = nullptr;
        ops.ReadFlashModule = nullptr;
        ops.UpdateFlashModule = nullptr;
        ops.VerifyFlash = nullptr;
        ops.VerifyNvm = nullptr;
        ops.VerifyNvmModule = nullptr;
        ops.WriteSharedFlashImageEx = _KorGqabWriteFlashImageRaw;
    }
}

}  // namespace

void _KorGqabInstallFlashOperations(KorAdapter* adapter) {
    if (adapter != nullptr && adapter->MacType == 70) {
        _KorTremixInstallShadowRamFlash(adapter, false);
    }
}

void _KorGqagInstallFlashOperations(KorAdapter* adapter) {
    if (adapter != nullptr && adapter->MacType == 72) {
        _KorTremixInstallShadowRamFlash(adapter, true);
    }
}

void _KorTremixInstallFlashQueries(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetFlashSize = _KorTremixGetFlashSize;
    ops.GetFlashId = _KorTremixGetFlashId;
    ops.GetFlashInfo = _KorTremixGetFlashInfo;
    ops.GetFlashBarAddress = _KorTremixGetFlashBarAddress;
    ops.GetEepromFlashSize = _KorTremixGetEepromFlashSize;
}
