// Adapter family classification and the option-ROM combination tests on PCI ids.
#include "zor_platform.h"

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "zor_status.h"

namespace {

// The claiming module's own classification of the ids, asked through the module registry
// (0 when no module that claims them is registered).
KOR_MAC_TYPE _ZorMacTypeOfIds(const ZOR_4PART_DEVICE_ID* ids) {
    if (ids == nullptr) {
        return KOR_MAC_TYPE_NONE;
    }
    const KOR_VENDOR_INFORMATION information = {ids->VendorId, ids->DeviceId, ids->SubsystemVendorId,
                                                ids->SubsystemDeviceId, 0};
    return _KorGetMacTypeFromIds(&information);
}

}  // namespace

ZOR_ADAPTER_FAMILY _ZorClassifyAdapter(uint64_t macType, uint32_t moduleId, uint16_t deviceId) {
    const ZOR_ADAPTER_FAMILY byFacts = KorGetMacTypeGenerationClass(macType, deviceId);
    // The admin-command generation keeps its class; a family may give every other device its
    // module claims one class.
    if (byFacts == ZOR_FAMILY_10G_ADMIN) {
        return byFacts;
    }
    const KOR_FAMILY_FACTS* family = KorGetFamilyFacts(moduleId);
    if (family != nullptr && family->ClaimedDeviceClass != KOR_GENERATION_CLASS_NONE) {
        return family->ClaimedDeviceClass;
    }
    if (KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_CLASS_BY_MAC_TYPE_ONLY)) {
        return byFacts;
    }
    if (family != nullptr && KorIsDeviceIdListed(family->ClassDeviceIds, family->ClassDeviceIdCount, deviceId)) {
        return family->ListedDeviceClass;
    }
    return byFacts;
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

bool _ZorTakesUefiPxeAarch64Combo(const ZOR_4PART_DEVICE_ID* ids) {
    return KorMacTypeHasTrait(_ZorMacTypeOfIds(ids), KOR_MAC_TRAIT_COMBO_UEFI_PXE_AARCH64);
}

bool _ZorTakesUefiPxeCombo(const ZOR_4PART_DEVICE_ID* ids) {
    return KorMacTypeHasTrait(_ZorMacTypeOfIds(ids), KOR_MAC_TRAIT_COMBO_UEFI_PXE);
}
