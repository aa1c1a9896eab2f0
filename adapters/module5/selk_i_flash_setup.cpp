// The flash set-up of bring-up: where the flash sits behind the memory BAR, the description of
// the flash control register for the access layer's bit-banged SPI, the mapping and
// identification of the part, the size search over admin-queue reads, and flash ownership
// (the tools queue and the firmware's NVM resource).
#include <cstring>

#include "kor_flash_parts.h"
#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "selk_i.h"
#include "selk_i_flash.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint16_t kFirmwareOnlyFlashId = 0xFEFE;
constexpr uint32_t kFlashOffsetLarge = 0x800000;
constexpr uint32_t kFlashOffsetSmall = 0x400000;
constexpr uint32_t kSearchFirstProbe = 0x400000;
constexpr uint32_t kSearchSteps = 11;
constexpr uint32_t kSectorSize = 4096;
constexpr uint32_t kFlashControlSoftwareRequest = 0x10;
constexpr uint32_t kFlashControlGranted = 0x20;

uint32_t _KorSelkWindowSize(uint32_t control) { return 0x10000u << ((control >> 6) & 0x7); }

// Bit-bang begin: software access requested, chip select set, data out cleared, clock low.
// The access goes ahead after the polls without the grant as well.
KOR_STATUS _KorSelkBitBangBegin(void* opaque) {
    KorAdapter* adapter = static_cast<KorAdapter*>(opaque);
    const uint32_t control = _KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, 0);
    _KorSelkWrite(adapter, SELK_REG_FLASH_CTL, control | kFlashControlSoftwareRequest);
    for (uint32_t poll = 0; poll < 10; ++poll) {
        if ((_KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, 0) & kFlashControlGranted) != 0) {
            break;
        }
        KorDelayMicroseconds(10);
    }
    _KorSpiSetChipSelect(adapter, 1);
    _KorSpiSetDataOut(adapter, 0);
    _KorSpiLowerClock(adapter);
    return KOR_SUCCESS;
}

void _KorSelkBitBangEnd(void* opaque) {
    KorAdapter* adapter = static_cast<KorAdapter*>(opaque);
    const uint32_t control = _KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, 0);
    _KorSelkWrite(adapter, SELK_REG_FLASH_CTL, control & ~kFlashControlSoftwareRequest);
}

// Register access through the base driver: registers switched off, an exclusive BAR, or
// base-driver mode with a connection.
bool _KorSelkFlashThroughBaseDriver(const KorAdapter* adapter) {
    return (adapter->InitFlags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0 ||
           (((adapter->InitFlags & 0x4000) != 0 || KorIsDriverlessMode()) && adapter->OpenedDriverless != 0);
}

}  // namespace

