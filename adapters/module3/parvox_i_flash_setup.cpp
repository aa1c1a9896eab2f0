// Flash set-up of the register-access 10-gigabit MACs: the fitted part is identified (through
// the firmware in the Tqe host-interface mode, over the SPI pins otherwise, the flash opcode
// register set from it), the size the device may address is taken from the flash size or
// layout register (tqa: its EEPROM), and the usable size is left where the flash operations
// find it. The set-up runs once per adapter, on the first
// flash size query.
#include <cstdint>

#include "kor_flash_parts.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "parvox_i_flash_setup.h"
#include "parvox_i_internal.h"
#include "parvox_i_mac_addresses.h"
#include "parvox_i_tqe.h"

namespace {

constexpr uint32_t kIdentifyWindow = 0x5555;  // bytes mapped while the part is identified
constexpr uint32_t kNoFlashId = 0xFFFF;

void _KorParvoxUnmapFlash(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    if (adapter->FlashInfo.MappedAddress != nullptr) {
        KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, context->FlashMappedSize);
        adapter->FlashInfo.MappedAddress = nullptr;
        adapter->FlashWindowAddress = 0;
        adapter->FlashWindowSize = 0;
        context->FlashMappedSize = 0;
    }
}

// Maps `size` bytes of the flash window; the usable size becomes what was mapped. Without the
// tool driver the window's address is the physical one and every access at it goes to the base
// driver as a register request at its offset in the BAR: the MACs up to Tqd read and program
// their flash so (one request a byte, where the SPI lines take some forty). The later MACs,
// whose firmware or SPI pins serve the flash there, leave it unmapped in that mode.
void _KorParvoxMapFlash(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t size) {
    if (context->FlashPhysical == 0 || (KorIsDriverlessMode() && adapter->MacType > KOR_MAC_TYPE_PARVOX_TQD)) {
        return;
    }
    void* mapped = nullptr;
    uint32_t length = size;
    if (KorMmapAddress(&mapped, context->FlashPhysical, &length) == KOR_SUCCESS && mapped != nullptr) {
        adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
        adapter->FlashInfo.WindowSize = length;
        // The OS layer's register requests near the window's end keep inside it.
        adapter->FlashWindowAddress = (uintptr_t)mapped;
        adapter->FlashWindowSize = length;
        context->FlashMappedSize = length;
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR | KOR_PARVOX_TRACE_FLASH, "ERROR: Flash mapping failed.\n");
    }
}

void _KorParvoxLogFlash(const KorAdapter* adapter) {
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash ID: 0x%04X Size: 0x%08X.\n", adapter->FlashInfo.FlashId,
                  adapter->FlashInfo.PartSize);
}

// The flash opcode register takes two opcode bytes of the identified part: its chip and block
// erase opcodes on tqa and tqb, its chip and sector erase opcodes later.
void _KorParvoxSetFlashOpcodes(KorAdapter* adapter) {
    const KOR_FLASH_PART& part = adapter->FlashInfo.Part;
    if (adapter->FlashInfo.PartApplied == 0) {
        return;
    }
    const uint8_t second = adapter->MacType <= KOR_MAC_TYPE_PARVOX_TQB ? part.BlockEraseOpcode : part.SectorEraseOpcode;
    const uint32_t value = (uint32_t)part.ChipEraseOpcode << 8 | second;
    if (_KorParvoxReadOr(adapter, KOR_PARVOX_REG_FLASH_OPCODES, value) != value) {
        (void)_KorParvoxWrite(adapter, KOR_PARVOX_REG_FLASH_OPCODES, value);
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Wrote %X to FLOP register\n", value);
    }
}

// The size the MACs up to Tqd may address: tqa's from its EEPROM (64 KB when the checksum is
// not valid), tqb's and Tqd's from the flash size register.
uint32_t _KorParvoxOlderFlashSize(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        uint16_t pointer = 0;
        uint16_t word = 0;
        if (KorValidateEepromChecksum(handle) != KOR_SUCCESS ||
            KorReadEeprom16(handle, (uint16_t)KOR_PARVOX_WORD_PCI_SECTION, &pointer) != KOR_SUCCESS ||
            KorReadEeprom16(handle, (uint16_t)(pointer + KOR_PARVOX_PCI_FLASH_SIZE_WORD), &word) != KOR_SUCCESS) {
            return KOR_PARVOX_FLASH_LAYOUT_UNIT;
        }
        return KOR_PARVOX_FLASH_LAYOUT_UNIT << ((word >> KOR_PARVOX_OLDER_SIZE_SHIFT) & 0x7);
    }
    const uint32_t value = _KorParvoxReadOr(adapter, KOR_PARVOX_REG_FLASH_PRESENCE_OLDER, 0);
    uint32_t size = KOR_PARVOX_FLASH_LAYOUT_UNIT << ((value >> KOR_PARVOX_OLDER_SIZE_SHIFT) & 0x7);
    if ((value & KOR_PARVOX_OLDER_SIZE_FULL) == 0 && size > KOR_PARVOX_REGISTER_WINDOW_OLDER) {
        size -= KOR_PARVOX_REGISTER_WINDOW_OLDER;  // the registers take the start of the BAR
    }
    return size;
}

}  // namespace

