// Tables the platform firmware leaves in low physical memory: the ACPI root pointer and
// root table with the PCI Express configuration table ("MCFG") and the alerting table
// ("ASF!"), the SMBIOS entry point and structure table, the PCI interrupt routing table
// ("$PIR") and the iSCSI boot firmware table ("iBFT").
//
// Physical memory is read through the OS layer's mapping (map, copy from the mapping,
// unmap), which needs the tool kernel driver; in base-driver mode nothing is found. Only
// the configuration base from the MCFG table has callers (the extended configuration
// access); it is cached for the life of the process once found.
#pragma once

#include <cstdint>

#include "esxin_adapter_os.h"
#include "kor_status.h"
#include "kor_types.h"

// The ranges of physical memory that are searched.
constexpr uint64_t KOR_FIRMWARE_SCAN_START = 0xE0000;  // ACPI, SMBIOS, $PIR: 0xE0000-0xFFFFF
constexpr uint32_t KOR_FIRMWARE_SCAN_SIZE = 0x20000;
constexpr uint64_t KOR_IBFT_SCAN_START = 0xA0000;  // iBFT: 0xA0000-0xFFFFF
constexpr uint32_t KOR_IBFT_IMAGE_SIZE = 470;
constexpr uint32_t KOR_SMBIOS_ENTRY_POINT_SIZE = 31;
constexpr uint32_t KOR_PIR_HEADER_SIZE = 32;
// The longest RSDT that is walked (its length field is taken from memory). A longer table
// is walked over this many bytes only.
constexpr uint32_t KOR_RSDT_MAX_LENGTH = 0x10000;

// How physical memory is reached. The default entries are the OS layer's KorMmapAddress,
// KorKtoUMemcpy and KorUnmapAddress; tests put a memory image behind them.
struct KOR_PHYSICAL_MEMORY_ACCESS {
    // 0 and a process address for [physical, physical + *length); may shorten *length.
    KOR_STATUS (*Map)(void** mapped, uint64_t physical, uint32_t* length);
    KOR_STATUS (*Unmap)(void* mapped, uint64_t physical, uint32_t length);
    // Copies from a mapping into caller memory, and from caller memory into a mapping; false
    // when the copy was refused (nothing to be taken as read or written).
    bool (*CopyFromMapping)(void* destination, const void* mapped, uint32_t count);
    bool (*CopyToMapping)(void* mapped, const void* source, uint32_t count);
};

// Installs another way to reach physical memory (NULL: the OS layer's again) and forgets
// the cached configuration base.
void _KorSetPhysicalMemoryAccess(const KOR_PHYSICAL_MEMORY_ACCESS* access);
const KOR_PHYSICAL_MEMORY_ACCESS* _KorGetPhysicalMemoryAccess();
// Reads / writes `count` bytes of physical memory through one mapping; the mapping's status,
// or 0xC86A2017 when the copy was refused.
KOR_STATUS _KorReadPhysicalMemory(uint64_t physical, void* destination, uint32_t count);
KOR_STATUS _KorWritePhysicalMemory(uint64_t physical, const void* source, uint32_t count);

// ---- ACPI ------------------------------------------------------------------------------
// Physical address of the root pointer ("RSD PTR " on a 16-byte boundary in the 128 KB
// from `start`), or 0.
uint64_t _KorFindRsdp(uint64_t start);
// The configuration base of the first allocation of the MCFG table reachable from the root
// pointer found from `start`, or 0.
uint64_t _KorFindMcfgBase(uint64_t start);
// Physical address of the ASF! table reachable from the root pointer (its length in
// *length when given), or 0.
uint64_t _KorFindAsfTable(uint32_t* length, uint64_t start);
// 0 and the physical address of the function's 4 KB configuration window (base | bus << 20
// | device << 15 | function << 12); 0xC86A1002 without an MCFG table; 1 for a null out.
KOR_STATUS KorGetPciExpressConfigAddress(KOR_DEVICE_LOCATION location, uint64_t* address);
// 0 when root pointer and MCFG exist; 0xC86A1001 without root pointer; 0xC86A1002 without MCFG.
KOR_STATUS KorCheckAcpiTables();
// 0 when the ASF! table exists; 0xC86A1001 without root pointer; 0xC86A1002 without it.
KOR_STATUS KorIsAsfTablePresent();
// Forgets the cached configuration base (OS-layer start-up and tests).
void _KorResetPciExpressBase();

// ---- SMBIOS and $PIR ---------------------------------------------------------------------
uint64_t _KorFindSmbiosEntryPoint();
// Copies the 31-byte entry point and, on request, the structure table (size query with a
// length only: 0xC86A0002 and the table length).
KOR_STATUS KorGetSmbiosTable(uint8_t* entryPoint, uint8_t* buffer, uint32_t* length);
// The valid $PIR table inside a copy of `size` bytes of the scanned range, or NULL.
const uint8_t* _KorFindPirTable(const uint8_t* mapped, uint32_t size);
KOR_STATUS KorGetPirTable(uint8_t* buffer, uint32_t* length);

// ---- iBFT -----------------------------------------------------------------------------------
uint64_t _KorFindIbftInRange(uint64_t start, uint32_t size);
uint64_t _KorFindIbft();
// True when the location's bus, device and function are one of the iBFT's two NICs.
bool KorIsAdapterIscsiBootDevice(KOR_DEVICE_LOCATION location);
