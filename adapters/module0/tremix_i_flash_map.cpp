// Where a gigabit adapter's flash is and, on the chipset-hub generations, the mapping of the
// flash controller that stands in front of the platform's flash. The address is chosen at
// bring-up from the device record's memory BARs; the chipset-hub controller is mapped once and
// its region register gives the size of the LAN's share of the flash. The identification of a
// serial or parallel part on the other generations goes through the access layer's part table.
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_osdep.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "private/tremix_i_flash.h"

namespace {

constexpr uint32_t kPciBarMemory = 2;
// The flash's JEDEC bytes on the newest generations, and the flash set-up registers.
constexpr uint32_t kRegFlashJedec = 0x12068;
constexpr uint32_t kRegFlashSetupGqs = 0x5BBC;
constexpr uint32_t kRegFlashSetup = 0x5BFC;
// Bits 13 and 10..8 of the set-up register: any set means a flash is present.
constexpr uint32_t kFlashSetupPresentMask = 0x2700;
constexpr uint32_t kFlashWindowOffset = 0x20000;
constexpr uint32_t kJedecMakerSst = 0xBF;
// The chipset-hub flash controller: the registers mapped and its pseudo-id.
constexpr uint32_t kHubControllerWindow = 0xA0;
constexpr uint16_t kHubControllerFlashId = 0xA086;
constexpr uint16_t kNoFlashId = 0xFFFF;

KOR_TREMIX_ADAPTER_INTERFACE* _Context(KorAdapter* adapter) {
    return static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
}

void _KorTremixSetNoFlash(KorAdapter* adapter) {
    adapter->FlashInfo.FlashId = kNoFlashId;
    adapter->FlashInfo.WindowSize = 0;
    adapter->FlashInfo.PartSize = 0;
    adapter->FlashInfo.Part.JedecId = kNoFlashId;
    adapter->FlashWindowSize = 0;
}

// The flash behind a set-up register (MAC types 66 to 69, and 70 and above after their id).
KOR_STATUS _KorTremixFlashAfterSetup(KorAdapter* adapter, KOR_DEVICE* device, uint32_t setupRegister,
                                     uint64_t* address) {
    const uint32_t setup = _KorTremixReadOr(adapter, setupRegister, 0);
    const uint64_t bar0 = KorGetDeviceBarAddress(device, 0, kPciBarMemory);
    if ((setup & kFlashSetupPresentMask) == 0 || bar0 == 0) {
        *address = 0;
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    *address = bar0 + kFlashWindowOffset;
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTremixSetFlashAddress(KorAdapter* adapter, KOR_DEVICE* device) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _Context(adapter);
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint64_t address = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (mac >= 70) {
        const uint32_t jedec = _KorTremixReadOr(adapter, kRegFlashJedec, 0xFFFFFFFF);
        if ((jedec & 0xFF) == 0xFF || jedec >= 0xFFFFFF00u) {
            adapter->FlashInfo.FlashId = kNoFlashId;
            status = KOR_FLASH_DOES_NOT_EXIST;
        } else {
            const uint32_t maker = (jedec >> 8) & 0xFF;
            adapter->FlashInfo.FlashId = maker == kJedecMakerSst ? (uint16_t)(0xBF00 | (jedec >> 24))
                                                                 : (uint16_t)(maker << 8 | ((jedec >> 16) & 0xFF));
            status = _KorTremixFlashAfterSetup(adapter, device, kRegFlashSetup, &address);
        }
    } else if (mac == 66 || _KorTremixIsIn(mac, 67, 69)) {
        status = _KorTremixFlashAfterSetup(adapter, device, mac == 66 ? kRegFlashSetupGqs : kRegFlashSetup, &address);
    } else if (mac == 31 || _KorTremixIsIn(mac, 63, 65)) {
        if (KorGetDeviceBarAddress(device, 2, kPciBarMemory) != 0) {
            address = KorGetDeviceBarAddress(device, 1, kPciBarMemory);
        }
        status = address != 0 ? KOR_SUCCESS : KOR_FLASH_DOES_NOT_EXIST;
    } else {
        // The later platform hubs keep their controller inside the register BAR.
        address = KorGetDeviceBarAddress(device, _KorTremixIsIn(mac, 57, 62) ? 0 : 1, kPciBarMemory);
        status = address != 0 ? KOR_SUCCESS : KOR_FLASH_DOES_NOT_EXIST;
    }
    context->FlashPhysical = address;
    return status;
}

KOR_STATUS _KorTremixMapAndIdFlash(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _Context(adapter);
    const KOR_MAC_TYPE mac = adapter->MacType;
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering KorTremixMapAndIdFlash, MacType: %llx\n", (unsigned long long)mac);
    if (mac == 69 || (adapter->InitFlags & KOR_INIT_FLAG_FLASH) == 0) {
        _KorTremixSetNoFlash(adapter);
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (adapter->FlashInfo.MappedAddress != nullptr) {
        return KOR_SUCCESS;
    }
    gemlo_hw* hw = &context->Hw;
    if (!_KorTremixIsHub(mac) || hw->mac.emulation_platform != 0) {
        // The serial and parallel parts are identified through the access layer's flash code.
        return _KorTremixIdentifyFlash(adapter, adapter);
    }
    const uint64_t physical = context->FlashPhysical;
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Flash Address: %08X'%08X\n", (uint32_t)(physical >> 32), (uint32_t)physical);
    if (physical == 0) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Mapping GQY Flash Controller\n");
    void* mapped = nullptr;
    uint32_t length = kHubControllerWindow;
    const KOR_STATUS status = KorMmapAddress(&mapped, physical, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (mapped == nullptr || length < kHubControllerWindow) {
        // A window that does not reach every controller register is no mapping.
        if (mapped != nullptr) {
            KorUnmapAddress(mapped, physical, length);
        }
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    hw->flash_base = static_cast<uint8_t*>(mapped);
    adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "GQY Flash Controller Registers Mapped to: %p", mapped);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Reading flash size from GQY flash controller register 0\n");
    const uint32_t region = gemlo_read_flash_reg32(adapter, hw->flash_base, GEMLO_FLREGION);
    const uint32_t first = region & GEMLO_FLREGION_FIRST_MASK;
    const uint32_t last = (region >> GEMLO_FLREGION_LAST_SHIFT) & GEMLO_FLREGION_FIRST_MASK;
    // A region that ends before it begins holds nothing: no size, never a wrapped huge one.
    const uint32_t size = last >= first ? (last - first + 1) * GEMLO_FLASH_SECTOR_BYTES : 0;
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Flash Size = 0x%08x\n", size);
    adapter->FlashInfo.FlashId = kHubControllerFlashId;
    adapter->FlashInfo.PartSize = size;
    adapter->FlashInfo.WindowSize = size;
    adapter->FlashInfo.Part.JedecId = kNoFlashId;
    adapter->FlashWindowSize = size;
    return KOR_SUCCESS;
}

void _KorTremixUnmapFlash(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _Context(adapter);
    if (context == nullptr || adapter->FlashInfo.MappedAddress == nullptr) {
        return;
    }
    if (!_KorTremixIsHub(adapter->MacType)) {
        _KorTremixUnmapFlashWindow(adapter);  // the window over the flash itself
        return;
    }
    // The newer hubs' shared code points its base into the register set instead.
    if (context->Hw.flash_base == adapter->FlashInfo.MappedAddress) {
        context->Hw.flash_base = nullptr;
    }
    KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, kHubControllerWindow);
    adapter->FlashInfo.MappedAddress = nullptr;
}
