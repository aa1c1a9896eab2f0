// What the 10-gigabit module's files share and nothing outside the module includes: the
// debug-print classes, the registers only the module reads, and small helpers.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"

// ---- Debug-print classes --------------------------------------------------------------------------
constexpr uint32_t KOR_PARVOX_TRACE_ENTRY = 0x10000;
constexpr uint32_t KOR_PARVOX_TRACE_INIT = 0x800;  // bring-up and release
constexpr uint32_t KOR_PARVOX_TRACE_ERROR = 0x80000;
constexpr uint32_t KOR_PARVOX_TRACE_FLASH = 0x40000;
constexpr uint32_t KOR_PARVOX_TRACE_ACI = 0x800000;

// ---- Registers the module reads besides the shared code's --------------------------------------------
constexpr uint32_t KOR_PARVOX_REG_CTRL_EXT_DRIVER_LOADED = 0x10000000;  // bit 28 of CTRL_EXT
constexpr uint32_t KOR_PARVOX_REG_FLASH_PRESENCE_OLDER = 0x110F4;       // tqb, Tqd: & 0x2700
constexpr uint32_t KOR_PARVOX_FLASH_PRESENCE_OLDER_MASK = 0x2700;
constexpr uint32_t KOR_PARVOX_REG_FLASH_PRESENCE = 0x11048;  // Tqe and later
constexpr uint32_t KOR_PARVOX_FLASH_PRESENCE_MASK = 0x1C4;
constexpr uint32_t KOR_PARVOX_FLASH_EXPOSED = 0x8;  // bit 3 on Tqk/Vqh
constexpr uint32_t KOR_PARVOX_REG_TQD_PROBE = 0x5010;
// Admin-command generations.
// (0xB6100 flash status, 0xB6108 NVM status and 0x83048, whose bits 23:16 hold the firmware's
// recovery state, are the shared code's.)
constexpr uint32_t KOR_PARVOX_REG_RECOVERY_STATUS = 0xB6134;
constexpr uint32_t KOR_PARVOX_REG_FLASH_ACCESS_BIT = 0xB6138;
constexpr uint32_t KOR_PARVOX_REG_EMP_RESET_COUNT = 0x83100;  // grows by each completed EMP reset
// The tools command interface.
constexpr uint32_t KOR_PARVOX_TOOLS_BUFFER = 0x81000;      // + 4 x i, 1024 dwords
constexpr uint32_t KOR_PARVOX_TOOLS_DESCRIPTOR = 0x82000;  // + 4 x i, dword 0 doubles as owner word
constexpr uint32_t KOR_PARVOX_TOOLS_STAMP = 0x8200C;       // the owner's time stamp
constexpr uint32_t KOR_PARVOX_TOOLS_REPLY = 0x82020;       // + 4 x i, the second descriptor area
constexpr uint32_t KOR_PARVOX_TOOLS_CONTROL = 0x82040;
constexpr uint32_t KOR_PARVOX_TOOLS_PENDING = 0x2;
constexpr uint32_t KOR_PARVOX_TOOLS_IN_FIRST = 0x4;
constexpr uint32_t KOR_PARVOX_TOOLS_IN_SECOND = 0x8;
constexpr uint32_t KOR_PARVOX_TOOLS_ENABLE = 0x82044;  // bit 0
constexpr uint32_t KOR_PARVOX_TOOLS_BUFFER_MAX = 4096;
// The owner marker this module writes into the owner word (upper half neither 0 nor 0xFFFF).
constexpr uint32_t KOR_PARVOX_TOOLS_OWNER_MARKER = 0x4C55A5A5;
constexpr uint32_t KOR_PARVOX_TOOLS_FREE = 0xFFFFFFFF;
// The configuration-space window of the generations after tqb.
constexpr uint32_t KOR_PARVOX_WINDOW_ADDRESS_TQE = 0x26;
constexpr uint32_t KOR_PARVOX_WINDOW_DATA_TQE = 0x27;
constexpr uint32_t KOR_PARVOX_WINDOW_ADDRESS_TQK = 0x3E;
constexpr uint32_t KOR_PARVOX_WINDOW_DATA_TQK = 0x3F;
constexpr uint32_t KOR_PARVOX_WINDOW_ENABLE = 0x80000000;

