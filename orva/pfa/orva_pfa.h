// Word access to a 100-gigabit device's shadow RAM through its primary adapter, the NVM
// pointer check, the search, read and in-place rewrite of a TLV in the PFA module, and the
// one device capability the tool asks about. Word indexes are shadow-RAM words (16 bits).
// None of these touch the shadow-RAM checksum: a caller that changes words finishes with
// the commit of the shadow RAM.
#pragma once

#include <cstdint>

#include "devices/orva_device.h"

// Shadow-RAM word holding the start of the PFA module.
constexpr uint32_t ORVA_SR_PFA_POINTER_WORD = 0x40;
// PFA TLV types the tool reads and changes.
constexpr uint16_t ORVA_TLV_TX_BALANCING = 0x14B;
constexpr uint16_t ORVA_TLV_CAGE_POWER_OVERRIDE = 0x153;
// The transmit topology scheduler's compatibility mode.
constexpr uint32_t ORVA_CAPABILITY_TX_SCHED_COMPAT_MODE = 133;

// 0; 2 without a device, adapter handle or buffer (or with a zero count); 3 when the
// access layer fails. The buffer write goes word by word upward and stops at the first
// failure, leaving the words before it written.
ORVA_STATUS _OrvaReadShadowram16(ORVA_DEVICE* device, uint32_t word, uint16_t* value);
ORVA_STATUS _OrvaReadShadowramBuffer16(ORVA_DEVICE* device, uint32_t word, uint16_t* buffer, uint32_t count);
ORVA_STATUS _OrvaWriteShadowram16(ORVA_DEVICE* device, uint32_t word, uint16_t value);
ORVA_STATUS _OrvaWriteShadowramBuffer16(ORVA_DEVICE* device, uint32_t word, const uint16_t* values, uint32_t count);

// The PFA module's first word (shadow-RAM word 0x40, taken as it is read); 1 without a
// device or output, else the read's status.
ORVA_STATUS _OrvaGetPfaOffset(ORVA_DEVICE* device, uint16_t* pointer);
// The word index of the TLV's type word in the module starting at `start`: 0; 27 when the
// module holds no such TLV; 1 on missing arguments; a read status otherwise.
ORVA_STATUS _OrvaGetTlvOffset(ORVA_DEVICE* device, uint32_t start, uint16_t type, uint32_t* offset);
// With `values`, reads *length words (the caller's count, at most the TLV's own length, else
// 28) of the TLV's value words; then stores the TLV's length in *length. 0, 1, 27, 28 or a
// read status.
ORVA_STATUS _OrvaReadTlv(ORVA_DEVICE* device, uint32_t start, uint16_t type, uint16_t* values, uint16_t* length);
// Writes `count` words over the TLV's first value words; the TLV keeps its length. 0, 1, 27,
// 28 (the TLV holds fewer words) or an access status.
ORVA_STATUS _OrvaModifyTlv(ORVA_DEVICE* device, uint32_t start, uint16_t type, const uint16_t* values, uint16_t count);
// Bits 0-14 the pointer, bit 15 set: in 4 KB sectors (the word index is pointer x 2048).
// 0 (converted in place) or 31 (0 or 0x7FFF: no pointer).
ORVA_STATUS _OrvaValidateNvmPointer(uint32_t* pointer);
// Capability 133 from the firmware; any other number is false.
bool _OrvaIsCapabilitySet(ORVA_DEVICE* device, uint32_t capability);
