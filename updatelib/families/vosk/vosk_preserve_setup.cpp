// The gigabit family's setup-words item: the device's words are copied, but under the OEM-D
// option the image's own OEM-D bit stays.
#include "core/vem_options.h"
#include "families/vosk/vem_vosk_preserve.h"
#include "log/vem_log.h"

namespace {

constexpr uint32_t VEM_SETUP_OEM_D_WORD = 0x33;
constexpr uint16_t VEM_SETUP_OEM_D_BIT = 0x2000;

}  // namespace

VEM_STATUS _VemGqaiPreserveSetup(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                 VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool oemD = VemAreOptionFlagsSet(VEM_OPTION_OEM_D);
    uint16_t remembered = 0;
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (oemD) {
        status = _VemGetImageValue16(image, VEM_SETUP_OEM_D_WORD, &remembered);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
    }
    status = _VemPreserveNvmRecord(device, image, imageRecord, deviceRecord);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
        return status;
    }
    if (oemD) {
        uint16_t copied = 0;
        status = _VemGetImageValue16(image, VEM_SETUP_OEM_D_WORD, &copied);
        if (status == VEM_STATUS_SUCCESS) {
            copied = (uint16_t)((copied & ~VEM_SETUP_OEM_D_BIT) | (remembered & VEM_SETUP_OEM_D_BIT));
            status = _VemSetImageValue16(image, VEM_SETUP_OEM_D_WORD, copied);
        }
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
        }
    }
    return status;
}
