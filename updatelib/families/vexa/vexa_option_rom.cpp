// The 100-gigabit family's option-ROM answers: the recovery-mode inventory, whether the
// device has an option-ROM area, whether a function's option ROM is enabled in the NVM
// features, and the size limit the family reports.
#include "devices/vem_device_init.h"
#include "families/vexa/vem_vexa_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "zor.h"

VEM_STATUS _VemVexaRecoveryInventoryOrom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemDoubleBankDeviceIsOromUpdateSupported(device)) {
        VemSetStateAndReason(&device->OromModule.ModuleState,
                             device->OromModule.ImagePath[0] != '\0'
                                 ? VemOromDecision(VEM_MODULE_SKIPPED, VEM_SKIP_RECOVERY_MODE)
                                 : VemOromDecision(VEM_MODULE_NONE, 0));
        return VEM_SUCCESS;
    }
    // The recovery inventory of the generic families reads nothing a recovery firmware keeps
    // apart from the running option ROM: the normal inventory serves.
    return _VemGenInventoryOrom(device);
}

VEM_STATUS _VemVexaIsOromSupported(VEM_DEVICE* device, bool* supported) {
    if (device == nullptr || supported == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t answer = 0;
    const ZOR_STATUS status = ZorGetFlashSupportInformation(_VemGetDeviceAdapterHandle(device), &answer);
    *supported = status == ZOR_SUCCESS && answer != 0;
    // A device without an option-ROM area is an answer, not a failure.
    if (status == ZOR_SUCCESS || status == ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED) ||
        status == ZorStatusValue(ZOR_FLASH_UNSUPPORTED)) {
        return VEM_SUCCESS;
    }
    return VEM_OROM_DEVICE_ERROR;
}

VEM_STATUS _VemVexaIsOromEnabled(VEM_DEVICE* device, bool* enabled) {
    if (device == nullptr || enabled == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint32_t pf = 0;
    if (_ZorGetPortNumber(adapter, &pf) != ZOR_SUCCESS) {
        return VEM_OROM_DEVICE_ERROR;
    }
    uint16_t element[3] = {};
    uint32_t count = 0;
    const uint32_t feature = pf << 8 | VEM_VEXA_FEATURE_OROM_ENABLE;
    if (KorReadNvmFeatureConfig(adapter, feature, element, sizeof element, &count) != KOR_SUCCESS || count == 0) {
        return VEM_OROM_DEVICE_ERROR;
    }
    if (element[2] != VEM_VEXA_OROM_ENABLED && element[2] != VEM_VEXA_OROM_DISABLED) {
        return VEM_OROM_DEVICE_ERROR;
    }
    *enabled = element[2] == VEM_VEXA_OROM_ENABLED;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaGetOromLimit(uint32_t* limit) {
    if (limit == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    *limit = VEM_VEXA_OROM_LIMIT;
    return VEM_SUCCESS;
}
