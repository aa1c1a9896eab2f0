// The 10-gigabit family's LESM preservation item: the board's LESM words are kept when the
// device's words and both ETrack ids are at least the versions that carry them.
#include "families/parvox/vem_parvox_preserve.h"
#include "log/vem_log.h"

namespace {

constexpr uint32_t VEM_LESM_VERSION_WORD = 0x29;
constexpr uint32_t VEM_LESM_DEVICE_VERSION_ABOVE = 0x403F;
constexpr uint32_t VEM_LESM_IMAGE_VERSION_FROM = 0x4040;
constexpr uint32_t VEM_LESM_ETRACK_FROM = 0x800008F0;
constexpr uint32_t VEM_ETRACK_LOW_WORD = 0x2D;
constexpr uint32_t VEM_ETRACK_HIGH_WORD = 0x2E;

}  // namespace

VEM_STATUS _VemParvoxPreserveLesm(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                  VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    KOR_VENDOR_INFORMATION identity = {};
    const KOR_STATUS read = device->Ops->GetVendorInformation(device->Context, &identity);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetVendorInformation error", read);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    if (identity.SubsystemVendorId != VEM_LESM_SUBSYSTEM_VENDOR_ID || identity.SubsystemId != VEM_LESM_SUBSYSTEM_ID) {
        return VEM_STATUS_SUCCESS;
    }
    uint16_t deviceVersion = 0;
    uint16_t imageVersion = 0;
    if (device->Ops->ReadEeprom16(device->Context, VEM_LESM_VERSION_WORD, &deviceVersion) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_DEVICE_ERROR);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    VEM_STATUS status = _VemGetImageValue16(image, VEM_LESM_VERSION_WORD, &imageVersion);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    if (deviceVersion <= VEM_LESM_DEVICE_VERSION_ABOVE || imageVersion < VEM_LESM_IMAGE_VERSION_FROM) {
        return VEM_STATUS_SUCCESS;
    }
    uint32_t deviceETrack = 0;
    if (device->Ops->ReadETrackId(device->Context, &deviceETrack) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadETrackId error", VEM_PRESERVE_DEVICE_ERROR);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    if (deviceETrack < VEM_LESM_ETRACK_FROM) {
        return VEM_STATUS_SUCCESS;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    status = _VemGetImageValue16(image, VEM_ETRACK_LOW_WORD, &low);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetImageValue16(image, VEM_ETRACK_HIGH_WORD, &high);
    }
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    uint32_t imageETrack = 0;
    if ((high >> 12) == 8) {
        imageETrack = ((uint32_t)high << 16) | low;
    } else if ((high & 0x8000) == 0) {
        imageETrack = ((uint32_t)low << 16) | high;
    } else {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (imageETrack < VEM_LESM_ETRACK_FROM) {
        return VEM_STATUS_SUCCESS;
    }
    return _VemPreserveNvmRecord(device, image, imageRecord, deviceRecord);
}
