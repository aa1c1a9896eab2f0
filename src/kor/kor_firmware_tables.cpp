// Physical-memory reads for the firmware-table scan, and the ACPI walk from the root
// pointer through the RSDT to the MCFG and ASF! tables. The MCFG base is cached once found.
#include <cstring>

#include "kor_debug.h"
#include "kor_firmware_tables.h"
#include "kor_os.h"
#include "kor_os_pci.h"

namespace {

constexpr uint32_t KOR_DEBUG_ACPI = 0x400000;
constexpr uint32_t KOR_ACPI_HEADER_SIZE = 36;
constexpr uint32_t KOR_RSDP_RSDT_OFFSET = 16;
constexpr uint32_t KOR_MCFG_COPY_SIZE = 52;
constexpr uint32_t KOR_MCFG_BASE_OFFSET = 44;
constexpr uint32_t KOR_ACPI_LENGTH_OFFSET = 4;

KOR_STATUS _KorOsMap(void** mapped, uint64_t physical, uint32_t* length) {
    return KorMmapAddress(mapped, physical, length);
}
KOR_STATUS _KorOsUnmap(void* mapped, uint64_t physical, uint32_t length) {
    return KorUnmapAddress(mapped, physical, length);
}
bool _KorOsCopyFrom(void* destination, const void* mapped, uint32_t count) {
    return KorKtoUMemcpy(destination, mapped, count) != nullptr;
}
bool _KorOsCopyTo(void* mapped, const void* source, uint32_t count) {
    return KorUtoKMemcpy(mapped, source, count) != nullptr;
}

const KOR_PHYSICAL_MEMORY_ACCESS kOsPhysicalMemory = {_KorOsMap, _KorOsUnmap, _KorOsCopyFrom, _KorOsCopyTo};
const KOR_PHYSICAL_MEMORY_ACCESS* gPhysicalMemory = &kOsPhysicalMemory;

// The cached configuration base; a failed search is not remembered.
uint64_t gPciExpressBase = 0;
bool gPciExpressBaseFound = false;

uint32_t _KorGet32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// Log texts of one RSDT walk; the MCFG and ASF! walks word them differently.
struct KOR_RSDT_WALK_TEXTS {
    const char* MaxEntries;
    const char* Entry;
    const char* Mismatch;
};

const KOR_RSDT_WALK_TEXTS kMcfgTexts = {"max entries in hex %x\n", "The physical address of Entry no. %d is 0x%08x\n",
                                        "ASF signature does not match\n"};
const KOR_RSDT_WALK_TEXTS kAsfTexts = {"max entries 0x%x\n", "The physical address of Entry no. %d is %08x\n",
                                       "ASF signature doesnt match.\n"};

// Reads the RSDT address from a root pointer and the RSDT header there. True when the
// header carries the "RSDT" signature.
bool _KorReadRsdtHeader(uint64_t rsdp, uint32_t* rsdt, uint8_t* header) {
    KorDebugPrint(KOR_DEBUG_ACPI, "Rsdp entry found in SMBIOS table, address 0x%llx!!\n", (unsigned long long)rsdp);
    uint8_t address[4] = {};
    if (_KorReadPhysicalMemory(rsdp + KOR_RSDP_RSDT_OFFSET, address, sizeof(address)) != KOR_SUCCESS) {
        return false;
    }
    *rsdt = _KorGet32(address);
    KorDebugPrint(KOR_DEBUG_ACPI, "the physical addres for RSD table is 0x%x\n", *rsdt);
    if (*rsdt == 0 || _KorReadPhysicalMemory(*rsdt, header, KOR_ACPI_HEADER_SIZE) != KOR_SUCCESS) {
        return false;
    }
    return memcmp(header, "RSDT", 4) == 0;
}

// Walks the RSDT reachable from the root pointer found from `start` (or, failing that, the
// one the OS layer knows) and answers the physical address of the first table with the
// signature, or 0.
uint64_t _KorFindAcpiTable(uint64_t start, const char* signature, const KOR_RSDT_WALK_TEXTS& texts) {
    uint8_t header[KOR_ACPI_HEADER_SIZE] = {};
    uint32_t rsdt = 0;
    const uint64_t rsdp = _KorFindRsdp(start);
    if (rsdp == 0 || !_KorReadRsdtHeader(rsdp, &rsdt, header)) {
        const uint64_t osRsdp = _KorOsSpecFindRsdp();
        if (osRsdp == 0 || !_KorReadRsdtHeader(osRsdp, &rsdt, header)) {
            return 0;
        }
    }
    uint32_t length = _KorGet32(header + KOR_ACPI_LENGTH_OFFSET);
    if (length > KOR_RSDT_MAX_LENGTH) {
        length = KOR_RSDT_MAX_LENGTH;
    }
    const uint32_t entries = length > KOR_ACPI_HEADER_SIZE ? (length - KOR_ACPI_HEADER_SIZE) / 4 : 0;
    KorDebugPrint(KOR_DEBUG_ACPI, texts.MaxEntries, entries);
    if (entries == 0) {
        return 0;
    }
    const uint32_t tableSize = KOR_ACPI_HEADER_SIZE + 4 * entries;
    uint8_t* table = static_cast<uint8_t*>(KOR_ALLOCATE(tableSize));
    if (table == nullptr) {
        return 0;
    }
    uint64_t found = 0;
    if (_KorReadPhysicalMemory(rsdt, table, tableSize) == KOR_SUCCESS) {
        for (uint32_t i = 0; i < entries && found == 0; ++i) {
            const uint32_t entry = _KorGet32(table + KOR_ACPI_HEADER_SIZE + 4 * i);
            KorDebugPrint(KOR_DEBUG_ACPI, texts.Entry, (int)i, entry);
            uint8_t name[4] = {};
            if (entry == 0 || _KorReadPhysicalMemory(entry, name, sizeof(name)) != KOR_SUCCESS) {
                break;  // a failed mapping ends the walk with "not found"
            }
            if (name[0] != 0) {
                KorDebugPrint(KOR_DEBUG_ACPI, "Some signature found\n");
            }
            if (memcmp(name, signature, 4) == 0) {
                found = entry;
            } else {
                KorDebugPrint(KOR_DEBUG_ACPI, "%s", texts.Mismatch);
            }
        }
    }
    KOR_FREE(table);
    return found;
}

}  // namespace

