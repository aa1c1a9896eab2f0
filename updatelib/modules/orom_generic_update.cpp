// The option-ROM write of the families with one NVM bank: the option ROM built from the FLB
// file (or taken from the NVM image) written over the flash's option-ROM area, the preboot
// words brought in line with it, then the area verified.
#include <cstring>

#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom_update.h"
#include "zor.h"

namespace {

// The image to write into `image` (`room` bytes): from the FLB file when one is configured,
// else the option-ROM module of the NVM image.
VEM_STATUS _VemGenGetOromToWrite(VEM_DEVICE* device, uint8_t* image, uint32_t room, uint32_t* size) {
    if (device->OromModule.ImagePath[0] != '\0') {
        return _VemOromBuildFromFile(device, image, room, size);
    }
    if (device->NvmModule.ImagePath[0] != '\0') {
        *size = room;
        return _VemGetOromFromNvmImage(device, image, size);
    }
    // Neither an FLB file nor an NVM image: nothing can be written, and nothing was.
    VemDebugTrace("No option-ROM source configured\n");
    return VEM_STATUS_BAD_PARAMETER;
}

// Writes the image, records its versions and preboot words and verifies it.
VEM_STATUS _VemGenWriteOrom(VEM_DEVICE* device, KOR_ADAPTER_HANDLE adapter, const uint8_t* image, uint32_t size) {
    VEM_STATUS status = _VemWriteOromImage(device, image, size, VEM_GEN_OROM_WRITE_FLAGS);
    if (status != VEM_SUCCESS) {
        return status == VEM_OROM_AUTHENTICATION_REFUSED ? status : VEM_OROM_UPDATE_ERROR;
    }
    const KOR_STATUS checksum = KorUpdateEepromChecksumAndCrc(adapter);
    if (checksum != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorUpdateEepromChecksumAndCrc error", checksum);
        return VEM_OROM_UPDATE_ERROR;
    }
    if ((VemOptionFlags & VEM_OPTION_SKIP_VERIFICATION) != 0) {
        VemLogMessage(VEM_LOG_INFO, "\tOROM verification skipped.\n");
        return VEM_SUCCESS;
    }
    return _VemVerifyOrom(device, image, size, VemShowProgress);
}

}  // namespace

VEM_STATUS _VemGenUpdateOrom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_STATE& state = device->OromModule.ModuleState;
    state.State = VEM_MODULE_IN_PROGRESS;
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    VEM_STATUS status = VEM_SUCCESS;
    uint8_t supported = 0;
    uint32_t area = 0;
    ZOR_STATUS zor = ZOR_SUCCESS;
    if ((VemOptionFlags & VEM_OPTION_KEEP_OROM) != 0 || device->OromModule.Skip != 0) {
        VemLogMessage(VEM_LOG_INFO, "\tSkip OROM update.\n");
    } else if (ZorGetFlashSupportInformation(adapter, &supported) != ZOR_SUCCESS || supported == 0) {
        VemLogMessage(VEM_LOG_WARNING, "\tOROM is disabled or not supported on this adapter.\n");
        status = VEM_OROM_UPDATE_ERROR;
    } else if ((zor = ZorGetMaximumOpRomSize(adapter, &area)) != ZOR_SUCCESS || area == 0) {
        if (zor == ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED)) {
            VemLogMessage(VEM_LOG_WARNING, "\tNo Option ROM.\n");
        }
        status = VEM_OROM_UPDATE_ERROR;
    } else {
        // Room for what the FLB file may compose, so that an image larger than the area is
        // told as such rather than as a failed build.
        const uint32_t room = area > VEM_OROM_BUFFER_SIZE ? area : VEM_OROM_BUFFER_SIZE;
        uint8_t* image = (uint8_t*)KOR_ALLOCATE(room);
        uint32_t size = 0;
        if (image == nullptr) {
            status = VEM_STATUS_NO_MEMORY;
        } else if ((status = _VemGenGetOromToWrite(device, image, room, &size)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("Option-ROM image error", status);
        } else if (size > area) {
            VemLogMessage(VEM_LOG_ERROR, "\tOROM image size exceeds Flash size.\n");
            status = VEM_OROM_IMAGE_TOO_LARGE;
        } else {
            status = _VemGenWriteOrom(device, adapter, image, size);
        }
        KOR_FREE(image);
    }
    state.State = VEM_MODULE_DONE;
    state.Result = VemFilterReturnCode(status, VEM_OROM_UPDATE_ERROR);
    return status;
}