KOR_STATUS _KorSelkStoreFlashAddress(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const uint32_t control = _KorSelkReadOr(adapter, KOR_SELK_REG_FLASH_WINDOW, 0);
    if ((control & 0x8) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash Physical Address: 00000000'00000000 - we are in Protected Flash "
                                            "mode and Flash is not exposed via BAR0/1.\n");
        context->FlashPhysical = 0;
        return KOR_SUCCESS;
    }
    const bool large = ((control >> 6) & 0x7) == 0x7 || ((control >> 4) & 0x3) == 0x2;
    context->FlashPhysical = context->RegisterPhysical + (large ? kFlashOffsetLarge : kFlashOffsetSmall);
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash Physical Address: %08X'%08X\n", (uint32_t)(context->FlashPhysical >> 32),
                  (uint32_t)context->FlashPhysical);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkInitFlashRegisterInterface(KorAdapter* adapter) {
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    info.SpiControlRegister = SELK_REG_FLASH_CTL;
    info.ClockMask = 0x1;
    info.ChipSelectMask = 0x2;
    info.SpiDataRegister = SELK_REG_FLASH_CTL;
    info.DataOutMask = 0x4;
    info.DataInMask = 0x8;
    info.DataInShift = 3;
    info.PreAccess = _KorSelkBitBangBegin;
    info.PostAccess = _KorSelkBitBangEnd;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkMapAndIdFlash(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (adapter->FlashInfo.MappedAddress != nullptr) {
        return KOR_SUCCESS;
    }
    const bool blank = _KorSelkGetFlashAccessMode(adapter) == KOR_SELK_FLASH_MODE_BLANK;
    const bool throughBaseDriver = _KorSelkFlashThroughBaseDriver(adapter);
    uint32_t size = 0;
    if (adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        // The size search over the driver's reads in base-driver mode, over the SPI
        // controller's in blank mode.
        if (KorIsDriverlessMode() && adapter->OpenedDriverless != 0) {
            _KorQrnBaseDriverDiscoverFlashSize(adapter, &size);
        } else if (blank) {
            _KorQrnDiscoverFlashSize(adapter, &size);
        }
        adapter->FlashInfo.FlashId = kFirmwareOnlyFlashId;
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash ID: 0x%04X Size: 0x%08X; read using SPI controller.\n",
                      kFirmwareOnlyFlashId, size);
    } else if (throughBaseDriver) {
        _KorSelkBaseDriverGetFlashSize(adapter, &size);
        adapter->FlashInfo.FlashId = kFirmwareOnlyFlashId;
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash ID: 0x%04X (0x%04X) Size: 0x%08X; read using FLASHID register.\n",
                      kFirmwareOnlyFlashId, kFirmwareOnlyFlashId, size);
    } else if (blank) {
        _KorDetectFlash(adapter);
        size = adapter->FlashInfo.PartSize;
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash ID: 0x%04X Size: 0x%08X; read using the serial interface.\n",
                      adapter->FlashInfo.FlashId, size);
    } else {
        const uint32_t raw = _KorSelkReadOr(adapter, KOR_SELK_REG_FLASH_ID, 0);
        uint16_t jedec = (uint16_t)(((raw & 0xFF) << 8) | ((raw >> 8) & 0xFF));
        const uint16_t read = jedec;
        const KOR_FLASH_PART* part = nullptr;
        if (_KorLookupFlashPart(&jedec, &part) && part != nullptr) {
            _KorApplyFlashPart(adapter, part, part->Size);
            size = part->Size;
        }
        adapter->FlashInfo.FlashId = kFirmwareOnlyFlashId;
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash ID: 0x%04X (0x%04X) Size: 0x%08X; read using FLASHID register.\n",
                      jedec, read, size);
    }
    // The window bounds the size unless the base driver's probe gave it (MAC type 0x50003
    // takes its size from a search in every mode, so the window bounds it there as well).
    if (!throughBaseDriver || adapter->MacType == KOR_MAC_TYPE_SELK_SQD) {
        const uint32_t window = _KorSelkWindowSize(_KorSelkReadOr(adapter, KOR_SELK_REG_FLASH_WINDOW, 0));
        if (size == 0 || window < size) {
            KorDebugPrint(KOR_SELK_TRACE_ENTRY,
                          "Physical Flash size is larger than NVM setting or we could not read the real Flash size "
                          "- setting flash size to 0x%08X (Flash BAR size).\n",
                          window);
            size = window;
        }
    }
    context->FlashSize = size;
    if (context->FlashPhysical == 0 || KorIsDriverlessMode()) {
        KorDebugPrint(KOR_SELK_TRACE_ENTRY,
                      KorIsDriverlessMode() ? "Flash was not mapped, due to ZT driverless mode. Flash will be accessed "
                                              "via OS driver.\n"
                                            : "Flash was not mapped, as it is not exposed on BAR0/1.\n");
        return KOR_SUCCESS;
    }
    uint32_t control = _KorSelkReadOr(adapter, KOR_SELK_REG_FLASH_WINDOW, 0);
    const uint32_t window = _KorSelkWindowSize(control);
    if (adapter->MacType == KOR_MAC_TYPE_SELK && size < window) {
        if (size == 0x200000 || size == 0x400000) {
            const uint32_t code = size == 0x200000 ? 5 : 6;
            control = (control & ~(0x7u << 6)) | (code << 6);
            _KorSelkWrite(adapter, KOR_SELK_REG_FLASH_WINDOW, control);
            KorDebugPrint(KOR_SELK_TRACE_ENTRY,
                          "Physical Flash size (0x%08X) is smaller than BAR Flash size (0x%08X). Align BAR flash size "
                          "to physical flash size to avoid MMIO flash access issues.\n",
                          size, window);
            _KorSelkStoreFlashAddress(adapter);
        } else {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Incorrect flash size.\n");
        }
    }
    void* mapped = nullptr;
    uint32_t length = size;
    if (KorMmapAddress(&mapped, context->FlashPhysical, &length) == KOR_SUCCESS && mapped != nullptr) {
        adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
        adapter->FlashInfo.WindowSize = length;
        context->FlashMappedSize = length;
        KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Flash was mapped.\n");
    } else {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash mapping failed.\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSearchFlashSize(void* state, KOR_SELK_FLASH_PROBE probe, uint32_t* size) {
    if (probe == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t at = kSearchFirstProbe;
    uint32_t step = kSearchFirstProbe;
    bool ok = false;
    for (uint32_t i = 0; i < kSearchSteps; ++i) {
        const KOR_STATUS status = probe(state, at);
        if (status != KOR_SUCCESS && status != KOR_FLASH_READ_FAILED) {
            return status;
        }
        ok = status == KOR_SUCCESS;
        if (i + 1 == kSearchSteps) {
            break;
        }
        step /= 2;
        at = ok ? at + step : at - step;
    }
    *size = ok ? at + kSectorSize : (at == kSectorSize ? 0 : at);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkAqDiscoverFlashSize(KorAdapter* adapter, uint32_t* size) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS owned = _KorSelkAcquireFlashOwnership(adapter, 0);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    // One byte at the probe; a critical admin-queue error ends the search.
    const KOR_SELK_FLASH_PROBE probe = [](void* state, uint32_t at) -> KOR_STATUS {
        uint8_t byte = 0;
        const selk_status read = selk_aq_read_nvm(static_cast<selk_hw*>(state), 0, at, 1, &byte, true, nullptr);
        return read == SELK_SUCCESS           ? KOR_SUCCESS
               : read == SELK_ERR_AQ_CRITICAL ? KOR_SELK_AQ_CRITICAL
                                              : KOR_FLASH_READ_FAILED;
    };
    const KOR_STATUS result = _KorSelkSearchFlashSize(&context->Hw, probe, size);
    _KorSelkReleaseFlashOwnership(adapter);
    if (result == KOR_SUCCESS) {
        context->FlashSizeDiscovered = 1;
    }
    return result;
}

KOR_STATUS _KorSelkGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *size = context->FlashSize;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id) {
    if (id == nullptr || _KorSelkGetContext(handle) == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *id = _KorGetAdapterFromHandle(handle)->FlashInfo.FlashId;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_FLASH_INFO* info) {
    if (info == nullptr || _KorSelkGetContext(handle) == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->FlashInfo.MappedAddress == nullptr && !KorIsDriverlessMode()) {
        return KOR_SELK_FLASH_NOT_MAPPED;
    }
    *info = adapter->FlashInfo;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorSelkGetFlashAccessMode(adapter) == KOR_SELK_FLASH_MODE_BLANK) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    // A refused NVM resource is a failure in every access mode: the tools queue's own status
    // (a success here) would let the caller work on a flash the firmware has not handed over.
    if (selk_acquire_nvm(&context->Hw, write != 0 ? SELK_RESOURCE_WRITE : SELK_RESOURCE_READ) != SELK_SUCCESS) {
        _KorSelkReleaseToolsAq(adapter);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorSelkGetFlashAccessMode(adapter) == KOR_SELK_FLASH_MODE_BLANK) {
        return KOR_SUCCESS;
    }
    selk_release_nvm(&context->Hw);
    return _KorSelkReleaseToolsAq(adapter);
}
