// The SMBIOS entry point and structure table, the PCI interrupt routing table ($PIR) and the
// iSCSI boot firmware table (iBFT), read from low physical memory.
#include <cstring>

#include "kor_debug.h"
#include "kor_firmware_tables.h"
#include "kor_os.h"

namespace {

constexpr uint32_t KOR_DEBUG_TABLES = 0x400000;
constexpr uint32_t KOR_DEBUG_IBFT = 0x200;
constexpr uint32_t KOR_SMBIOS_TABLE_LENGTH_OFFSET = 22;
constexpr uint32_t KOR_SMBIOS_TABLE_ADDRESS_OFFSET = 24;
constexpr uint32_t KOR_PIR_SIZE_OFFSET = 6;
constexpr uint32_t KOR_IBFT_HEADER_SIZE = 48;
constexpr uint32_t KOR_IBFT_OEM_ID_OFFSET = 10;
constexpr uint32_t KOR_IBFT_OEM_TABLE_ID_OFFSET = 16;
constexpr uint32_t KOR_IBFT_NIC1_OFFSET = 248;
constexpr uint32_t KOR_IBFT_NIC2_OFFSET = 408;
constexpr uint32_t KOR_IBFT_FIRST_CHUNK = 0x60000;
constexpr uint32_t KOR_IBFT_MAP_ATTEMPTS = 10;
constexpr uint64_t KOR_IBFT_LAST_CHUNK_START = 0x100000 - 471;
constexpr const char* KOR_IBFT_OEM_ID = "OSTRA";

uint16_t _KorGet16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t _KorGet32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// A copy of the 128 KB scan range in allocated memory, or NULL (the mapping's status in
// *status when given).
uint8_t* _KorCopyScanRange(KOR_STATUS* status) {
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_FIRMWARE_SCAN_SIZE));
    if (copy == nullptr) {
        if (status != nullptr) {
            *status = KOR_RESOURCE_ALLOCATION_FAILED;
        }
        return nullptr;
    }
    const KOR_STATUS s = _KorReadPhysicalMemory(KOR_FIRMWARE_SCAN_START, copy, KOR_FIRMWARE_SCAN_SIZE);
    if (status != nullptr) {
        *status = s;
    }
    if (s != KOR_SUCCESS) {
        KOR_FREE(copy);
        return nullptr;
    }
    return copy;
}

// Whether a NIC's bus/device/function word (bus 15-8, device 7-3, function 2-0) names the
// location.
bool _KorIbftNicMatches(uint16_t word, const KOR_DEVICE_LOCATION& location, int nic) {
    const uint32_t bus = word >> 8;
    const uint32_t device = (word >> 3) & 0x1F;
    const uint32_t function = word & 0x7;
    KorDebugPrint(KOR_DEBUG_IBFT, "Testing against nic %d @ b/d/f = %d/%d/%d\n", nic, (int)bus, (int)device,
                  (int)function);
    return bus == location.Bus && device == KorLocationDevice(location) && function == KorLocationFunction(location);
}

}  // namespace

// ---- SMBIOS ---------------------------------------------------------------------------------

uint64_t _KorFindSmbiosEntryPoint() {
    uint8_t* copy = _KorCopyScanRange(nullptr);
    if (copy == nullptr) {
        return 0;
    }
    uint64_t found = 0;
    for (uint32_t offset = 0; offset + 4 <= KOR_FIRMWARE_SCAN_SIZE; offset += 16) {
        if (memcmp(copy + offset, "_SM_", 4) == 0) {
            found = KOR_FIRMWARE_SCAN_START + offset;
            break;
        }
    }
    KOR_FREE(copy);
    return found;
}