void _KorSetPhysicalMemoryAccess(const KOR_PHYSICAL_MEMORY_ACCESS* access) {
    gPhysicalMemory = access != nullptr ? access : &kOsPhysicalMemory;
    _KorResetPciExpressBase();
}

const KOR_PHYSICAL_MEMORY_ACCESS* _KorGetPhysicalMemoryAccess() { return gPhysicalMemory; }

KOR_STATUS _KorReadPhysicalMemory(uint64_t physical, void* destination, uint32_t count) {
    if (destination == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    void* mapped = nullptr;
    uint32_t length = count;
    KOR_STATUS status = gPhysicalMemory->Map(&mapped, physical, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (mapped == nullptr || length < count) {
        gPhysicalMemory->Unmap(mapped, physical, length);
        return KOR_NOT_ENOUGH_SPACE;
    }
    const bool copied = gPhysicalMemory->CopyFromMapping(destination, mapped, count);
    gPhysicalMemory->Unmap(mapped, physical, length);
    return copied ? KOR_SUCCESS : KOR_IOCTL_FAILED;
}

KOR_STATUS _KorWritePhysicalMemory(uint64_t physical, const void* source, uint32_t count) {
    if (source == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    void* mapped = nullptr;
    uint32_t length = count;
    KOR_STATUS status = gPhysicalMemory->Map(&mapped, physical, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (mapped == nullptr || length < count) {
        gPhysicalMemory->Unmap(mapped, physical, length);
        return KOR_NOT_ENOUGH_SPACE;
    }
    const bool copied = gPhysicalMemory->CopyToMapping(mapped, source, count);
    gPhysicalMemory->Unmap(mapped, physical, length);
    return copied ? KOR_SUCCESS : KOR_IOCTL_FAILED;
}

uint64_t _KorFindRsdp(uint64_t start) {
    for (uint64_t address = start; address < start + KOR_FIRMWARE_SCAN_SIZE; address += 16) {
        char signature[8] = {};
        if (_KorReadPhysicalMemory(address, signature, sizeof(signature)) != KOR_SUCCESS) {
            return 0;  // a failed mapping ends the search with "not found"
        }
        if (memcmp(signature, "RSD PTR ", 8) == 0) {
            return address;
        }
    }
    return 0;
}

uint64_t _KorFindMcfgBase(uint64_t start) {
    const uint64_t mcfg = _KorFindAcpiTable(start, "MCFG", kMcfgTexts);
    if (mcfg == 0) {
        return 0;
    }
    uint8_t table[KOR_MCFG_COPY_SIZE] = {};
    if (_KorReadPhysicalMemory(mcfg, table, sizeof(table)) != KOR_SUCCESS) {
        return 0;
    }
    uint64_t base;
    memcpy(&base, table + KOR_MCFG_BASE_OFFSET, sizeof(base));
    return base;
}

uint64_t _KorFindAsfTable(uint32_t* length, uint64_t start) {
    const uint64_t asf = _KorFindAcpiTable(start, "ASF!", kAsfTexts);
    if (asf != 0 && length != nullptr) {
        uint8_t value[4] = {};
        if (_KorReadPhysicalMemory(asf + KOR_ACPI_LENGTH_OFFSET, value, sizeof(value)) != KOR_SUCCESS) {
            return 0;
        }
        *length = _KorGet32(value);
    }
    return asf;
}

KOR_STATUS KorGetPciExpressConfigAddress(KOR_DEVICE_LOCATION location, uint64_t* address) {
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (gPciExpressBaseFound) {
        KorDebugPrint(KOR_DEBUG_ACPI, "Mcfg ACPI table Base Address was already found = %llX\n",
                      (unsigned long long)gPciExpressBase);
    } else {
        const uint64_t base = _KorFindMcfgBase(KOR_FIRMWARE_SCAN_START);
        if (base == 0) {
            KorDebugPrint(KOR_DEBUG_ACPI, "Mcfg ACPI table not found\n");
            return KOR_ACPI_TABLE_NOT_FOUND;
        }
        KorDebugPrint(KOR_DEBUG_ACPI, "Mcfg ACPI table Base Address = %llX\n", (unsigned long long)base);
        gPciExpressBase = base;
        gPciExpressBaseFound = true;
    }
    *address = gPciExpressBase | ((uint64_t)location.Bus << 20) | ((uint64_t)KorLocationDevice(location) << 15) |
               ((uint64_t)KorLocationFunction(location) << 12);
    KorDebugPrint(KOR_DEBUG_ACPI, "PCI-E Base Address for current adapter = %llX\n", (unsigned long long)*address);
    return KOR_SUCCESS;
}

KOR_STATUS KorCheckAcpiTables() {
    if (_KorFindRsdp(KOR_FIRMWARE_SCAN_START) == 0) {
        return KOR_RSDP_NOT_FOUND;
    }
    return _KorFindMcfgBase(KOR_FIRMWARE_SCAN_START) != 0 ? KOR_SUCCESS : KOR_ACPI_TABLE_NOT_FOUND;
}

KOR_STATUS KorIsAsfTablePresent() {
    if (_KorFindRsdp(KOR_FIRMWARE_SCAN_START) == 0) {
        return KOR_RSDP_NOT_FOUND;
    }
    return _KorFindAsfTable(nullptr, KOR_FIRMWARE_SCAN_START) != 0 ? KOR_SUCCESS : KOR_ACPI_TABLE_NOT_FOUND;
}

void _KorResetPciExpressBase() {
    gPciExpressBase = 0;
    gPciExpressBaseFound = false;
}
