// Adapter family classification and the 100-gigabit device-class tests.
#include "zor_platform.h"

#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "vexa_i.h"
#include "zor_status.h"

namespace {

// PCI configuration record handed to the 100-gigabit classification, and the places of the
// identity fields in it.
constexpr uint32_t kPciRecordSize = 256;
constexpr uint32_t kPciSubsystemVendorOffset = 44;
constexpr uint32_t kPciSubsystemIdOffset = 46;

bool _ZorInRange(uint64_t value, uint64_t low, uint64_t high) { return value >= low && value <= high; }

bool _ZorIsGqwGqvDevice(uint16_t deviceId) {
    return _ZorInRange(deviceId, 0x1049, 0x104D) || deviceId == 0x10C4 || deviceId == 0x10C5;
}

bool _ZorIsGqoGroupDevice(uint16_t deviceId) {
    static constexpr uint16_t kIds[] = {0x10EA, 0x10EB, 0x10EF, 0x10F0, 0x1502, 0x1503, 0x153A, 0x153B, 0x1559, 0x155A};
    for (uint16_t id : kIds) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

KOR_MAC_TYPE _ZorVexaClassOf(const ZOR_4PART_DEVICE_ID* ids) {
    if (ids == nullptr) {
        return 0;
    }
    uint8_t* record = static_cast<uint8_t*>(KOR_ALLOCATE(kPciRecordSize));
    if (record == nullptr) {
        return 0;
    }
    auto put16 = [record](uint32_t offset, uint16_t value) {
        record[offset] = (uint8_t)value;
        record[offset + 1] = (uint8_t)(value >> 8);
    };
    put16(0, ids->VendorId);
    put16(2, ids->DeviceId);
    put16(kPciSubsystemVendorOffset, ids->SubsystemVendorId);
    put16(kPciSubsystemIdOffset, ids->SubsystemDeviceId);
    KOR_MAC_TYPE macType = _KorVexaGetMacTypeFromPci(record);
    KOR_FREE(record);
    return macType;
}

}  // namespace

ZOR_ADAPTER_FAMILY _ZorClassifyAdapter(uint64_t macType, uint32_t moduleId, uint16_t deviceId) {
    if (macType == 0x30007) {
        return ZOR_FAMILY_10G_ADMIN;
    }
    if (moduleId == KOR_MODULE_10G) {
        return ZOR_FAMILY_10G;
    }
    if (macType == 1) {
        return 3;
    }
    if (macType == 3) {
        return 2;
    }
    if (deviceId == 0x1003 || deviceId == 0x1005) {
        return 4;
    }
    if (macType == 6) {
        return 5;
    }
    if (macType == 7 || macType == 8) {
        return 6;
    }
    if (_ZorInRange(macType, 11, 13)) {
        return 7;
    }
    if (macType == 20) {
        return 8;
    }
    if (macType == 30 || macType == 31) {
        return 9;
    }
    if (macType == 40) {
        return 10;
    }
    if (_ZorInRange(macType, 50, 52)) {
        return _ZorIsGqwGqvDevice(deviceId) ? 11 : 12;
    }
    if (_ZorInRange(macType, 53, 55)) {
        return _ZorIsGqoGroupDevice(deviceId) ? 12 : ZOR_FAMILY_NONE;
    }
    if (macType == 63 || macType == 64) {
        return 13;
    }
    if (_ZorInRange(macType, 66, 70) || macType == 72) {
        return 15;
    }
    if (_ZorInRange(macType, 0x30001, 0x30005)) {
        return ZOR_FAMILY_10G;
    }
    if (macType == KOR_MAC_TYPE_SELK || macType == KOR_MAC_TYPE_SELK_SQD) {
        return ZOR_FAMILY_40G;
    }
    if (_ZorInRange(macType, KOR_MAC_TYPE_VEXA, KOR_MAC_TYPE_VEXA_VQF)) {
        return ZOR_FAMILY_100G;
    }
    return ZOR_FAMILY_NONE;
}

ZOR_ADAPTER_FAMILY _ZorGetAdapterFamily(KOR_ADAPTER_HANDLE adapter) {
    if (adapter == nullptr) {
        _ZorError(ZOR_BAD_PARAMETER);
        return ZOR_FAMILY_NONE;
    }
    KOR_DEVICE_LOCATION location = {};
    if (KorGetAdapterLocation(adapter, &location) != KOR_SUCCESS) {
        return ZOR_FAMILY_NONE;
    }
    uint32_t moduleId = KorGetDeviceModuleId(&location);
    if (moduleId >= KOR_MODULE_ID_COUNT) {
        return ZOR_FAMILY_NONE;
    }
    KOR_VENDOR_INFORMATION information = {};
    if (KorGetVendorInformation(adapter, &information) != KOR_SUCCESS) {
        return ZOR_FAMILY_NONE;
    }
    return _ZorClassifyAdapter(KorGetMacType(adapter), moduleId, information.DeviceId);
}

bool _ZorIsVexaVqaDevice(const ZOR_4PART_DEVICE_ID* ids) { return _ZorVexaClassOf(ids) == KOR_MAC_TYPE_VEXA_VQA; }

bool _ZorIsVexaVqfDevice(const ZOR_4PART_DEVICE_ID* ids) { return _ZorVexaClassOf(ids) == KOR_MAC_TYPE_VEXA_VQF; }
