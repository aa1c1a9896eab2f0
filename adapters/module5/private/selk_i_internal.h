// What the 40-gigabit module's files share and nothing outside the module includes: the
// debug-print classes, the registers only the module reads, the statuses it answers that the
// base status header does not name, and small helpers.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "selk_i.h"
#include "shared/selk_registers.h"

// ---- Debug-print classes --------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_TRACE_ENTRY = 0x10000;
constexpr uint32_t KOR_SELK_TRACE_ERROR = 0x80000;
constexpr uint32_t KOR_SELK_TRACE_FW = 0x800000;
constexpr uint32_t KOR_SELK_TRACE_SHARED = 0x40;
constexpr uint32_t KOR_SELK_TRACE_RELEASE = 0x400;
constexpr uint32_t KOR_SELK_TRACE_START = 0x800800;
constexpr uint32_t KOR_SELK_TRACE_EMPR = 0x80800;
constexpr uint32_t KOR_SELK_TRACE_FLASH = 0x40000;

// ---- Registers the module reads besides the shared code's --------------------------------------------
constexpr uint32_t KOR_SELK_REG_FW_MODE = 0x83048;        // bits 23:16 the firmware mode
constexpr uint32_t KOR_SELK_REG_MAX_FRAME = 0x1E2140;     // bits 31:16 the MAC's maximum frame
constexpr uint32_t KOR_SELK_REG_FLASH_ID = 0xB6104;       // low 16 bits byte-swapped: JEDEC id
constexpr uint32_t KOR_SELK_REG_FLASH_WINDOW = 0xBE484;   // bit 3 exposed, 8:6 window size, 5:4 offset
constexpr uint32_t KOR_SELK_REG_INT_CONTROL = 0xBE480;    // bit 13 cleared at bring-up
constexpr uint32_t KOR_SELK_REG_GPIO_BASE = 0x88100;      // + 4 x pin, pins 0-29
constexpr uint32_t KOR_SELK_REG_RX_INT_LINK = 0x3A000;    // + 4 x receive queue
constexpr uint32_t KOR_SELK_REG_INT_ITR = 0x347FC;        // + 4 x vector
constexpr uint32_t KOR_SELK_REG_INT_LINK_NEXT = 0x34FFC;  // + 4 x vector
constexpr uint32_t KOR_SELK_REG_RX_HASH_ENABLE_0 = 0x245900;
constexpr uint32_t KOR_SELK_REG_RX_HASH_ENABLE_1 = 0x245980;
constexpr uint32_t KOR_SELK_REG_WAKE_CONTROL = 0xB8080;
constexpr uint32_t KOR_SELK_REG_WAKE_FILTER_CONTROL = 0x6B200;
constexpr uint32_t KOR_SELK_REG_WAKE_PROXY = 0x6C800;
constexpr uint32_t KOR_SELK_REG_WAKE_MODE = 0x6B400;
constexpr uint32_t KOR_SELK_REG_WAKE_STATUS = 0x6B600;
constexpr uint32_t KOR_SELK_REG_SYSTIME_LOW = 0x1E4100;
constexpr uint32_t KOR_SELK_REG_SYSTIME_HIGH = 0x1E4120;
constexpr uint32_t KOR_SELK_REG_TX_STAMP_STATUS = 0x1E4220;
constexpr uint32_t KOR_SELK_REG_TX_STAMP_LOW = 0x1E41C0;
constexpr uint32_t KOR_SELK_REG_TX_STAMP_HIGH = 0x1E41E0;
constexpr uint32_t KOR_SELK_REG_RX_STAMP_STATUS = 0x85140;
constexpr uint32_t KOR_SELK_REG_RX_STAMP_LOW = 0x850C0;   // + 32 x latch
constexpr uint32_t KOR_SELK_REG_RX_STAMP_HIGH = 0x85040;  // + 32 x latch
constexpr uint32_t KOR_SELK_REG_INCREMENT_LOW = 0x1E4040;
constexpr uint32_t KOR_SELK_REG_INCREMENT_HIGH = 0x1E4060;
constexpr uint32_t KOR_SELK_REG_TIME_ADJUST = 0x1E4280;
constexpr uint32_t KOR_SELK_REG_FCOE_FILTER = 0x269BA4;
constexpr uint32_t KOR_SELK_REG_FCOE_CONTROL = 0x245700;
constexpr uint32_t KOR_SELK_REG_VSI_FCOE = 0x205800;  // + 4 x VSI seid
// The configuration-space window: address and data dwords and the enable bit.
constexpr uint32_t KOR_SELK_WINDOW_ADDRESS_DWORD = 0x26;
constexpr uint32_t KOR_SELK_WINDOW_DATA_DWORD = 0x27;
constexpr uint32_t KOR_SELK_WINDOW_ENABLE = 0x80000000;

// ---- Statuses the module answers that the base header does not name --------------------------------------
constexpr KOR_STATUS KOR_SELK_AQ_CRITICAL = 0xC86A0A06;
constexpr KOR_STATUS KOR_SELK_FW_API_OLDER_MAJOR = 0x886A1028;
constexpr KOR_STATUS KOR_SELK_FW_API_NEWER_MINOR = 0x886A1029;
constexpr KOR_STATUS KOR_SELK_FW_API_OLDER_MINOR = 0x886A1030;
constexpr KOR_STATUS KOR_SELK_NO_TIMESTAMP = 0xC86A2030;
constexpr KOR_STATUS KOR_SELK_FLASH_NOT_MAPPED = 0xC86A2031;
constexpr KOR_STATUS KOR_SELK_BD_DRIVER_ERROR = 0xC86A2039;
constexpr KOR_STATUS KOR_SELK_BD_READING = 0x086A2046;
constexpr KOR_STATUS KOR_SELK_BD_WRITING = 0x086A2047;

// ---- Helpers ------------------------------------------------------------------------------------
// The register slots of the adapter (mapped BAR, window or switched off).
KOR_STATUS _KorSelkRead(KorAdapter* adapter, uint32_t offset, uint32_t* value);
uint32_t _KorSelkReadOr(KorAdapter* adapter, uint32_t offset, uint32_t fallback);
KOR_STATUS _KorSelkWrite(KorAdapter* adapter, uint32_t offset, uint32_t value);
// True when the register slots are the switched-off pair.
bool _KorSelkRegistersSwitchedOff(KorAdapter* adapter);
// True when the OS layer runs without the tool driver and the adapter has a base-driver connection.
bool _KorSelkBaseDriverRoute(KorAdapter* adapter);
// Frees what the context owns (queue arrays, switch copy, protocol-engine records) and the
// context itself; the adapter's context pointer is cleared.
void _KorSelkFreeContext(KorAdapter* adapter);
// The module's id (the GetModuleId slot).
uint32_t _KorSelkGetModuleId(KOR_ADAPTER_HANDLE handle);
// The base driver's busy answer retried every 5 ms, 4000 times.
constexpr uint32_t KOR_SELK_BD_BUSY_RETRIES = 4000;
constexpr uint32_t KOR_SELK_BD_BUSY_DELAY_MS = 5;
