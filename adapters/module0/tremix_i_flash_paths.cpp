// The gigabit module's own flash paths: the flash write enable in EECD, the chip erase through
// FLA, where verification starts, the image read through the memory-mapped window, the flash
// behind the I/O-port window, and the installer that gives the flash byte, word and dword
// slots and the erase and image-write slots by register access, window and MAC type.
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_parallel_flash.h"
#include "kor_serial_flash.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "tremix_i.h"

namespace {

// EECD's flash write enable field: 10 enabled, 01 disabled, 00 while a chip erase runs.
constexpr uint32_t kEecdFlashWriteMask = 0x30;
constexpr uint32_t kEecdFlashWriteEnable = 0x20;
constexpr uint32_t kEecdFlashWriteDisable = 0x10;
// FLA: bit 31 starts the chip erase, bit 30 shows it running.
constexpr uint32_t kRegFla = 0x1C;
constexpr uint32_t kFlaChipErase = 1u << 31;
constexpr uint32_t kFlaBusy = 1u << 30;
constexpr uint32_t kEraseBusyPolls = 100000;
constexpr uint32_t kEraseBusyPollMs = 1;
// MAC type 31 keeps its first 8 KB: verification starts past them.
// The image read reports progress every 4 KB.
constexpr uint32_t kProgressStep = 4096;
// The flash behind the I/O-port window starts at this window address.
constexpr uint32_t kIoFlashBase = 0x80000;
// The window mapped while the part is identified: up to and including the parallel parts'
// highest command address 0x5555 (a window of 0x5555 bytes would leave that byte outside, and
// the window functions refuse it).
constexpr uint32_t kFirstFlashWindow = 0x5556;

KorAdapter* _KorTremixPathAdapter(KOR_ADAPTER_HANDLE handle, KOR_TREMIX_ADAPTER_INTERFACE** context = nullptr) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* own = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &own)) {
        return nullptr;
    }
    if (context != nullptr) {
        *context = own;
    }
    return adapter;
}

KOR_STATUS _KorTremixSetFlashWriteField(KOR_ADAPTER_HANDLE handle, uint32_t field) {
    KorAdapter* adapter = _KorTremixPathAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t eecd = _KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0);
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_EECD, (eecd & ~kEecdFlashWriteMask) | field);
    return KOR_SUCCESS;
}

void _KorTremixReportProgress(KOR_PROGRESS_CALLBACK progress, uint32_t percent) {
    if (progress != nullptr) {
        progress((uint8_t)percent);
    }
}

// The I/O-port window's check of every flash access: a module context with an I/O base, the
// flash identified, and the window address of `offset` written into the address port.
KOR_STATUS _KorTremixIoSelect(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* dataPort) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    KorAdapter* adapter = _KorTremixPathAdapter(handle, &context);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)_KorTremixMapAndIdFlash(adapter);
    KorWritePort32(context->IoPortBase, offset + kIoFlashBase);
    *dataPort = (uint16_t)(context->IoPortBase + 4);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTremixEnableFlashWrites(KOR_ADAPTER_HANDLE handle) {
    return _KorTremixSetFlashWriteField(handle, kEecdFlashWriteEnable);
}

KOR_STATUS _KorTremixDisableFlashWrites(KOR_ADAPTER_HANDLE handle) {
    return _KorTremixSetFlashWriteField(handle, kEecdFlashWriteDisable);
}

KOR_STATUS _KorTremixEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorTremixPathAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t eecd = _KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0);
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_EECD, eecd & ~kEecdFlashWriteMask);
    (void)_KorTremixWrite(adapter, kRegFla, kFlaChipErase);
    bool idle = false;
    for (uint32_t i = 0; i < kEraseBusyPolls && !idle; ++i) {
        KorDelayMilliseconds(kEraseBusyPollMs);
        idle = (_KorTremixReadOr(adapter, kRegFla, kFlaBusy) & kFlaBusy) == 0;
    }
    if (!idle) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
    }
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_EECD, eecd);
    return idle ? KOR_SUCCESS : KOR_FLASH_WRITE_FAILED;
}

