// Where the VPD lies on the adapter and in an image: the place the device's preserve rule for
// the VPD names, resolved on either side.
#include "adapters/vem_gen_update.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "preserve/vem_preserve.h"

namespace {

// The device's preserve rule for the VPD (structure version read where the family has one).
VEM_STATUS _VemGenVpdRule(const VEM_NVM_SOURCE* source, VEM_NVM_LOCATION* rule) {
    uint32_t version = 0;
    if (_VemIsNvmStructureVersioned(source)) {
        const VEM_STATUS status = _VemGetNvmStruct(source, &version);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmStruct error", status);
            return status;
        }
    }
    *rule = VEM_NVM_LOCATION{};
    const VEM_STATUS status = _VemGetPreserveRecord(source, version, VEM_ITEM_VPD, rule);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetPreserveRecord error", status);
        return status;
    }
    if (rule->Id != VEM_ITEM_VPD) {
        VEM_TRACE_FAILURE("No VPD preserve record", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenVpdOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* wordOffset) {
    if (device == nullptr || wordOffset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_LOCATION rule = {};
    VEM_STATUS status = _VemGenVpdRule(&source, &rule);
    if (status != VEM_SUCCESS) {
        return status;
    }
    VEM_NVM_OFFSET offset = {};
    status = image != nullptr ? _VemGetNvmLocationFromBuffer(&source, image, &offset, rule)
                              : _VemGetNvmLocation(&source, &offset, rule);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE(image != nullptr ? "_VemGetNvmLocationFromBuffer error" : "_VemGetNvmLocation error", status);
        return status;
    }
    *wordOffset = offset.Type == VEM_OFFSET_WORD ? offset.Offset : offset.Offset / 2;
    return VEM_SUCCESS;
}

}  // namespace

VEM_STATUS _VemGenGetVpdOffset(VEM_DEVICE* device, uint32_t /*selector*/, uint32_t* wordOffset) {
    return _VemGenVpdOffset(device, nullptr, wordOffset);
}

VEM_STATUS _VemGenGetVpdOffsetFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* wordOffset) {
    if (image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return _VemGenVpdOffset(device, image, wordOffset);
}
