// How a gigabit adapter reaches its flash pins and registers (the bit-banged SPI layout, the
// FLSW registers, the access mode of the shadow-RAM parts), the size the NVM configures for the
// flash, the part identification of the shadow-RAM parts, and the flash query slots, each of
// which identifies the flash once before it answers.
#include <cstring>

#include "kor_flash_parts.h"
#include "kor_names.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"

namespace {

// The flash access register: FLA, and on the shadow-RAM parts its place in the flash block.
constexpr uint32_t kRegFla = 0x1C;
constexpr uint32_t kRegFlaGqab = 0x1201C;
constexpr uint32_t kRegCtrl = 0x00;
constexpr uint32_t kFlaDirectAccess = 1u << 6;
constexpr uint32_t kFlaSizeShift = 17;
constexpr uint32_t kFlaRequest = 1u << 4;
constexpr uint32_t kFlaGrant = 1u << 5;
constexpr uint32_t kGrantPolls = 10000;
constexpr uint32_t kGrantPollUs = 100;
constexpr uint32_t kFwsmValid = 1u << 15;
// The FLSW registers of the shadow-RAM parts.
constexpr uint32_t kRegFlswControl = 0x12048;
constexpr uint32_t kRegFlswData = 0x1204C;
constexpr uint32_t kRegFlswCount = 0x12050;
// MAC type 7's pins: the clock and select in CTRL_EXT, the data lines in CTRL.
constexpr uint32_t kGqaSpiClock = 0x40;
constexpr uint32_t kGqaSpiSelect = 0x80;
constexpr uint32_t kGqaSpiDataOut = 0x80000;
constexpr uint32_t kGqaSpiDataIn = 0x40000;
constexpr uint8_t kGqaSpiDataInShift = 18;
constexpr uint32_t kGqaCtrlClear = 1u << 22;
constexpr uint32_t kGqaCtrlSet = 1u << 23;
constexpr uint32_t kGqaExtPins = (1u << 10) | (1u << 11);
constexpr uint32_t kGqaExtEnable = 1u << 4;
// The flash set-up register and the flash-size word fields.
constexpr uint32_t kRegFlashSetupGqs = 0x5BBC;
constexpr uint32_t kRegFlashSetup = 0x5BFC;
constexpr uint32_t kSetupFullSize = 1u << 13;
constexpr uint32_t kHalfSizeLimit = 0x40000;
constexpr uint32_t kReservedTop = 0x20000;
constexpr uint32_t kFlashUnit = 0x10000;
constexpr uint32_t kWordFlashSizeGqai = 0x28;
constexpr uint32_t kWordFlashSizeGqab = 0x11;
// The serial-flash generation whose boards may carry a parallel part instead.
constexpr KOR_MAC_TYPE kParallelFallbackMacType = 40;

KorAdapter* _KorTremixFlashAdapterOf(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    return _KorTremixResolve(handle, &adapter, &context) ? adapter : nullptr;
}

uint32_t _KorTremixSpiRegister(const KorAdapter* adapter) { return adapter->FlashInfo.SpiControlRegister; }

void _KorTremixSpiIdle(KorAdapter* adapter) {
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    uint32_t value = _KorTremixReadOr(adapter, info.SpiControlRegister, 0);
    value = (value | info.ChipSelectMask) & ~(info.ClockMask | info.DataOutMask);
    (void)_KorTremixWrite(adapter, info.SpiControlRegister, value);
    if (info.SpiDataRegister != info.SpiControlRegister) {
        const uint32_t data = _KorTremixReadOr(adapter, info.SpiDataRegister, 0) & ~info.DataOutMask;
        (void)_KorTremixWrite(adapter, info.SpiDataRegister, data);
    }
}

KOR_STATUS _KorTremixEnterSpiBitBang(void* raw) {
    auto* adapter = static_cast<KorAdapter*>(raw);
    if (adapter->MacType == 7) {
        _KorTremixSpiIdle(adapter);
        uint32_t ctrl = _KorTremixReadOr(adapter, kRegCtrl, 0);
        (void)_KorTremixWrite(adapter, kRegCtrl, (ctrl & ~kGqaCtrlClear) | kGqaCtrlSet);
        uint32_t ext = _KorTremixReadOr(adapter, KOR_TREMIX_REG_CTRL_EXT, 0) | kGqaExtPins;
        (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_CTRL_EXT, ext);
        (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_CTRL_EXT, ext | kGqaExtEnable);
        return KOR_SUCCESS;
    }
    const uint32_t reg = _KorTremixSpiRegister(adapter);
    (void)_KorTremixWrite(adapter, reg, _KorTremixReadOr(adapter, reg, 0) | kFlaRequest);
    for (uint32_t i = 0; i < kGrantPolls; ++i) {
        if ((_KorTremixReadOr(adapter, reg, 0) & kFlaGrant) != 0) {
            _KorTremixSpiIdle(adapter);
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(kGrantPollUs);
    }
    // No grant: the firmware keeps the pins. The request is withdrawn and nothing drives them.
    (void)_KorTremixWrite(adapter, reg, _KorTremixReadOr(adapter, reg, 0) & ~kFlaRequest);
    return KOR_TIMEOUT_ERROR;
}

void _KorTremixLeaveSpiBitBang(void* raw) {
    auto* adapter = static_cast<KorAdapter*>(raw);
    if (adapter->MacType == 7) {
        _KorTremixSpiIdle(adapter);
        (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_CTRL_EXT,
                              _KorTremixReadOr(adapter, KOR_TREMIX_REG_CTRL_EXT, 0) & ~kGqaExtEnable);
        (void)_KorTremixWrite(adapter, kRegCtrl, _KorTremixReadOr(adapter, kRegCtrl, 0) & ~kGqaCtrlSet);
        (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_CTRL_EXT,
                              _KorTremixReadOr(adapter, KOR_TREMIX_REG_CTRL_EXT, 0) & ~kGqaExtPins);
        return;
    }
    const uint32_t reg = _KorTremixSpiRegister(adapter);
    (void)_KorTremixWrite(adapter, reg, _KorTremixReadOr(adapter, reg, 0) & ~kFlaRequest);
}

}  // namespace

void _KorTremixSetSpiBitBangRegisters(KorAdapter* adapter) {
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    if (adapter->MacType == 7) {
        info.SpiControlRegister = KOR_TREMIX_REG_CTRL_EXT;
        info.ClockMask = kGqaSpiClock;
        info.ChipSelectMask = kGqaSpiSelect;
        info.SpiDataRegister = kRegCtrl;
        info.DataOutMask = kGqaSpiDataOut;
        info.DataInMask = kGqaSpiDataIn;
        info.DataInShift = kGqaSpiDataInShift;
    } else {
        const uint32_t reg = adapter->MacType == 70 || adapter->MacType == 72 ? kRegFlaGqab : kRegFla;
        info.SpiControlRegister = reg;
        info.ClockMask = 0x1;
        info.ChipSelectMask = 0x2;
        info.SpiDataRegister = reg;
        info.DataOutMask = 0x4;
        info.DataInMask = 0x8;
        info.DataInShift = 3;
    }
    info.PreAccess = _KorTremixEnterSpiBitBang;
    info.PostAccess = _KorTremixLeaveSpiBitBang;
}

void _KorTremixSetFlswRegisters(KorAdapter* adapter) {
    const bool flsw = adapter->MacType == 70 || adapter->MacType == 72;
    adapter->FlashInfo.FlswControlRegister = flsw ? kRegFlswControl : 0;
    adapter->FlashInfo.FlswDataRegister = flsw ? kRegFlswData : 0;
    adapter->FlashInfo.FlswBurstCountRegister = flsw ? kRegFlswCount : 0;
}

uint32_t _KorGqabGetFlashAccessMode(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorTremixFlashAdapterOf(handle);
    if (adapter == nullptr) {
        return KOR_TREMIX_FLASH_ACCESS_NONE;
    }
    if ((_KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) & KOR_TREMIX_EECD_FLASH_PRESENT) == 0) {
        return KOR_TREMIX_FLASH_ACCESS_NONE;
    }
    if ((_KorTremixReadOr(adapter, kRegFlaGqab, 0) & kFlaDirectAccess) != 0) {
        return KOR_TREMIX_FLASH_ACCESS_DIRECT;
    }
    return (_KorTremixReadOr(adapter, KOR_TREMIX_REG_FWSM, 0) & kFwsmValid) != 0 ? KOR_TREMIX_FLASH_ACCESS_FIRMWARE
                                                                                 : KOR_TREMIX_FLASH_ACCESS_CORRUPTED;
}

