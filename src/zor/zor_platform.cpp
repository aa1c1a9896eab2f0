// Adapter family classification and the 100-gigabit device-class tests.
#include "zor_platform.h"

#include "gemlo_mac_types.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"
#include "zor_status.h"

namespace {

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

// The 100-gigabit module's own classification of the ids, asked through the module registry
// (0 when the module is not registered).
KOR_MAC_TYPE _ZorVexaClassOf(const ZOR_4PART_DEVICE_ID* ids) {
    if (ids == nullptr) {
        return KOR_MAC_TYPE_NONE;
    }
    const KOR_VENDOR_INFORMATION information = {ids->VendorId, ids->DeviceId, ids->SubsystemVendorId,
                                                ids->SubsystemDeviceId, 0};
    return _KorModuleGetMacTypeFromIds(&information, KOR_MODULE_100G);
}

}  // namespace

ZOR_ADAPTER_FAMILY _ZorClassifyAdapter(uint64_t macType, uint32_t moduleId, uint16_t deviceId) {
    if (macType == KOR_MAC_TYPE_PARVOX_TQK) {
        return ZOR_FAMILY_10G_ADMIN;
    }
    if (moduleId == KOR_MODULE_10G) {
        return ZOR_FAMILY_10G;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQC) {
        return 3;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQD) {
        return 2;
    }
    if (deviceId == 0x1003 || deviceId == 0x1005) {
        return 4;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQE) {
        return 5;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQA || macType == KOR_MAC_TYPE_GEMLO_GQF) {
        return 6;
    }
    if (_ZorInRange(macType, KOR_MAC_TYPE_GEMLO_GQB, KOR_MAC_TYPE_GEMLO_GQH)) {
        return 7;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQI) {
        return 8;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQK || macType == KOR_MAC_TYPE_GEMLO_GQL) {
        return 9;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQU) {
        return 10;
    }
    if (_ZorInRange(macType, KOR_MAC_TYPE_GEMLO_GQY, KOR_MAC_TYPE_GEMLO_GQAA)) {
        return _ZorIsGqwGqvDevice(deviceId) ? 11 : 12;
    }
    if (_ZorInRange(macType, KOR_MAC_TYPE_GEMLO_GQHBLAN, KOR_MAC_TYPE_GEMLO_GQHL)) {
        return _ZorIsGqoGroupDevice(deviceId) ? 12 : ZOR_FAMILY_NONE;
    }
    if (macType == KOR_MAC_TYPE_GEMLO_GQM || macType == KOR_MAC_TYPE_GEMLO_GQN) {
        return 13;
    }
    if (_ZorInRange(macType, KOR_MAC_TYPE_GEMLO_GQS, KOR_MAC_TYPE_GEMLO_GQAB) || macType == KOR_MAC_TYPE_GEMLO_GQAG) {
        return 15;
    }
    if (_ZorInRange(macType, KOR_MAC_TYPE_PARVOX_TQA, KOR_MAC_TYPE_PARVOX_TQF_X)) {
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
