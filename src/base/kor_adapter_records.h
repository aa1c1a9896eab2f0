// Records of the access layer that the adapter record embeds and that the OS layer shares:
// the PCI location of a function, the device record read from configuration space, the
// vendor information, and the flash-part and flash information records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_types.h"

// ---- PCI location ---------------------------------------------------------------------
// One adapter function, 16 bytes, passed by value, in one of two forms told apart by bytes
// 4-7. Physical function: bus, device (bits 0-4) and function (bits 5-7) of byte 1, the
// segment, the reporting base driver and whether a native base driver reported it.
// Virtual function: the signature in bytes 4-7, the parent's location word in bytes 8-11,
// the owning module id in bytes 12-13 and the virtual-function flag in byte 14.
struct KOR_DEVICE_LOCATION {
    uint8_t Bus;
    uint8_t DeviceFunction;
    uint8_t Reserved0;
    uint8_t Segment;
    uint32_t Signature;       // 0, or KOR_RECORD_SIGNATURE in the virtual-function form
    uint32_t BaseDriverId;    // physical: 0-5 base-driver interface, 6 the /proc/bus/pci scan;
                              // virtual: the parent's location word
    uint8_t Native;           // physical: 1 when reported by a native base driver;
                              // virtual: low byte of the owning module id
    uint8_t ModuleIdHigh;     // virtual: high byte of the owning module id
    uint8_t VirtualFunction;  // virtual: 1
    uint8_t Reserved1;
};
static_assert(sizeof(KOR_DEVICE_LOCATION) == 16, "KOR_DEVICE_LOCATION is 16 bytes");
static_assert(offsetof(KOR_DEVICE_LOCATION, Signature) == 4, "signature at bytes 4-7");
static_assert(offsetof(KOR_DEVICE_LOCATION, VirtualFunction) == 14, "virtual-function flag at byte 14");

// Signature of device records and of virtual-function locations.
constexpr uint32_t KOR_RECORD_SIGNATURE = 0xA55A5AA5;
// Base-driver id of the locations found by the /proc/bus/pci scan.
constexpr uint32_t KOR_BASE_DRIVER_ID_PROC_SCAN = 6;

inline uint32_t KorLocationDevice(const KOR_DEVICE_LOCATION& l) { return l.DeviceFunction & 0x1Fu; }
inline uint32_t KorLocationFunction(const KOR_DEVICE_LOCATION& l) { return (uint32_t)(l.DeviceFunction >> 5); }
inline uint8_t KorMakeDeviceFunction(uint32_t device, uint32_t function) {
    return (uint8_t)((device & 0x1Fu) | ((function & 0x7u) << 5));
}
// Owning module id of a virtual-function location.
inline uint16_t KorLocationOwningModule(const KOR_DEVICE_LOCATION& l) {
    return (uint16_t)(l.Native | ((uint16_t)l.ModuleIdHigh << 8));
}

// ---- Device record ----------------------------------------------------------------------
constexpr uint32_t KOR_BAR_TYPE_IO = 1;
constexpr uint32_t KOR_BAR_TYPE_MEMORY = 2;
constexpr uint32_t KOR_DEVICE_BAR_COUNT = 6;

struct KOR_DEVICE_BAR {
    uint32_t Type;  // KOR_BAR_TYPE_IO, KOR_BAR_TYPE_MEMORY
    uint64_t Address;
};

// The device record read from configuration space (signature KOR_RECORD_SIGNATURE).
struct KOR_DEVICE {
    uint32_t Signature;
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubsystemId;        // configuration offset 46
    uint16_t SubsystemVendorId;  // configuration offset 44
    uint8_t Revision;            // offset 8
    uint32_t ClassCode;          // base class, the class-code byte at offset 11
    uint8_t SubClass;            // offset 10
    uint32_t BarCount;           // 0 to 6
    KOR_DEVICE_BAR Bars[KOR_DEVICE_BAR_COUNT];
    uint8_t FromConfigSpace;  // 1 when built from configuration space
    uint32_t InterruptLine;   // offset 60
    uint32_t Reserved[4];
    KOR_DEVICE_LOCATION Location;
    uint8_t Reserved1;
};

// Size of the standard PCI configuration header (PCI_DEVICE).
constexpr uint32_t KOR_PCI_HEADER_SIZE = 64;

// Identity of a function as the modules and the branding tables see it.
struct KOR_VENDOR_INFORMATION {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubsystemVendorId;
    uint16_t SubsystemId;
    uint8_t Revision;
};

// ---- Flash part and flash information ---------------------------------------------------------
// One row of the flash-part table; the same layout is copied into the flash information.
struct KOR_FLASH_PART {
    uint16_t JedecId;
    uint32_t Size;        // 0: from the capacity code the part reports
    uint32_t SectorSize;  // 0: no small-unit erase
    uint32_t BlockSize;   // 0: no large-unit erase
    const char* Name;
    uint32_t WriteStrategy;  // 0 page, 1 word with auto increment, 2 protected
    uint8_t ChipEraseOpcode;
    uint8_t SectorEraseOpcode;
    uint8_t BlockEraseOpcode;
    uint8_t ReadOpcode;
    uint8_t ProgramOpcode;
    uint16_t WriteEnableOpcodes;  // low: write enable; high: enable-write-status-register
    uint8_t Unprotect;
};

// The flash pins' request hook answers 0 once they are the software's, or the status to stop
// on (nothing may then drive them); the release hook gives them back.
typedef KOR_STATUS (*KOR_FLASH_REQUEST_HOOK)(void* adapter);
typedef void (*KOR_FLASH_ACCESS_HOOK)(void* adapter);

// The flash information inside the adapter record; copied out whole by GetFlashInfo.
struct KOR_FLASH_INFO {
    uint16_t FlashId;        // JEDEC id of the applied part
    uint32_t WindowSize;     // bytes usable through the mapped flash window
    uint32_t PartSize;       // physical size of the applied part
    uint8_t* MappedAddress;  // mapped flash window, null when not mapped
    uint32_t SpiControlRegister;
    uint32_t ClockMask;
    uint32_t ChipSelectMask;
    uint32_t SpiDataRegister;
    uint32_t DataOutMask;
    uint32_t DataInMask;
    uint8_t DataInShift;
    KOR_FLASH_REQUEST_HOOK PreAccess;
    KOR_FLASH_ACCESS_HOOK PostAccess;
    uint32_t FlswControlRegister;
    uint32_t FlswDataRegister;
    uint32_t FlswBurstCountRegister;
    uint32_t ModuleWords[8];  // owned by the modules
    KOR_FLASH_PART Part;
    uint8_t PartApplied;
    uint8_t ReadOwnershipHeld;
    uint8_t WriteOwnershipHeld;
};