KOR_STATUS _KorGqaiReadFlashImageMemoryMappedIoEx(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                                  KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorGqaiReadFlashImageMemoryMappedIo\n");
    KorAdapter* adapter = _KorTremixPathAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr || *length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (*length > size) {
        *length = size;  // the caller asks again with the flash's size
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t count = *length;
    // Without a window the flash is mapped for this read alone.
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    void* own = nullptr;
    uint32_t mappedLength = count;
    const uint64_t physical = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext)->FlashPhysical;
    if (info.MappedAddress == nullptr) {
        status = KorMmapAddress(&own, physical, &mappedLength);
        if (status != KOR_SUCCESS) {
            return status;
        }
        info.MappedAddress = static_cast<uint8_t*>(own);
    }
    const uint32_t whole = count & ~3u;
    for (uint32_t offset = 0; offset < count && status == KOR_SUCCESS;) {
        if (offset != 0 && offset % kProgressStep == 0) {
            _KorTremixReportProgress(progress, (uint32_t)((uint64_t)offset * 100 / count));
        }
        if (offset < whole) {
            uint32_t value = 0;
            status = KorMemReadFlash32(handle, offset, &value);
            for (uint32_t i = 0; i < 4 && status == KOR_SUCCESS; ++i) {
                buffer[offset + i] = (uint8_t)(value >> (8 * i));
            }
            if (status == KOR_SUCCESS) {
                offset += 4;
                continue;
            }
        } else {
            status = KorMemReadFlash8(handle, offset, &buffer[offset]);
            if (status == KOR_SUCCESS) {
                ++offset;
                continue;
            }
        }
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Fail when reading Flash address 0x%x\n", offset);
    }
    if (own != nullptr) {
        KorUnmapAddress(own, physical, mappedLength);
        info.MappedAddress = nullptr;
    }
    if (status == KOR_SUCCESS) {
        _KorTremixReportProgress(progress, 100);
    }
    return status;
}

KOR_STATUS _KorGqaiReadFlashImageMemoryMappedIo(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length) {
    return _KorGqaiReadFlashImageMemoryMappedIoEx(handle, buffer, length, nullptr);
}

// ---- The mapped window -----------------------------------------------------------------------------
void _KorTremixMapFirstFlashWindow(KorAdapter* adapter) {
    const uint64_t physical = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext)->FlashPhysical;
    void* mapped = nullptr;
    uint32_t length = kFirstFlashWindow;
    (void)KorMmapAddress(&mapped, physical, &length);  // without a window the bus identifies the part
    adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
    adapter->FlashInfo.WindowSize = mapped != nullptr ? length : 0;
}

void _KorTremixUnmapFlashWindow(KorAdapter* adapter) {
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    if (info.MappedAddress != nullptr) {
        KorUnmapAddress(info.MappedAddress,
                        static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext)->FlashPhysical,
                        info.WindowSize);
    }
    info.MappedAddress = nullptr;
    info.WindowSize = 0;
}

KOR_STATUS _KorTremixMapFinalFlashWindow(KorAdapter* adapter, uint32_t size) {
    void* mapped = nullptr;
    uint32_t length = size;
    const KOR_STATUS status = KorMmapAddress(
        &mapped, static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext)->FlashPhysical, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
    adapter->FlashInfo.WindowSize = size;
    if (adapter->MacType == 66 && mapped != nullptr) {
        // The first read through a fresh window of this generation may answer stale data.
        uint8_t first = 0;
        const KOR_STATUS read = KorMemReadFlash8(adapter, 0, &first);
        KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Workaround for first FLASH read: value 0x%02X (0x%08x)\n", first, read);
    }
    return KOR_SUCCESS;
}

// ---- The I/O-port window ---------------------------------------------------------------------------
KOR_STATUS _KorTremixIoReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    uint16_t port = 0;
    const KOR_STATUS status = _KorTremixIoSelect(handle, offset, &port);
    if (status == KOR_SUCCESS && value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS) {
        *value = KorReadPort32(port);
    }
    return status;
}

KOR_STATUS _KorTremixIoReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    uint16_t port = 0;
    const KOR_STATUS status = _KorTremixIoSelect(handle, offset, &port);
    if (status == KOR_SUCCESS && value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS) {
        *value = KorReadPort16((uint16_t)(port + (offset & 1)));
    }
    return status;
}

KOR_STATUS _KorTremixIoReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    uint16_t port = 0;
    const KOR_STATUS status = _KorTremixIoSelect(handle, offset, &port);
    if (status == KOR_SUCCESS && value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS) {
        *value = KorReadPort8((uint16_t)(port + (offset & 3)));
    }
    return status;
}

KOR_STATUS _KorTremixIoWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    uint16_t port = 0;
    const KOR_STATUS status = _KorTremixIoSelect(handle, offset, &port);
    if (status == KOR_SUCCESS) {
        KorWritePort32(port, value);
    }
    return status;
}

KOR_STATUS _KorTremixIoWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    uint16_t port = 0;
    const KOR_STATUS status = _KorTremixIoSelect(handle, offset, &port);
    if (status == KOR_SUCCESS) {
        KorWritePort16((uint16_t)(port + (offset & 1)), value);
    }
    return status;
}

KOR_STATUS _KorTremixIoWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    uint16_t port = 0;
    const KOR_STATUS status = _KorTremixIoSelect(handle, offset, &port);
    if (status == KOR_SUCCESS) {
        KorWritePort8((uint16_t)(port + (offset & 3)), value);
    }
    return status;
}

