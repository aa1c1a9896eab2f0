// Admin-queue events, health-status configuration with the DPLL lock status carried by health
// events, firmware-log event registration, the alternate RAM words and the alternate MAC
// address kept there, the PCIe serial number, the offload mode and the CGU input names.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr uint16_t KOR_VEXA_HEALTH_DPLL_LOCK = 0x0601;
constexpr uint32_t KOR_VEXA_HEALTH_ELEMENT_SIZE = 12;
constexpr uint32_t KOR_VEXA_EVENT_BUFFER_SIZE = 4096;
// DPLL lock states reported by the last health event.
constexpr uint32_t KOR_VEXA_DPLL_NONE = 0;
constexpr uint32_t KOR_VEXA_DPLL_LOCKED = 1;
constexpr uint32_t KOR_VEXA_DPLL_UNLOCKED = 2;
// AltRAM words per PF; the PF's alternate MAC address is the first two.
constexpr uint32_t KOR_VEXA_ALTRAM_WORDS_PER_PF = 64;
constexpr uint32_t KOR_VEXA_ALTRAM_MAC_VALID = 0x80000000;
// Offload-mode bits that need the MAC configuration.
constexpr uint32_t KOR_VEXA_OFFLOAD_MAC_CONFIG_BITS = 0x0120200D;

KOR_STATUS _KorVexaReceiveAdminQEvent(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                      uint32_t bufferSize, uint32_t* pending);
KOR_STATUS _KorVexaSetHealthStatusConfig(KOR_ADAPTER_HANDLE handle, uint32_t eventMask, bool enable2, bool enable4,
                                         bool enable8);
KOR_STATUS _KorVexaClearHealthStatus(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaIsDpllLockStatusSupported(KOR_ADAPTER_HANDLE handle, bool* supported);
KOR_STATUS _KorVexaGetLastDpllLockStatus(KOR_ADAPTER_HANDLE handle, uint32_t* status);
KOR_STATUS _KorVexaStartFwLogAcquisition(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaStopFwLogAcquisition(KOR_ADAPTER_HANDLE handle);

KOR_STATUS _KorVexaReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t index, uint32_t* value);
KOR_STATUS _KorVexaWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t index, uint32_t value);
// The PF's alternate MAC address (6 bytes): 0x886A205C when the firmware marks it invalid.
KOR_STATUS _KorVexaReadAltRamMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);

KOR_STATUS _KorVexaReadSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial);
KOR_STATUS _KorVexaSetOffloadMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
// The adapter's packet context (the 36-byte record the access layer hands out as the adapter
// settings): the changed mark at byte 29 and the payload length at bytes 24-25.
constexpr uint32_t KOR_VEXA_PACKET_CONTEXT_SIZE = 36;
constexpr uint32_t KOR_VEXA_PACKET_CONTEXT_PAYLOAD_LENGTH = 24;
constexpr uint32_t KOR_VEXA_PACKET_CONTEXT_CHANGED = 29;
// Takes the caller's packet context over whole; when it differs from the previous one in
// anything but the per-packet fields (the two leading 16-bit fields, the payload length and
// the changed mark), the changed mark is set. 0, or 0xC86A2001 / 1 for a bad handle / record.
KOR_STATUS _KorVexaUpdatePacketContextInfo(KOR_ADAPTER_HANDLE handle, void* record);
KOR_STATUS _KorVexaGetCguInputName(KOR_ADAPTER_HANDLE handle, uint32_t input, uint32_t nameSize, char* name);

// Installs these operations' slots.
void _KorVexaInstallEventOperations(KorAdapter* adapter);