uint32_t _KorParvoxFlashLayoutSize(uint32_t layout) {
    uint32_t size = KOR_PARVOX_FLASH_LAYOUT_UNIT << ((layout >> KOR_PARVOX_FLASH_LAYOUT_SHIFT) & 0x7);
    if ((layout & KOR_PARVOX_FLASH_LAYOUT_FULL) == 0) {
        // Without the full-size bit the top of the flash is not the device's; a size code too
        // small to hold that reserve leaves nothing.
        size = size > KOR_PARVOX_FLASH_LAYOUT_RESERVE ? size - KOR_PARVOX_FLASH_LAYOUT_RESERVE : 0;
    }
    return size;
}

KOR_STATUS _KorParvoxInitializeFlash(KOR_ADAPTER_HANDLE handle) {
    if (handle == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    if ((adapter->InitFlags & KOR_INIT_FLAG_FLASH) == 0) {
        info.FlashId = kNoFlashId;
        info.WindowSize = 0;
        info.PartSize = 0;
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash could not be accessed: %s\n", "Flash does not exist");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    // The MACs up to Tqd reach their flash through the window and the SPI pins alone.
    const bool older = adapter->MacType <= KOR_MAC_TYPE_PARVOX_TQD;
    const uint32_t mode = older ? KOR_TQE_FLASH_MODE_NONE : _KorTqeGetFlashAccessMode(handle);
    if (info.MappedAddress != nullptr || (!older && mode != KOR_TQE_FLASH_MODE_NONE && info.WindowSize != 0)) {
        _KorParvoxLogFlash(adapter);
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash Address: %08X'%08X\n", (uint32_t)(context->FlashPhysical >> 32),
                  (uint32_t)context->FlashPhysical);
    // No window in the BAR (as when the base driver serves the registers) leaves a flash the
    // firmware owns reachable: only the other modes end here.
    if (context->FlashPhysical == 0 && mode != KOR_TQE_FLASH_MODE_HOST_INTERFACE) {
        _KorParvoxLogFlash(adapter);
        return KOR_SUCCESS;
    }
    _KorParvoxMapFlash(adapter, context, kIdentifyWindow);
    // The embedded TQF_a and a flash reached by the host interface tell their part through the
    // firmware; the others answer on the SPI pins.
    if (older || (mode != KOR_TQE_FLASH_MODE_HOST_INTERFACE && adapter->MacType != KOR_MAC_TYPE_PARVOX_TQF_A)) {
        // Without the SPI pins described the part cannot be asked.
        if (info.SpiControlRegister == 0 || _KorDetectFlash(adapter) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get flash information.\n");
        }
    } else {
        (void)_KorTqeIdentifyFlash(handle);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash ID: %04X Size: %08X\n", info.FlashId, info.PartSize);
    _KorParvoxSetFlashOpcodes(adapter);
    _KorParvoxUnmapFlash(adapter, context);

    const uint32_t deviceSize =
        older ? _KorParvoxOlderFlashSize(handle)
              : _KorParvoxFlashLayoutSize(_KorParvoxReadOr(adapter, KOR_PARVOX_REG_FLASH_PRESENCE, 0));
    uint32_t size = info.PartSize;
    if (size > deviceSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Physical flash size is larger than EEPROM setting - setting flash size to %d\n", deviceSize);
        size = deviceSize;
    }
    info.WindowSize = size;
    _KorParvoxMapFlash(adapter, context, size);
    if (older) {
        _KorParvoxLogFlash(adapter);
        return KOR_SUCCESS;
    }
    if (mode != KOR_TQE_FLASH_MODE_MEMORY) {
        // The firmware reaches the whole part; the window is not needed.
        _KorParvoxUnmapFlash(adapter, context);
        info.WindowSize = info.PartSize;
    }
    _KorParvoxLogFlash(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || size == nullptr) {
        return context == nullptr ? KOR_INVALID_ADAPTER_HANDLE : KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (context->FlashSetUp == 0) {
        const KOR_STATUS status = _KorParvoxInitializeFlash(handle);
        if (status != KOR_SUCCESS) {
            return status;
        }
        context->FlashSetUp = 1;
    }
    *size = adapter->FlashInfo.WindowSize;
    return *size != 0 ? KOR_SUCCESS : KOR_FLASH_DOES_NOT_EXIST;
}
