// What the gigabit module's files share and nothing outside the module includes: the
// debug-print classes, the registers only the module reads, the statuses it answers that the
// base status header does not name, the MAC-type groups and small helpers.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "tremix_i.h"

// ---- Debug-print classes --------------------------------------------------------------------------
constexpr uint32_t KOR_TREMIX_TRACE_ENTRY = 0x10000;
constexpr uint32_t KOR_TREMIX_TRACE_INIT = 0x800;
constexpr uint32_t KOR_TREMIX_TRACE_ERROR = 0x80000;
constexpr uint32_t KOR_TREMIX_TRACE_FRAME = 0x200;
// The mask pushed around the shared code's PHY reset (its progress messages stay quiet).
constexpr uint32_t KOR_TREMIX_QUIET_MASK = 0x40;

// Runs `body` with the debug output of the module's progress classes suppressed.
template <typename F>
void _KorTremixQuietly(F body) {
    uint32_t index = 0;
    const bool pushed = KorPushDebugPrintMask(KOR_TREMIX_TRACE_INIT, 0, &index, false) == KOR_SUCCESS;
    body();
    if (pushed) {
        KorRestoreDebugPrintMask(KOR_TREMIX_TRACE_INIT, index);
    }
}

// ---- Initialisation flags read here besides the access layer's -------------------------------------
constexpr uint32_t KOR_TREMIX_CSR_FIELD = 0x6;
constexpr uint32_t KOR_TREMIX_CSR_MMIO = 0x0;
constexpr uint32_t KOR_TREMIX_CSR_PCI_WINDOW = 0x2;
constexpr uint32_t KOR_TREMIX_CSR_PORT_IO = 0x4;
constexpr uint32_t KOR_TREMIX_CSR_REFUSED = 0x6;
constexpr uint32_t KOR_TREMIX_FLAG_FLASH_BY_BYTE = 0x100;
constexpr uint32_t KOR_TREMIX_FLAG_IO_FLASH_WINDOW = 0x200;
constexpr uint32_t KOR_TREMIX_FLAG_BAR_EXCLUSIVE = 0x4000;
constexpr uint32_t KOR_TREMIX_FLAG_PHY_RESET_ALLOWED = 0x10000000;

// ---- Registers the module reads besides the shared code's --------------------------------------------
constexpr uint32_t KOR_TREMIX_REG_IMS = 0x000D0;
constexpr uint32_t KOR_TREMIX_REG_IMC = 0x000D8;
constexpr uint32_t KOR_TREMIX_REG_ICR = 0x000C0;
constexpr uint32_t KOR_TREMIX_REG_SERDES_CONTROL = 0x00024;
constexpr uint32_t KOR_TREMIX_REG_PBA = 0x01000;
constexpr uint32_t KOR_TREMIX_REG_EIMC = 0x01528;
constexpr uint32_t KOR_TREMIX_REG_HUB_PBS = 0x02008;
constexpr uint32_t KOR_TREMIX_REG_MANC = 0x05820;
constexpr uint32_t KOR_TREMIX_REG_WUFC = 0x05808;
constexpr uint32_t KOR_TREMIX_REG_WUS = 0x05810;
constexpr uint32_t KOR_TREMIX_REG_SWSM = 0x05B50;
constexpr uint32_t KOR_TREMIX_REG_INDIRECT_CONTROL = 0x05B60;
constexpr uint32_t KOR_TREMIX_REG_INDIRECT_ADDRESS = 0x05B64;
constexpr uint32_t KOR_TREMIX_REG_INDIRECT_DATA = 0x05B68;  // also the extended interrupt mask clear
constexpr uint32_t KOR_TREMIX_REG_INDIRECT_WRITE_DATA = 0x05B6C;
constexpr uint32_t KOR_TREMIX_REG_RETA = 0x05C00;
constexpr uint32_t KOR_TREMIX_REG_MBVFICR = 0x00C80;
constexpr uint32_t KOR_TREMIX_REG_IPSEC_STATUS = 0x0B408;
// The interrupt-cause set register and the MSI-X routing registers of the interrupt tests.
constexpr uint32_t KOR_TREMIX_REG_ICS = 0x000C8;
constexpr uint32_t KOR_TREMIX_REG_IVAR = 0x000E4;  // gql: five 4-bit cause-to-vector fields
constexpr uint32_t KOR_TREMIX_REG_GPIE = 0x01514;
constexpr uint32_t KOR_TREMIX_REG_EICS = 0x01520;
constexpr uint32_t KOR_TREMIX_REG_EIMS = 0x01524;
constexpr uint32_t KOR_TREMIX_REG_EIAC = 0x0152C;
constexpr uint32_t KOR_TREMIX_REG_EICR = 0x01580;
constexpr uint32_t KOR_TREMIX_REG_VECTOR_BITMAP = 0x01600;  // gqm: + 4 n, the causes of vector n
constexpr uint32_t KOR_TREMIX_REG_FIFO_FIRST = 0x10000;
constexpr uint32_t KOR_TREMIX_REG_FIFO_LAST = 0x17FFC;
// Configuration-space window: address and data dwords and the enable bit.
constexpr uint32_t KOR_TREMIX_WINDOW_ADDRESS_DWORD = 0x26;
constexpr uint32_t KOR_TREMIX_WINDOW_DATA_DWORD = 0x27;
constexpr uint32_t KOR_TREMIX_WINDOW_ENABLE = 0x80000000;
// Power-management control dwords in configuration space.
constexpr uint32_t KOR_TREMIX_PM_CONTROL = 0xCC;
constexpr uint32_t KOR_TREMIX_PM_CONTROL_GQAG = 0x44;

