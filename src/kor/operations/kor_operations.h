// The adapter operation slots: 480 function pointers that the module of the device's family
// fills at initialisation, and the public operations that reach them.
//
// Positions, names and signatures come from one list, kor_operations.def. From it this
// header builds the slot table KOR_ADAPTER_OPERATIONS (one typed member per position, its
// offset checked against the position at compile time), the slot name table, and the
// declarations of the plain public operations (KorName: validate the handle, check the
// required arguments, call the slot or answer that it is empty). Operations with logic of
// their own are declared by the headers of their topic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter_records.h"
#include "kor_status.h"
#include "kor_types.h"

// An adapter handle: the address of the adapter record, valid while it stands in the
// handle table. Callers treat it as opaque.
typedef void* KOR_ADAPTER_HANDLE;

// Flash module id (bit numbers of the 64-bit module masks).
typedef uint32_t KOR_FLASH_MODULE_ID;
// Update flags passed through to the modules' write, prepare and activate operations.
typedef uint32_t KOR_UPDATE_FLAGS;
// Reset level a module asks for after an update.
typedef uint32_t KOR_RESET_LEVEL;
// Progress of a flash or PHY-NVM transfer, in percent.
typedef void (*KOR_PROGRESS_CALLBACK)(uint8_t percent);
// Slot type of the reserved positions.
typedef KOR_STATUS (*KOR_RESERVED_OPERATION)(KOR_ADAPTER_HANDLE h, void* argument);

// Link settings handed out by the modules' GetLinkSettings; the first word holds its size.
struct KOR_LINK_SETTINGS {
    uint32_t Size;  // 36
    uint32_t Word1;
    uint32_t Word2;  // 0xFFFFFFFF initially
    uint32_t Word3;
    uint32_t Word4;  // 0xFFFFFFFF initially
    uint16_t Half5;  // 0xFFFF initially
    uint16_t Half6;
    uint32_t Word7;
    uint32_t Word8;
    uint32_t Word9;
};
static_assert(sizeof(KOR_LINK_SETTINGS) == 36, "link settings are 36 bytes");

// Link state filled by the modules' GetLinkState (reached as a uint32_t* to its first word).
struct KOR_LINK_STATE {
    uint32_t Size;  // 36
    uint8_t LinkUp;
    uint32_t Speed;        // one speed flag
    uint32_t FlowControl;  // 0 none, 1 receive, 2 transmit, 3 both
    uint8_t MediaPresent;
    uint32_t MediaType;
    uint32_t Loopback;
    uint32_t Reserved[2];
};
static_assert(sizeof(KOR_LINK_STATE) == 36, "link state is 36 bytes");

// PHY flash and PHY EEPROM information kept for the PHY NVM operations.
struct KOR_PHY_FLASH_INFO {
    uint32_t Size;
    uint32_t Type;
    uint8_t Valid;
    uint8_t OwnershipHeld;
    uint8_t Reserved[6];
};
static_assert(sizeof(KOR_PHY_FLASH_INFO) == 16, "PHY flash information is 16 bytes");
struct KOR_PHY_EEPROM_INFO {
    uint32_t Size;
    uint32_t Type;
    uint8_t Valid;
    uint8_t Reserved[3];
};
static_assert(sizeof(KOR_PHY_EEPROM_INFO) == 12, "PHY EEPROM information is 12 bytes");

// Flash module ids accepted by the module size and pointer operations: 0 to 37, 39 and the
// three extended ids.
constexpr bool KorIsKnownFlashModuleId(KOR_FLASH_MODULE_ID id) {
    return id <= 37 || id == 39 || id == 0xFF07 || id == 0xFF0D || id == 0xFF0E;
}

constexpr uint32_t KOR_ADAPTER_OPERATION_COUNT = 480;

// Slot types: KOR_SLOT_<Name>.
#define KOR_OP(pos, name, ret, params, args, invalid, check, argAnswer, empty) typedef ret(*KOR_SLOT_##name) params;
#define KOR_OP_OWN(pos, name, ret, params) typedef ret(*KOR_SLOT_##name) params;
#define KOR_OP_RESERVED(pos) typedef KOR_RESERVED_OPERATION KOR_SLOT_Reserved##pos;
#include "kor_operations.def"
#undef KOR_OP
#undef KOR_OP_OWN
#undef KOR_OP_RESERVED

// The slot table, one member per position in position order.
struct KOR_ADAPTER_OPERATIONS {
#define KOR_OP(pos, name, ret, params, args, invalid, check, argAnswer, empty) KOR_SLOT_##name name;
#define KOR_OP_OWN(pos, name, ret, params) KOR_SLOT_##name name;
#define KOR_OP_RESERVED(pos) KOR_SLOT_Reserved##pos Reserved##pos;
#include "kor_operations.def"
#undef KOR_OP
#undef KOR_OP_OWN
#undef KOR_OP_RESERVED
};
static_assert(sizeof(KOR_ADAPTER_OPERATIONS) == KOR_ADAPTER_OPERATION_COUNT * sizeof(void*),
              "the slot table has exactly 480 positions");

// Every member sits at its position.
#define KOR_OP(pos, name, ret, params, args, invalid, check, argAnswer, empty) \
    static_assert(offsetof(KOR_ADAPTER_OPERATIONS, name) == (pos) * sizeof(void*), "slot " #name " out of place");
#define KOR_OP_OWN(pos, name, ret, params) \
    static_assert(offsetof(KOR_ADAPTER_OPERATIONS, name) == (pos) * sizeof(void*), "slot " #name " out of place");
#define KOR_OP_RESERVED(pos)                                                                \
    static_assert(offsetof(KOR_ADAPTER_OPERATIONS, Reserved##pos) == (pos) * sizeof(void*), \
                  "slot Reserved" #pos " out of place");
#include "kor_operations.def"
#undef KOR_OP
#undef KOR_OP_OWN
#undef KOR_OP_RESERVED

// The slot at a position, as an untyped pointer (null when empty); positions from 480 give null.
void* _KorGetOperationSlot(const KOR_ADAPTER_OPERATIONS* operations, uint32_t position);
// Name of a position ("ReadEeprom16", "Reserved28"); null for positions from 480.
const char* KorGetOperationName(uint32_t position);
// True for the 46 reserved positions.
bool KorIsReservedOperation(uint32_t position);

// Whether the adapter's family can address the flash module: the module's answer, or true for
// every id while the adapter's module-support override is on.
bool KorIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module);
// Turns the override on or off for one adapter; nothing else about the adapter changes.
// 0, or 0xC86A2001 for an invalid handle.
KOR_STATUS KorSetFlashModuleSupportOverride(KOR_ADAPTER_HANDLE handle, bool on);

// The plain public operations.
#define KOR_OP(pos, name, ret, params, args, invalid, check, argAnswer, empty) ret Kor##name params;
#define KOR_OP_OWN(pos, name, ret, params)
#define KOR_OP_RESERVED(pos)
#include "kor_operations.def"
#undef KOR_OP
#undef KOR_OP_OWN
#undef KOR_OP_RESERVED

// The two operations that skip the handle check and must only be given valid handles.
bool KorIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE h);
KOR_STATUS KorGetInvmVersion(KOR_ADAPTER_HANDLE h, void* version);
// Position 234 under its own name: 1 for an invalid handle, 0xC86A0003 when empty.
KOR_STATUS _KorForceAccessToFlashByRegisters(KOR_ADAPTER_HANDLE h, bool force);
