// The 10-gigabit family's operations for an adapter whose firmware runs its recovery image. Tqk
// and Vqh still serve the function's MAC address from their PFA as in normal mode. The
// generations with one NVM image (Tqe, both Tqf forms) are rebuilt by the generic recovery flow:
// their ETrack id and LAN MAC addresses are read from the NVM areas that survive (words
// 0x25/0x26; pointer word 0x37 + 3 x function), and the routines of their recovery rows restore
// the LAN MAC addresses of both ports (pointer word 0x37, + 3 for port 1) and the SAN MAC
// addresses (pointer word 0x27 + 1) into the new image.
#include "families/parvox/vem_parvox_operations.h"
#include "devices/vem_device.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "preserve/vem_preserve.h"
#include "recovery/vem_recovery.h"

namespace {

constexpr uint32_t kETrackLowWord = 0x25;
constexpr uint32_t kLanMacPointer = 0x37;
constexpr uint32_t kSanMacPointer = 0x27;
constexpr uint32_t kMacWords = 3;
constexpr uint32_t kSanMacWords = 6;
constexpr uint32_t kLanMacSourceId = 6;
constexpr uint32_t kSanMacSourceId = 8;
constexpr uint32_t kLanMacPort1Id = 3;
// The adapter offset a location resolves to when its pointer leads nowhere.
constexpr uint32_t kNoAdapterOffset = 0xFFFF;

VEM_NVM_LOCATION _VemParvoxSource(uint32_t pointer, uint32_t size, uint32_t id) {
    VEM_NVM_LOCATION s = {};
    s.Type = VEM_NVM_LOCATION_POINTER;
    s.Offset1 = pointer;
    s.Size = size;
    s.Mask = 0xFFFF;
    s.Id = id;
    return s;
}

// The steps both restorations share: the image record and the source record resolved (a
// location that is not set is no failure), the copy made, parameter mode honoured. `place`
// moves the source inside its area once it resolved. True when it went well.
bool _VemParvoxRestore(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                       VEM_NVM_LOCATION* deviceRecord, VEM_NVM_LOCATION source, uint32_t place) {
    VEM_NVM_OFFSET at = {};
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &at, *imageRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Image NVM location (0x%X 0x%X 0x%X) is not set.\n", imageRecord->Offset1, imageRecord->Offset2,
                      imageRecord->Offset3);
    } else if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return false;
    }
    VEM_NVM_OFFSET from = {};
    status = _VemGetNvmLocation(device, &from, source);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Device NVM location (0x%X 0x%X 0x%X) is not set.\n", source.Offset1, source.Offset2,
                      source.Offset3);
    } else if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return false;
    }
    bool ok = true;
    if (status == VEM_SUCCESS && from.Offset == kNoAdapterOffset) {
        // Nowhere on the adapter: the words at the image record's location are copied instead,
        // and the item still counts as not restored.
        source = *imageRecord;
        ok = false;
    } else {
        source.Offset2 = place;
    }
    if ((deviceRecord->Attribute & VEM_PRESERVE_ATTR_GET_PARAMETERS) != 0) {
        source.Attribute = VEM_PRESERVE_ATTR_GET_PARAMETERS;
    }
    status = _VemPreserveNvmRecord(device, image, imageRecord, &source);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
        ok = false;
    }
    if ((deviceRecord->Attribute & VEM_PRESERVE_ATTR_GET_PARAMETERS) != 0) {
        *deviceRecord = source;
    }
    return ok;
}

}  // namespace

VEM_STATUS _VemTqkMacAddressFromSecureArea(VEM_FUNCTION* function) {
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_STATUS status = _VemTqkReadMacAddress(function, VEM_MAC_ADDRESS_LAN, function->LanMac);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemTqkReadMacAddress error", status);
    }
    return status;
}

VEM_STATUS _VemParvoxReadETrackIdFromSecureArea(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_LOCATION location = {};
    location.Type = VEM_NVM_LOCATION_DIRECT;
    location.Offset1 = kETrackLowWord;
    const VEM_STATUS status = _VemGenReadETrackIdFromSecureArea(device, location);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenReadETrackIdFromSecureArea error", status);
    }
    return status;
}

VEM_STATUS _VemParvoxReadMacAddressFromSecureArea(VEM_FUNCTION* function) {
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_DEVICE_LOCATION pci = _VemGetFunctionLocation(function);
    VEM_NVM_LOCATION location = {};
    location.Type = VEM_NVM_LOCATION_POINTER;
    location.Offset1 = kLanMacPointer;
    location.Offset2 = kMacWords * ((pci.DeviceFunction >> 5) & 0x7);
    return _VemGenReadMacAddressFromSecureArea(function, location);
}

VEM_STATUS _VemParvoxRecoveryMacAddress(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                        VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        VemDebugTrace("Cannot restore LAN MAC address for port %d.\n", 0);
        return VEM_RECOVERY_ERROR;
    }
    const uint32_t port = imageRecord->Id == kLanMacPort1Id ? 1 : 0;
    if (!_VemParvoxRestore(device, image, imageRecord, deviceRecord,
                           _VemParvoxSource(kLanMacPointer, kMacWords, kLanMacSourceId), port * kMacWords)) {
        VemDebugTrace("Cannot restore LAN MAC address for port %d.\n", port);
        return VEM_RECOVERY_ERROR;
    }
    VemDebugTrace("LAN MAC addresses for port %d restored successfully.\n", port);
    return VEM_SUCCESS;
}

VEM_STATUS _VemParvoxRecoverySanMacAddresses(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                             VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr ||
        !_VemParvoxRestore(device, image, imageRecord, deviceRecord,
                           _VemParvoxSource(kSanMacPointer, kSanMacWords, kSanMacSourceId), 1)) {
        VemDebugTrace("Cannot restore SAN MAC addresses.\n");
        return VEM_RECOVERY_ERROR;
    }
    VemDebugTrace("SAN MAC addresses restored successfully.\n");
    return VEM_SUCCESS;
}

void VemParvoxInstallRecoveryRoutines() {
    VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_MAC_ADDRESS, _VemParvoxRecoveryMacAddress);
    VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_SAN_MAC_ADDRESSES, _VemParvoxRecoverySanMacAddresses);
}
