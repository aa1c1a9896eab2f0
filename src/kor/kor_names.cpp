// Branding strings, flash part and physical-layer names, printable text, PHY registers by
// page and the MSI / MSI-X capability services.
#include <cstring>

#include "kor_debug.h"
#include "kor_flash_parts.h"
#include "kor_names.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_DEBUG_NAMES = 0x800000;
constexpr uint16_t KOR_NO_FLASH_IDS[] = {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF};

struct KOR_PHYSICAL_LAYER_NAME {
    uint64_t Value;
    const char* Name;
};

const KOR_PHYSICAL_LAYER_NAME kPhysicalLayerNames[] = {
    {0x0, "Unknown"},
    {0x1, "10GBase-T"},
    {0x2, "1000Base-T"},
    {0x3, "10GBase-T / 1000Base-T"},
    {0x4, "100Base-TX"},
    {0x7, "10GBase-T / 1000Base-T / 100Base-TX"},
    {0x8, "SFP Plus CU"},
    {0x10, "10GBase-LR"},
    {0x20, "10GBase-LRM"},
    {0x40, "10GBase-SR"},
    {0x80, "10GBase-KX4"},
    {0x100, "10GBase-CX4"},
    {0x200, "1000Base-KX"},
    {0x280, "10GBase-KX4 / 1000Base-KX"},
    {0x400, "1000Base-BX"},
    {0x800, "10GBase-KR"},
    {0x880, "10GBase-KR / 10GBase-KX4"},
    {0xA80, "10GBase-KR / 10GBase-KX4 / 1000Base-KX"},
    {0x1000, "10GBase-XAUI"},
    {0x2000, "SFP Plus Active DA"},
    {0x4000, "40GBase-KR4"},
    {0x8000, "40GBase-CR4"},
    {0x10000, "10GBase-CR1"},
    {0x20000, "40GBase-SR4"},
    {0x40000, "40GBase-LR4"},
    {0x80000, "20GBase-KR2"},
    {0x100000, "1GBase-SGMII"},
    {0x200000, "10GBase-XFI"},
    {0x400000, "10GBase-SFI"},
    {0x800000, "40GBase-XLAUI"},
    {0x1000000, "40GBase-XLPPI"},
    {0x2000000, "25GBase-KR"},
    {0x4000000, "25GBase-CR"},
    {0x8000000, "25GBase-SR"},
    {0x10000000, "25GBase-LR"},
    {0x20000000, "10Base-T"},
    {0x40000000, "2.5GBASE-KX"},
    {0x80000000, "1000Base-SX"},
    {0x100000000ull, "2.5GBase-T"},
    {0x200000000ull, "5GBase-T"},
};

bool _KorIsOverrideIdentity(const KOR_VENDOR_INFORMATION& v) {
    return v.VendorId == KOR_MAKER_VENDOR_ID && v.DeviceId == KOR_BRANDING_OVERRIDE_DEVICE_ID &&
           v.SubsystemVendorId == KOR_BRANDING_OVERRIDE_SUBSYSTEM_VENDOR_ID &&
           v.SubsystemId == KOR_BRANDING_OVERRIDE_SUBSYSTEM_ID;
}

// The adapter's configuration space (1024 dwords) in allocated memory, or NULL.
uint8_t* _KorReadAdapterConfigCopy(KorAdapter* adapter) {
    uint32_t* config = static_cast<uint32_t*>(KOR_ALLOCATE(KOR_PCIE_CONFIG_SIZE));
    if (config != nullptr &&
        _KorReadPciConfigDwords(adapter->Location, config, KOR_PCIE_CONFIG_DWORDS) != KOR_SUCCESS) {
        KOR_FREE(config);
        config = nullptr;
    }
    return reinterpret_cast<uint8_t*>(config);
}

uint32_t _KorConfigDword(const uint8_t* config, uint32_t offset) {
    uint32_t v;
    memcpy(&v, config + offset, sizeof(v));
    return v;
}

}  // namespace