// ---- Helpers ------------------------------------------------------------------------------------
// The register slots of the adapter.
// The part of a flash module update that the generations with a module directory share, once
// the module's size is known and not 0: a module larger than the flash or a range outside the
// module is refused (KOR_FLASH_IMAGE_BAD); a range at offset 0 is written as given, any other
// into the whole module read first (KOR_FLASH_READ_FAILED when that read fails).
using ParvoxModuleRead = KOR_STATUS (*)(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                        uint8_t* buffer, uint32_t length);
using ParvoxModuleWrite = KOR_STATUS (*)(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                         uint32_t length);
KOR_STATUS _KorParvoxWriteModuleRange(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t size,
                                      uint32_t offset, const uint8_t* data, uint32_t length, ParvoxModuleRead read,
                                      ParvoxModuleWrite write);

// Register access through the adapter's register slots (the public register operations, with
// their checks and trace lines); in line, since the tools command interface moves its data a
// register at a time. `_KorParvoxReadOr` gives `fallback` when the read fails.
inline KOR_STATUS _KorParvoxRead(KorAdapter* adapter, uint32_t offset, uint32_t* value) {
    return KorReadMacRegister32(adapter, offset, value);
}
inline uint32_t _KorParvoxReadOr(KorAdapter* adapter, uint32_t offset, uint32_t fallback) {
    uint32_t value = fallback;
    return KorReadMacRegister32(adapter, offset, &value) == KOR_SUCCESS ? value : fallback;
}
inline KOR_STATUS _KorParvoxWrite(KorAdapter* adapter, uint32_t offset, uint32_t value) {
    return KorWriteMacRegister32(adapter, offset, value);
}
// True for Tqk and Vqh, the admin-command generations.
inline bool _KorParvoxIsAciGeneration(KOR_MAC_TYPE macType) {
    return macType == KOR_MAC_TYPE_PARVOX_TQK || macType == KOR_MAC_TYPE_PARVOX_VQH;
}
// Sets or clears the driver-loaded bit (bit 28 of CTRL_EXT) by read-modify-write.
void _KorParvoxSetDriverLoaded(KorAdapter* adapter, bool loaded);
// True when the adapter's flags choose the base driver for registers and flash.
bool _KorParvoxBaseDriverRoute(KorAdapter* adapter, uint32_t flags);
// Frees what the context owns (queue arrays) and the context itself; the adapter's context
// pointer is cleared.
void _KorParvoxFreeContext(KorAdapter* adapter);

// ---- Operations of the module's files that only the slot installer names --------------------------
KOR_STATUS _KorParvoxCheckOverheating(KOR_ADAPTER_HANDLE handle, bool* overheated);
KOR_STATUS _KorParvoxReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* text, uint32_t* size);
KOR_STATUS _KorTqkReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);
KOR_STATUS _KorTqkSetAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint32_t index, const uint8_t* address);
KOR_STATUS _KorParvoxReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t deviceType,
                                        uint32_t* value);
KOR_STATUS _KorParvoxWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t deviceType,
                                         uint32_t value);
KOR_STATUS _KorTqkReceiveAdminQEvent(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* data,
                                     uint32_t* pending);
KOR_STATUS _KorTqkCheckOverheating(KOR_ADAPTER_HANDLE handle, bool* overheated);
KOR_STATUS _KorTqkReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                     uint32_t* value);
KOR_STATUS _KorTqkWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                      uint32_t value);
// Whether `address` lies inside the alternate RAM (`sized`: its size could be read); logs
// the refusal under `name`.
bool _KorTqkAltRamAddressOk(KOR_ADAPTER_HANDLE handle, uint32_t address, const char* name, bool* sized);
// Bring-up's firmware steps of Tqk and Vqh: NVM state, recovery mode, the API check, the
// NVM layout and the capabilities.
KOR_STATUS _KorTqkInitializeFirmware(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context);

// Takes the tools mailbox for one operation and gives it back when the scope ends (nothing
// to take when the tools command interface is not used).
class ToolsAciHold {
public:
    explicit ToolsAciHold(KOR_ADAPTER_HANDLE handle) : handle_(handle), status_(_KorParvoxAcquireToolsAci(handle)) {}
    ~ToolsAciHold() {
        if (status_ == KOR_SUCCESS) {
            (void)_KorParvoxReleaseToolsAci(handle_);
        }
    }
    ToolsAciHold(const ToolsAciHold&) = delete;
    ToolsAciHold& operator=(const ToolsAciHold&) = delete;
    KOR_STATUS Status() const { return status_; }

private:
    KOR_ADAPTER_HANDLE handle_;
    KOR_STATUS status_;
};