uint32_t _KorTremixGetEepromFlashSize(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorTremixFlashAdapterOf(handle);
    if (adapter == nullptr || !_KorTremixIsEepromValid(adapter)) {
        return kFlashUnit;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint16_t word = 0;
    uint32_t size = 0;
    if (mac == 67) {
        (void)_KorTremixReadEeprom16(handle, kWordFlashSizeGqai, &word);
        size = kFlashUnit << ((word >> 1) & 0x7);
    } else if (mac < 70) {
        (void)_KorTremixReadEeprom16(handle, KOR_TREMIX_WORD_SIZE_FLASH, &word);
        size = mac >= 20 ? kFlashUnit << ((word >> 8) & 0x7) : kFlashUnit << ((word >> 9) & 0x3);
    } else {
        (void)_KorTremixReadEeprom16(handle, kWordFlashSizeGqab, &word);
        const uint32_t n = word & 0x7;
        size = n < 3 ? 0 : kFlashUnit << n;
    }
    if (mac >= 66) {
        uint16_t fullWord = 0;
        bool full = false;
        if (mac == 66) {
            (void)_KorTremixReadEeprom16(handle, KOR_TREMIX_WORD_SIZE_FLASH, &fullWord);
            full = (fullWord & (1u << 5)) != 0;
        } else {
            (void)_KorTremixReadEeprom16(handle, kWordFlashSizeGqai, &fullWord);
            full = (fullWord & 1u) != 0;
        }
        if (!full && size >= kHalfSizeLimit) {
            size -= kReservedTop;
        }
    }
    return size;
}

namespace {

// The flash size the device is set up for, from its set-up register (MAC types 66 and above).
uint32_t _KorTremixConfiguredFlashSize(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle) {
    if (adapter->MacType < 66) {
        return _KorTremixGetEepromFlashSize(handle);
    }
    const uint32_t setup = _KorTremixReadOr(adapter, adapter->MacType == 66 ? kRegFlashSetupGqs : kRegFlashSetup, 0);
    uint32_t size = kFlashUnit << ((setup >> 8) & 0x7);
    if ((setup & kSetupFullSize) == 0 && size >= kHalfSizeLimit) {
        size -= kReservedTop;
    }
    return size;
}

}  // namespace

void _KorTremixSetFlashOpcodes(KorAdapter* adapter) {
    KorDebugPrint(KOR_TREMIX_TRACE_INIT,
                  "Entering _KorTremixSetFlashOpcodesInRegisterSet - programming FLOP register\n");
    const KOR_FLASH_PART& part = adapter->FlashInfo.Part;
    uint32_t value = 0;
    if (adapter->MacType > 62) {
        value = (uint32_t)part.ChipEraseOpcode | (uint32_t)part.SectorEraseOpcode << 8 |
                (uint32_t)part.BlockEraseOpcode << 16 | (uint32_t)part.ReadOpcode << 24;
        (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_FLOP, value);
    } else if (adapter->MacType == 30 || adapter->MacType == 31) {
        value = _KorTremixGqlFlopValue(part);
        (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_FLOP, value);
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Wrote 0x%08X to FLOP offset 0x%08X register\n", value, KOR_TREMIX_REG_FLOP);
}

namespace {

// The shadow-RAM parts in direct access: the protected generic part, sized by FLA when the
// table gives it no size.
KOR_STATUS _KorGqabIdentifyFlash(KorAdapter* adapter) {
    uint16_t id = adapter->FlashInfo.FlashId;
    const KOR_FLASH_PART* part = nullptr;
    (void)_KorLookupFlashPart(&id, &part);
    id = KOR_FLASH_ID_PROTECTED;
    const KOR_FLASH_PART* generic = nullptr;
    const bool found = _KorLookupFlashPart(&id, &generic);
    uint32_t size = generic != nullptr ? generic->Size : 0;
    if (found && size == 0) {
        adapter->FlashInfo.FlashId = KOR_FLASH_ID_PROTECTED;
        size = kFlashUnit << ((_KorTremixReadOr(adapter, kRegFlaGqab, 0) >> kFlaSizeShift) & 0x7);
    }
    return _KorApplyFlashPart(adapter, generic, size);
}

// The parallel-flash JEDEC sequence through the first window. An id the part table does not
// size gives size 0, which the caller treats as no flash.
KOR_STATUS _KorTremixIdentifyParallelFlash(KorAdapter* adapter) {
    uint32_t size = 0;
    uint16_t id = 0;
    _KorTremixInstallParallelIdAccess(adapter);
    const KOR_STATUS status = _KorGetFlashIdAndSize(adapter, &size, &id);
    if (status == KOR_SUCCESS) {
        adapter->FlashInfo.FlashId = id;
        adapter->FlashInfo.PartSize = size;
        adapter->FlashInfo.Part.Size = 0;
    }
    return status;
}

}  // namespace

// Identification of the parts the access layer's flash code reaches (everything but the
// chipset-hub controller, which the mapping code handles).
KOR_STATUS _KorTremixIdentifyFlash(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle) {
    return _KorTremixIdentifyFlashEx(adapter, handle, false);
}

KOR_STATUS _KorTremixIdentifyFlashEx(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle, bool trialAllowed) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool gql = mac == 30 || mac == 31;
    if (gql && !_KorTremixIsNvmInFlash(adapter)) {
        // The NVM is an EEPROM of its own: no flash to identify.
        adapter->FlashInfo.WindowSize = 0;
        adapter->FlashInfo.PartSize = 0;
        adapter->FlashInfo.FlashId = 0;
        adapter->FlashWindowSize = 0;
        return KOR_SUCCESS;
    }
    const bool shadowRamPart = mac == 70 || mac == 72;
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    // Without a flash (EECD bit 19 clear) gqab and the OTP-only gqac answer an empty flash
    // rather than a failure: their NVM is the shadow RAM or the OTP alone.
    if (_KorTremixIsIn(mac, 70, 72)) {
        const uint32_t mode = _KorGqabGetFlashAccessMode(handle);
        if (shadowRamPart && mode != KOR_TREMIX_FLASH_ACCESS_NONE && info.WindowSize != 0) {
            return KOR_SUCCESS;
        }
        if (mac != 72 && mode == KOR_TREMIX_FLASH_ACCESS_NONE) {
            info.FlashId = 0xFFFF;
            info.WindowSize = 0;
            info.PartSize = 0;
            info.Part.JedecId = 0xFFFF;
            adapter->FlashWindowSize = 0;
            return KOR_SUCCESS;
        }
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Flash Address: %08X'%08X\n", (uint32_t)(context->FlashPhysical >> 32),
                  (uint32_t)context->FlashPhysical);
    // The shadow-RAM parts are reached through their flash registers only; the others need the
    // window the mapping code makes.
    if (!shadowRamPart && context->FlashPhysical == 0) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    const bool window = !shadowRamPart && context->FlashPhysical != 0;
    if (window) {
        _KorTremixMapFirstFlashWindow(adapter);
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (mac >= 1 && mac <= 10 && mac != 7) {
        status = _KorTremixIdentifyParallelFlash(adapter);
    } else if (shadowRamPart && _KorGqabGetFlashAccessMode(handle) == KOR_TREMIX_FLASH_ACCESS_DIRECT) {
        status = _KorGqabIdentifyFlash(adapter);
    } else {
        status = _KorDetectFlash(adapter);
        if (status != KOR_SUCCESS && mac == kParallelFallbackMacType) {
            // No serial part answered: this generation's boards may carry a parallel one.
            status = _KorTremixIdentifyParallelFlash(adapter);
        }
    }
    if (status == KOR_SUCCESS && mac > 62) {
        _KorTremixSetFlashOpcodes(adapter);
    }
    if (gql) {
        status = _KorTremixIdentifyGqlFlash(adapter, handle, status, trialAllowed);
    }
    if (window) {
        _KorTremixUnmapFlashWindow(adapter);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t size = info.Part.Size != 0 ? info.Part.Size : info.PartSize;
    info.PartSize = size;
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Flash ID: %04X Size: %08X\n", info.FlashId, size);
    if (mac != 30 && mac != 31) {
        const uint32_t configured = _KorTremixConfiguredFlashSize(adapter, handle);
        if (configured < size) {
            KorDebugPrint(KOR_TREMIX_TRACE_INIT,
                          "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                          (int)configured);
            size = configured;
        }
    }
    if (size == 0) {
        // Nothing usable: later calls must see no flash at all, not an address without a part.
        info.PartSize = 0;
        info.FlashId = 0;
        info.WindowSize = 0;
        info.MappedAddress = nullptr;
        adapter->FlashWindowSize = 0;
        context->FlashPhysical = 0;
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "_KorTremixMapAndIdFlash: Cannot detect flash size (it is 0!)\n");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (window) {
        const KOR_STATUS mapped = _KorTremixMapFinalFlashWindow(adapter, size);
        if (mapped != KOR_SUCCESS) {
            return mapped;
        }
    }
    info.WindowSize = size;
    adapter->FlashWindowSize = size;
    if (mac == 70) {
        _KorGqabInstallFlashOperations(adapter);
    } else if (mac == 72) {
        _KorGqagInstallFlashOperations(adapter);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorAdapter* adapter = _KorTremixFlashAdapterOf(handle);
    if (adapter == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorTremixMapAndIdFlash(adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *size = adapter->FlashInfo.WindowSize;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id) {
    KorAdapter* adapter = _KorTremixFlashAdapterOf(handle);
    if (adapter == nullptr || id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_KorTremixMapAndIdFlash(adapter);
    *id = adapter->FlashInfo.FlashId;
    return _KorGetFlashPartInfo(*id, nullptr);
}

KOR_STATUS _KorTremixGetFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_FLASH_INFO* info) {
    KorAdapter* adapter = _KorTremixFlashAdapterOf(handle);
    if (adapter == nullptr || info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_KorTremixMapAndIdFlash(adapter);
    memcpy(info, &adapter->FlashInfo, sizeof(*info));
    return _KorGetFlashPartInfo(adapter->FlashInfo.FlashId, nullptr);
}

KOR_STATUS _KorTremixGetFlashBarAddress(KOR_ADAPTER_HANDLE handle, uint64_t* address) {
    KorAdapter* adapter = _KorTremixFlashAdapterOf(handle);
    if (adapter == nullptr || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_KorTremixMapAndIdFlash(adapter);
    const auto* context = static_cast<const KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    *address = reinterpret_cast<uint64_t>(adapter->FlashInfo.MappedAddress);
    if (adapter->FlashInfo.FlashId == 0 || context->FlashPhysical == 0 || adapter->FlashInfo.MappedAddress == nullptr) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    return KOR_SUCCESS;
}