KOR_STATUS _KorCopyTextToBuffer(const char* text, char* buffer, uint32_t* length) {
    if (text == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t full = (uint32_t)strlen(text);
    const uint32_t given = *length;
    if (buffer != nullptr && given > 0) {
        const uint32_t copied = full < given ? full : given - 1;
        memcpy(buffer, text, copied);
        buffer[copied] = '\0';
    }
    *length = full;
    return full < given ? KOR_SUCCESS : KOR_NOT_ENOUGH_SPACE;
}

// ---- Branding strings --------------------------------------------------------------------------

KOR_STATUS KorGetDeviceBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length) {
    if (buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_MODULE_ID module = 0;
    if (_KorFindModuleForLocation(location, &module)) {
        return _KorModuleGetBrandingString(location, buffer, length, module);
    }
    return _KorGetBrandingStringFromTable(location, buffer, length, KOR_CORE_BRANDING_TABLE, KOR_CORE_BRANDING_COUNT);
}

KOR_STATUS KorGetDeviceBrandingStringFromIds(const KOR_VENDOR_INFORMATION* information, char* buffer,
                                             uint32_t* length) {
    if (information == nullptr || buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_MODULE_ID module = 0;
    if (_KorFindModuleForIds(information, &module)) {
        return _KorModuleGetBrandingStringFromIds(information, buffer, length, module);
    }
    return _KorGetBrandingStringFromIdsTable(information, buffer, length, KOR_CORE_BRANDING_TABLE,
                                             KOR_CORE_BRANDING_COUNT);
}

KOR_STATUS KorGetBrandingStringFromPciDevice(const uint8_t* header, char* buffer, uint32_t* length) {
    if (header == nullptr || buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION location{};
    if (KorGetDeviceLocationFromIds(header, &location) != KOR_SUCCESS) {
        location = KOR_DEVICE_LOCATION{};
    }
    return KorGetDeviceBrandingString(location, buffer, length);
}

KOR_STATUS KorGetAdapterBrandingString(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length) {
    if (handle == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // A released or foreign handle is refused rather than read.
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t given = length != nullptr ? *length : 0;
    KOR_STATUS status = KorGetDeviceBrandingString(adapter->Location, buffer, length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (!_KorIsOverrideIdentity(adapter->VendorInformation) || (adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        return KOR_SUCCESS;
    }
    uint16_t word3 = 0;
    if (KorReadEeprom16(handle, 3, &word3) == KOR_SUCCESS && (word3 & KOR_BRANDING_KEEP_NAME_BIT) != 0) {
        return KOR_SUCCESS;
    }
    if (given <= KOR_BRANDING_OVERRIDE_LENGTH) {
        KorDebugPrint(KOR_DEBUG_NAMES, "KorGetAdapterBrandingString: Buffer is too small (%d>=%d)\n",
                      (int)KOR_BRANDING_OVERRIDE_LENGTH, (int)given);
    }
    *length = given;
    return _KorCopyTextToBuffer(KOR_BRANDING_OVERRIDE_NAME, buffer, length);
}

KOR_STATUS KorGetAdapterConnectionName(const KOR_DEVICE_LOCATION* location, char* buffer, uint32_t* length) {
    return KorGetDeviceConnectionName(location, buffer, length);
}

// ---- Flash part ------------------------------------------------------------------------------

bool _KorIsNoFlashId(uint16_t flashId) {
    for (uint16_t id : KOR_NO_FLASH_IDS) {
        if (id == flashId) {
            return true;
        }
    }
    return false;
}

KOR_STATUS _KorGetFlashPartInfo(uint16_t flashId, const char** name) {
    if (_KorIsNoFlashId(flashId)) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    uint16_t id = flashId;
    const KOR_FLASH_PART* part = nullptr;
    _KorLookupFlashPart(&id, &part);  // an unknown id yields the generic part
    if (name != nullptr) {
        *name = part != nullptr ? part->Name : nullptr;
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorGetFlashPartName(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.GetFlashPartName != nullptr) {
        const KOR_STATUS status = adapter->Operations.GetFlashPartName(handle, buffer, length);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    uint16_t flashId = 0;
    KOR_STATUS status = KorGetFlashId(handle, &flashId);
    if (status == KOR_SUCCESS) {
        if (adapter->FlashInfo.PartApplied != 0) {
            if (adapter->FlashInfo.Part.Name != nullptr) {
                return _KorCopyTextToBuffer(adapter->FlashInfo.Part.Name, buffer, length);
            }
            status = KOR_FLASH_DOES_NOT_EXIST;
        } else {
            const char* name = nullptr;
            status = _KorGetFlashPartInfo(flashId, &name);
            if (status == KOR_SUCCESS) {
                return _KorCopyTextToBuffer(name != nullptr ? name : "", buffer, length);
            }
        }
    }
    if (status == KOR_FLASH_DOES_NOT_EXIST) {
        _KorCopyTextToBuffer(KOR_NO_FLASH_NAME, buffer, length);
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (status == KOR_FLASH_ID_UNKNOWN) {
        char text[32];
        KorPrintStringFormattedSafe(text, sizeof(text), "Unknown [%-4.4X]", flashId);
        _KorCopyTextToBuffer(text, buffer, length);
    }
    return status;
}

// ---- Physical layer and printable text -----------------------------------------------------------

const char* _KorGetPhysicalLayerName(uint64_t value) {
    for (const KOR_PHYSICAL_LAYER_NAME& entry : kPhysicalLayerNames) {
        if (entry.Value == value) {
            return entry.Name;
        }
    }
    return "None";
}

KOR_STATUS KorGetPhysicalLayerTypeName(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length) {
    uint64_t value = 0;
    if (KorGetPhysicalLayerType(handle, &value) != KOR_SUCCESS) {
        value = 0;
    }
    const char* name = _KorGetPhysicalLayerName(value);
    if (length != nullptr) {
        if (buffer != nullptr) {
            _KorCopyTextToBuffer(name, buffer, length);
        } else {
            *length = (uint32_t)strlen(name);
        }
    }
    return KOR_INVALID_PARAMETER;  // this operation always answers 1
}

KOR_STATUS KorCopyPrintableText(const uint8_t* bytes, uint32_t count, char* buffer, uint32_t bufferSize) {
    if (bytes == nullptr || count == 0 || buffer == nullptr || bufferSize == 0) {
        KorDebugPrint(KOR_DEBUG_NAMES, "ERROR: Invalid parameter");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t used = 0;
    for (uint32_t i = 0; i < count && used + 1 < bufferSize; ++i) {
        if (bytes[i] >= 32 && bytes[i] <= 126) {
            buffer[used++] = (char)bytes[i];
        }
    }
    buffer[used] = '\0';
    return KOR_SUCCESS;
}

// ---- PHY registers by page -------------------------------------------------------------------------

KOR_STATUS KorReadPhyRegisterByPage(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.ReadPhyRegister16 == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const uint32_t address = ((page << 5) | (reg & 0x1F)) & 0xFFFF;
    return adapter->Operations.ReadPhyRegister16(handle, address, value);
}

KOR_STATUS KorWritePhyRegisterByPage(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.WritePhyRegister16 == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const uint32_t address = ((page << 5) | (reg & 0x1F)) & 0xFFFF;
    return adapter->Operations.WritePhyRegister16(handle, address, value);
}

// ---- MSI and MSI-X ------------------------------------------------------------------------------------

KOR_STATUS KorGetMsiCapabilityOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset, uint32_t* present) {
    if (offset == nullptr || present == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *offset = 0;
    *present = 0;
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint8_t* config = _KorReadAdapterConfigCopy(_KorGetAdapterFromHandle(handle));
    uint32_t found = 0;
    if (config != nullptr && _KorFindCapabilityInConfigCopy(config, KOR_PCI_CAP_MSI, &found) != nullptr) {
        *offset = found;
        *present = 1;
    }
    KOR_FREE(config);
    return KOR_SUCCESS;
}

KOR_STATUS KorGetMsixTableInfo(KOR_ADAPTER_HANDLE handle, uint32_t* locationStatus, uint32_t* tableBarAddress,
                               uint32_t* tableOffset, uint32_t* capabilityOffset, uint32_t* present) {
    if (locationStatus == nullptr || tableBarAddress == nullptr || tableOffset == nullptr ||
        capabilityOffset == nullptr || present == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *tableBarAddress = 0;
    *tableOffset = 0;
    *capabilityOffset = 0;
    *present = 0;
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint8_t* config = _KorReadAdapterConfigCopy(_KorGetAdapterFromHandle(handle));
    uint32_t found = 0;
    if (config != nullptr && _KorFindCapabilityInConfigCopy(config, KOR_PCI_CAP_MSIX, &found) != nullptr &&
        found + 8 <= KOR_PCI_CONFIG_SIZE) {
        const uint32_t table = _KorConfigDword(config, found + 4);
        const uint32_t barOffset = 0x10 + 4 * (table & 0x3);
        const uint32_t bar = _KorConfigDword(config, barOffset);
        // A 64-bit BAR carries its high half in the next BAR; the slot takes 32 bits.
        *tableBarAddress = bar & ~0xFu;
        *tableOffset = table & ~0x3u;
        *capabilityOffset = found;
        *present = 1;
        uint32_t barValue = *tableBarAddress;
        *locationStatus = KorGetMsixTableLocation(handle, &barValue);
    }
    KOR_FREE(config);
    return KOR_SUCCESS;
}

KOR_STATUS KorGetMsixCapabilityByVectorMask(KOR_ADAPTER_HANDLE handle, uint32_t* vectorMask, uint64_t* tableAddress,
                                            uint32_t* tableOffset, uint32_t* capabilityOffset, bool* present) {
    if (vectorMask == nullptr || tableAddress == nullptr || tableOffset == nullptr || capabilityOffset == nullptr ||
        present == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t locationStatus = 0;
    uint32_t bar = 0;
    uint32_t found = 0;
    const KOR_STATUS status = KorGetMsixTableInfo(handle, &locationStatus, &bar, tableOffset, capabilityOffset, &found);
    *present = status == KOR_SUCCESS && found != 0;
    uint32_t mask = 0;
    if (*present && KorGetMsixTableLocation(handle, &mask) != KOR_SUCCESS) {
        mask = 0;
    }
    *vectorMask = *present ? mask : 0;
    *tableAddress = *present ? bar : 0;
    return status;
}

KOR_STATUS KorReadMsixWindow32(KorAdapter* adapter, uintptr_t window, uint32_t size, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (adapter == nullptr || window == 0 || offset >= size) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    *value = KorReadRegister32Ex(adapter, window + offset);
    return KOR_SUCCESS;
}

KOR_STATUS KorWriteMsixWindow32(KorAdapter* adapter, uintptr_t window, uint32_t size, uint32_t offset, uint32_t value) {
    if (adapter == nullptr || window == 0 || offset >= size) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    return KorWriteRegister32Ex(adapter, window + offset, value) ? KOR_SUCCESS : KOR_REGISTER_ACCESS_FAILED;
}