// ---- The installer ---------------------------------------------------------------------------------
namespace {

void _KorTremixInstallBitBangFlash(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFlash8 = _KorSpiReadFlash8;
    ops.ReadFlash16 = _KorSpiReadFlash16;
    ops.ReadFlash32 = _KorSpiReadFlash32;
    ops.WriteFlash8 = _KorSpiWriteFlash8;
    ops.WriteFlash16 = _KorSpiWriteFlash16;
    ops.WriteFlash32 = _KorSpiWriteFlash32;
}

void _KorTremixInstallMappedFlash(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFlash8 = KorMemReadFlash8;
    ops.ReadFlash16 = KorMemReadFlash16;
    ops.ReadFlash32 = KorMemReadFlash32;
    ops.WriteFlash8 = KorMemWriteFlash8;
    ops.WriteFlash16 = KorMemWriteFlash16;
    ops.WriteFlash32 = KorMemWriteFlash32;
}

void _KorTremixInstallIoWindowFlash(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFlash8 = _KorTremixIoReadFlash8;
    ops.ReadFlash16 = _KorTremixIoReadFlash16;
    ops.ReadFlash32 = _KorTremixIoReadFlash32;
    ops.WriteFlash8 = _KorTremixIoWriteFlash8;
    ops.WriteFlash16 = _KorTremixIoWriteFlash16;
    ops.WriteFlash32 = _KorTremixIoWriteFlash32;
}

}  // namespace

void _KorTremixInstallParallelIdAccess(KorAdapter* adapter) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    if (adapter->FlashInfo.MappedAddress != nullptr && ops.ReadFlash8 == _KorSpiReadFlash8 &&
        (adapter->InitFlags & KOR_TREMIX_CSR_FIELD) == KOR_TREMIX_CSR_MMIO) {
        _KorTremixInstallMappedFlash(ops);
    }
}

void _KorTremixInstallFlashPaths(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops, uint32_t flags) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const uint32_t csr = flags & KOR_TREMIX_CSR_FIELD;
    ops.GetFlashVerifyStartOffset = _KorTremixGetFlashVerifyStartOffset;
    ops.SerialFlashWriteStatusRegister = _KorSerialFlashWriteStatusRegister;
    // The shadow-RAM parts' flash slots are their installers' (by access mode), also when the
    // filler runs again later.
    if (_KorTremixIsIn(mac, 70, 72)) {
        return;
    }
    ops.EnableFlashWrites = _KorTremixEnableFlashWrites;
    ops.DisableFlashWrites = _KorTremixDisableFlashWrites;

    // Byte, word and dword access, later steps overwriting: the bit-banged bus when the
    // registers are reached another way; else the I/O-port window when asked for, the mapped
    // window when there is one, else the bit-banged bus.
    const bool mapped = adapter->FlashInfo.MappedAddress != nullptr;
    if (_KorTremixIsHub(mac)) {
        // The chipset hubs reach the platform's flash through their controller alone.
    } else if (csr != KOR_TREMIX_CSR_MMIO) {
        _KorTremixInstallBitBangFlash(ops);
    } else if ((flags & KOR_TREMIX_FLAG_IO_FLASH_WINDOW) != 0) {
        _KorTremixInstallIoWindowFlash(ops);
    } else if (mapped) {
        _KorTremixInstallMappedFlash(ops);
    } else {
        _KorTremixInstallBitBangFlash(ops);
    }
    // Without the drivers' mapping into the program, the bus, and the window where it is mapped.
    if (!_KorTremixIsHub(mac) && KorIsDriverlessMode() && !KorIsUserSpaceMappingEnabled() &&
        adapter->MemoryBarExclusive == 0) {
        _KorTremixInstallBitBangFlash(ops);
        if (mapped) {
            _KorTremixInstallMappedFlash(ops);
        }
    }

    // Erase and image write by MAC type; the chipset hubs and MAC type 31 have their own.
    const bool parallel = mac == 1 || mac == 3 || mac == 6 || mac == 8;
    if (parallel) {
        ops.EraseFlashImage = _KorParallelFlashEraseImage;
        ops.EraseFlashRegion = _KorParallelFlashEraseRegion;
    } else if (mac > 62) {
        ops.EraseFlashImage = _KorTremixEraseFlashImage;
    } else if (mac == 7 || (_KorTremixIsIn(mac, 11, 40) && mac != 31)) {
        ops.EraseFlashImage = _KorSerialFlashEraseImage;
    }
    if (!parallel && !_KorTremixIsHub(mac)) {
        ops.EraseFlashRegion = _KorSerialFlashEraseRegion;
    }
    if (mac != 31) {
        ops.WriteFlashImage = _KorSerialFlashWriteImage;
    }
    if (mac == 67) {
        ops.ReadFlashImage = _KorGqaiReadFlashImageMemoryMappedIo;
    }
}