KOR_STATUS KorGetSmbiosTable(uint8_t* entryPoint, uint8_t* buffer, uint32_t* length) {
    const uint64_t address = _KorFindSmbiosEntryPoint();
    if (address == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (entryPoint == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorReadPhysicalMemory(address, entryPoint, KOR_SMBIOS_ENTRY_POINT_SIZE);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t tableLength = _KorGet16(entryPoint + KOR_SMBIOS_TABLE_LENGTH_OFFSET);
    const uint32_t tableAddress = _KorGet32(entryPoint + KOR_SMBIOS_TABLE_ADDRESS_OFFSET);
    if (buffer == nullptr && length == nullptr) {
        return KOR_SUCCESS;
    }
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (buffer == nullptr || *length < tableLength) {
        *length = tableLength;
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (tableLength != 0) {
        status = _KorReadPhysicalMemory(tableAddress, buffer, tableLength);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    *length = tableLength;
    return KOR_SUCCESS;
}

// ---- $PIR -------------------------------------------------------------------------------------

const uint8_t* _KorFindPirTable(const uint8_t* mapped, uint32_t size) {
    if (mapped == nullptr) {
        return nullptr;
    }
    for (uint32_t offset = 0; offset + KOR_PIR_HEADER_SIZE <= size; offset += 16) {
        if (memcmp(mapped + offset, "$PIR", 4) != 0) {
            continue;
        }
        const uint32_t tableSize = _KorGet16(mapped + offset + KOR_PIR_SIZE_OFFSET);
        // A table must also lie inside the range that was copied.
        if (tableSize <= KOR_PIR_HEADER_SIZE || tableSize % 16 != 0 || tableSize > size - offset) {
            KorDebugPrint(KOR_DEBUG_TABLES, "IRQ table size of %d bytes not valid.\n", (int)tableSize);
            continue;
        }
        return mapped + offset;
    }
    return nullptr;
}

KOR_STATUS KorGetPirTable(uint8_t* buffer, uint32_t* length) {
    uint8_t* header = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_PIR_HEADER_SIZE));
    if (header == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint8_t* copy = _KorCopyScanRange(&status);
    if (copy == nullptr) {
        KOR_FREE(header);
        return status;
    }
    const uint8_t* table = _KorFindPirTable(copy, KOR_FIRMWARE_SCAN_SIZE);
    if (table == nullptr) {
        status = KOR_NOT_IMPLEMENTED;
    } else {
        memcpy(header, table, KOR_PIR_HEADER_SIZE);
        const uint32_t tableSize = _KorGet16(header + KOR_PIR_SIZE_OFFSET);
        if (length == nullptr) {
            status = KOR_INVALID_PARAMETER;
        } else {
            const uint32_t given = *length;
            *length = tableSize;
            if (given < tableSize) {
                status = KOR_NOT_ENOUGH_SPACE;
            } else if (buffer == nullptr) {
                status = KOR_INVALID_PARAMETER;
            } else {
                memcpy(buffer, table, tableSize);
                status = KOR_SUCCESS;
            }
        }
    }
    KOR_FREE(copy);
    KOR_FREE(header);
    return status;
}

// ---- iBFT ---------------------------------------------------------------------------------------

uint64_t _KorFindIbftInRange(uint64_t start, uint32_t size) {
    if (size <= KOR_IBFT_IMAGE_SIZE) {
        return 0;
    }
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (copy == nullptr) {
        return 0;
    }
    uint64_t found = 0;
    if (_KorReadPhysicalMemory(start, copy, size) == KOR_SUCCESS) {
        for (uint32_t offset = 0; offset < size - KOR_IBFT_IMAGE_SIZE; offset += 16) {
            if (memcmp(copy + offset, "iBFT", 4) != 0) {
                continue;
            }
            KorDebugPrint(KOR_DEBUG_IBFT, "Found a match for the table's signature. Checking for OSTRA OEM ID\n");
            const uint8_t* header = copy + offset;  // the 48-byte header lies inside the copy
            if (memcmp(header + KOR_IBFT_OEM_ID_OFFSET, KOR_IBFT_OEM_ID, 5) == 0) {
                KorDebugPrint(KOR_DEBUG_IBFT, "OEM ID Matched. Returning address of the table.\n");
                found = start + offset;
                break;
            }
            char tableId[9] = {};
            memcpy(tableId, header + KOR_IBFT_OEM_TABLE_ID_OFFSET, 8);
            KorDebugPrint(KOR_DEBUG_IBFT, "OEM ID did not match (%s)\n", tableId);
        }
    }
    static_assert(KOR_IBFT_HEADER_SIZE < KOR_IBFT_IMAGE_SIZE, "the header lies inside the searched span");
    KOR_FREE(copy);
    return found;
}

uint64_t _KorFindIbft() {
    uint32_t chunk = KOR_IBFT_FIRST_CHUNK;
    bool mapped = false;
    for (uint32_t attempt = 0; attempt < KOR_IBFT_MAP_ATTEMPTS; ++attempt) {
        void* address = nullptr;
        uint32_t length = chunk;
        const KOR_PHYSICAL_MEMORY_ACCESS* memory = _KorGetPhysicalMemoryAccess();
        if (memory->Map(&address, KOR_IBFT_SCAN_START, &length) == KOR_SUCCESS && address != nullptr &&
            length >= chunk) {
            memory->Unmap(address, KOR_IBFT_SCAN_START, length);
            mapped = true;
            break;
        }
        if (attempt + 1 < KOR_IBFT_MAP_ATTEMPTS) {
            chunk /= 2;
        }
    }
    KorDebugPrint(KOR_DEBUG_IBFT, "Scanning low mem for iBFT table in %d byte chunks\n", (int)chunk);
    if (!mapped) {
        KorDebugPrint(KOR_DEBUG_IBFT, "KorMmapFailed, cannot look for iSCSI table\n");
        return 0;
    }
    for (uint64_t start = KOR_IBFT_SCAN_START; start <= KOR_IBFT_LAST_CHUNK_START; start += chunk) {
        const uint64_t found = _KorFindIbftInRange(start, chunk);
        if (found != 0) {
            KorDebugPrint(KOR_DEBUG_IBFT, "Found iSCSI table at address 0x%08x\n", (uint32_t)found);
            return found;
        }
    }
    return 0;
}

bool KorIsAdapterIscsiBootDevice(KOR_DEVICE_LOCATION location) {
    uint8_t* image = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_IBFT_IMAGE_SIZE));
    if (image == nullptr) {
        return false;
    }
    KorDebugPrint(KOR_DEBUG_IBFT, "Testing adapter for iSCSI boot\n");
    bool found = false;
    const uint64_t table = _KorFindIbft();
    if (table != 0) {
        KorDebugPrint(KOR_DEBUG_IBFT, "Table was found. Comparing bus/dev/funcs.\n");
        if (_KorReadPhysicalMemory(table, image, KOR_IBFT_IMAGE_SIZE) == KOR_SUCCESS) {
            found = _KorIbftNicMatches(_KorGet16(image + KOR_IBFT_NIC1_OFFSET), location, 1) ||
                    _KorIbftNicMatches(_KorGet16(image + KOR_IBFT_NIC2_OFFSET), location, 2);
        }
    }
    KorDebugPrint(KOR_DEBUG_IBFT, "iSCSI table was %s\n", found ? "Found" : "Not Found");
    KOR_FREE(image);
    return found;
}