// ---- Statuses the module answers that the base header does not name --------------------------------------
constexpr KOR_STATUS KOR_TREMIX_DEVICE_NOT_IN_D0 = 0xC86A4011;
constexpr KOR_STATUS KOR_TREMIX_SFP_EEPROM_FAILED = 0xC86A100A;
constexpr KOR_STATUS KOR_TREMIX_HOST_INTERFACE_FAILED = 0xC86A201C;

// ---- Platform limits ------------------------------------------------------------------------------
constexpr uint32_t KOR_TREMIX_FRAME_LIMIT = 16367;
constexpr uint32_t KOR_TREMIX_FRAME_HEADROOM = 17;
constexpr uint32_t KOR_TREMIX_JUMBO_LIMIT = 9216;
constexpr uint32_t KOR_TREMIX_YQF_FRAME_LIMIT = 1500;
constexpr uint32_t KOR_TREMIX_DMA_LIMIT = 0x4000;

// ---- MAC-type groups -------------------------------------------------------------------------------
inline bool _KorTremixIsHub(KOR_MAC_TYPE mac) { return KorGemloIsChipsetHub(mac); }
inline bool _KorTremixIsIn(KOR_MAC_TYPE mac, KOR_MAC_TYPE first, KOR_MAC_TYPE last) {
    return mac >= first && mac <= last;
}
// The types of the configuration-space window: 54, 55, 57 to 62 and above 65.
inline bool _KorTremixHasPciWindow(KOR_MAC_TYPE mac) {
    return mac == 54 || mac == 55 || _KorTremixIsIn(mac, 57, 62) || mac > 65;
}
// The types with an MSI-X window: 31 and above 62.
inline bool _KorTremixHasMsix(KOR_MAC_TYPE mac) { return mac == 31 || mac > 62; }
// The virtual-function device ids.
bool _KorTremixIsVirtualFunctionId(uint16_t deviceId);

// ---- Helpers ------------------------------------------------------------------------------------
KOR_STATUS _KorTremixRead(KorAdapter* adapter, uint32_t offset, uint32_t* value);
uint32_t _KorTremixReadOr(KorAdapter* adapter, uint32_t offset, uint32_t fallback);
KOR_STATUS _KorTremixWrite(KorAdapter* adapter, uint32_t offset, uint32_t value);
// Base-driver register access: flag 0x2000, or flag 0x4000 with the memory BAR held exclusively.
bool _KorTremixBaseDriverRegisters(const KorAdapter* adapter, uint32_t flags);
// Gives back what the context owns (queue records, saved control word, mappings, window
// mutex) and the context itself; the adapter's context pointer is cleared. Safe to call once
// per context: a second call finds no context.
void _KorTremixFreeContext(KorAdapter* adapter);

// ---- Flash address and mapping ------------------------------------------------------------------
// The flash's physical address from the device record's memory BARs (and, on the newest
// generations, its id); 0xC86A200D when the adapter has none.
KOR_STATUS _KorTremixSetFlashAddress(KorAdapter* adapter, KOR_DEVICE* device);
// Maps and identifies the flash once; later calls return at once while it stays mapped. On the
// chipset-hub types the controller's registers are mapped for the shared code.
KOR_STATUS _KorTremixMapAndIdFlash(KorAdapter* adapter);
// Gives back the chipset-hub controller's mapping.
void _KorTremixUnmapFlash(KorAdapter* adapter);
