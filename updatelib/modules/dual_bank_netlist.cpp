// The netlist module of the dual-bank devices: its identifier on the device (running or
// pending bank), the inventory that decides whether the configured image must be written, the
// signature check by the firmware, the write into the free bank and the byte-for-byte
// verification against a bank.
//
// In flash the module is a 4-byte module header followed by the netlist; an image file may
// lack the header, and then the running bank's header is put in front of it for the write.
#include <cstring>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/modules_internal.h"
#include "modules/vem_netlist.h"

namespace {

// Internal statuses of the netlist steps.
constexpr VEM_STATUS kNetlistImageTooLarge = 106;
constexpr VEM_STATUS kNetlistDiffers = 115;

// Flags of the firmware's check that a netlist image may replace the running one.
constexpr uint32_t kNetlistValidateFlags = 0x3D;
// Write flag: the write may replace an update that waits for activation.
constexpr uint32_t kNetlistReplacePendingFlag = 0x40000;
// Bytes after the module header that give the netlist length: word x 4 + 4 bytes.
constexpr uint32_t kNetlistLengthUnit = 4;

bool _NetlistHasMinSrev(const VEM_DEVICE* device) {
    return device->SrevModule.MinSrevValid[VEM_FLASH_MODULE_NETLIST] == 1;
}
bool _NetlistInRecovery(const VEM_DEVICE* device) { return (device->State & VEM_STATE_RECOVERY_MODE) != 0; }

void _NetlistSkip(VEM_DEVICE* device, uint32_t reason) {
    device->NetlistModule.ModuleState.State = VEM_MODULE_SKIPPED;
    device->NetlistModule.ModuleState.Reason = reason;
}

// A flat byte image over the file (not owned).
VEM_IMAGE_HANDLE _NetlistFileImage(uint8_t* file, uint32_t length) {
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = file;
    image.BufferSize = length;
    image.Payload = file;
    image.PayloadSize = length;
    return image;
}

bool _NetlistFileHasHeader(VEM_DEVICE* device, uint8_t* file, uint32_t length) {
    const VEM_IMAGE_HANDLE image = _NetlistFileImage(file, length);
    bool contained = false;
    return length >= VEM_NETLIST_MODULE_HEADER_BYTES &&
           _VemIsTlvContainedInNetlistImage(device, &image, &contained) == VEM_SUCCESS && contained;
}

// The image to hand to the firmware: the file, with the running bank's module header in front
// when the file has none. *image is a new buffer (the caller frees it); *fileLength the
// length of the file alone. 0, the file reader's status, 103, 8.
VEM_STATUS _NetlistImageWithHeader(VEM_DEVICE* device, uint8_t** image, uint32_t* imageLength, uint32_t* fileLength) {
    uint8_t* file = nullptr;
    uint32_t length = 0;
    VEM_STATUS status = _VemModulesLoadFile(device->NetlistModule.ImagePath, &file, &length);
    if (status != VEM_SUCCESS) {
        return status;
    }
    *fileLength = length;
    if (_NetlistFileHasHeader(device, file, length)) {
        *image = file;
        *imageLength = length;
        return VEM_SUCCESS;
    }
    uint8_t* joined = (uint8_t*)KOR_ALLOCATE(VEM_NETLIST_MODULE_HEADER_BYTES + length);
    if (joined == nullptr) {
        VEM_TRACE_FAILURE("KOR_ALLOCATE error", VEM_STATUS_NO_MEMORY);
        KOR_FREE(file);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemDoubleBankDeviceCopyNetlistHeaderFromActiveBank(device, joined);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceCopyNetlistHeaderFromActiveBank error", status);
        KOR_FREE(joined);
        KOR_FREE(file);
        return status;
    }
    memcpy(joined + VEM_NETLIST_MODULE_HEADER_BYTES, file, length);
    KOR_FREE(file);
    *image = joined;
    *imageLength = VEM_NETLIST_MODULE_HEADER_BYTES + length;
    return VEM_SUCCESS;
}

// What an update that is required comes to: skipped while another update waits for
// activation (unless FORCE UPDATE), else the firmware's signature check when the device keeps
// a minimum security revision for the netlist.
VEM_STATUS _NetlistRequiredUpdate(VEM_DEVICE* device, bool pending, VEM_STATUS status) {
    if (pending && _NetlistInRecovery(device)) {
        _NetlistSkip(device, VEM_SKIP_RECOVERY_REVERT);
        return status;
    }
    if (pending && device->ForceUpdate == 0) {
        _NetlistSkip(device, VEM_SKIP_PENDING_REBOOT);
        return status;
    }
    if (!_NetlistHasMinSrev(device)) {
        return status;
    }
    const VEM_STATUS signature = _VemValidateNetlistSignature(device);
    if (signature == VEM_SUCCESS || signature == VEM_STATUS_NOT_SUPPORTED) {
        return VEM_SUCCESS;
    }
    if (signature == VEM_LOWER_SECURITY_REVISION) {
        VemDebugTrace("Netlist for update has lower security revision.");
        _NetlistSkip(device, VEM_SKIP_ROLLBACK_BLOCKED);
        return status;
    }
    _NetlistSkip(device, VEM_SKIP_VALIDATION_FAILED);
    return signature;
}

}  // namespace

bool _VemDoubleBankDeviceIsNetlistSupported(VEM_DEVICE* /*device*/) { return true; }

VEM_STATUS _VemGetNetlistBankOffsets(VEM_DEVICE* device, uint32_t* running, uint32_t* free) {
    if (device == nullptr || (running == nullptr && free == nullptr)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    // The access layer knows the family's layout: the running bank, the bank size and the
    // pointer word of the first bank; the free bank is the other one.
    uint32_t active = 0;
    uint32_t size = 0;
    uint32_t pointerWord = 0;
    KOR_STATUS status = KorGetFlashModuleOffset(handle, VEM_FLASH_MODULE_NETLIST, &active);
    if (status == KOR_SUCCESS) {
        status = KorGetFlashModuleSize(handle, VEM_FLASH_MODULE_NETLIST, &size);
    }
    if (status == KOR_SUCCESS) {
        status = KorGetFlashModulePointerOffset(handle, VEM_FLASH_MODULE_NETLIST, &pointerWord);
    }
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashModuleOffset error", status);
        return VEM_DEVICE_ERROR;
    }
    uint16_t pointer = 0;
    const VEM_STATUS read = _VemReadEeprom16(device, pointerWord, &pointer);
    if (read != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", read);
        return VEM_DEVICE_ERROR;
    }
    const uint32_t first = 2 * _VemModulesPointerWords(pointer);
    if (running != nullptr) {
        *running = active;
    }
    if (free != nullptr) {
        *free = active == first ? first + size : first;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceCopyNetlistHeaderFromActiveBank(VEM_DEVICE* device, uint8_t* header) {
    if (device == nullptr || header == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t running = 0;
    VEM_STATUS status = _VemGetNetlistBankOffsets(device, &running, nullptr);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNetlistBankOffsets error", status);
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    for (uint32_t i = 0; i < VEM_NETLIST_MODULE_HEADER_BYTES; i++) {
        const KOR_STATUS read = KorReadFlash8(handle, running + i, &header[i]);
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlash8 error", read);
            return VEM_DEVICE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceReadNetlistVersion(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t running = 0;
    uint32_t free = 0;
    VEM_STATUS status = _VemGetNetlistBankOffsets(device, &running, &free);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmModuleOffset error", status);
        return status;
    }
    const uint32_t bank = device->NetlistModule.PendingUpdate != 0 ? free : running;
    status = _VemReadNetlistIdentifier(device, VEM_NETLIST_SOURCE_FLASH, bank + VEM_NETLIST_MODULE_HEADER_BYTES,
                                       &device->NetlistModule.NetlistId);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlistIdentifier error", status);
    }
    return status;
}

VEM_STATUS _VemDoubleBankDeviceVerifyNetlist(VEM_DEVICE* device, const uint8_t* image, uint32_t length,
                                             bool pendingBank) {
    if (device == nullptr || image == nullptr || length == 0) {
        VEM_TRACE_FAILURE("Netlist image missing", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemLogMessage(VEM_LOG_INFO, "\t%s %s %s.\n", "Netlist", "verification", "started");
    VEM_STATUS status = VEM_SUCCESS;
    uint8_t* flash = nullptr;
    do {
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        uint32_t moduleSize = 0;
        if (handle == nullptr) {
            status = VEM_DEVICE_ERROR;
            break;
        }
        KOR_STATUS korStatus = KorGetFlashModuleSize(handle, VEM_FLASH_MODULE_NETLIST, &moduleSize);
        if (korStatus != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorGetFlashModuleSize error", korStatus);
            status = VEM_DEVICE_ERROR;
            break;
        }
        if (moduleSize <= VEM_NETLIST_MODULE_HEADER_BYTES) {
            VemDebugTrace("Extended TLV module size is incorrect [ExtTlvtSize: 0x%X].\n", moduleSize);
            status = VEM_DEVICE_ERROR;
            break;
        }
        uint32_t running = 0;
        uint32_t free = 0;
        if ((status = _VemGetNetlistBankOffsets(device, &running, &free)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetNvmModuleOffset error", status);
            break;
        }
        const uint32_t offset = (pendingBank ? free : running) + VEM_NETLIST_MODULE_HEADER_BYTES;
        uint32_t expected = moduleSize;
        if (!_NetlistHasMinSrev(device)) {
            uint16_t stored = 0;
            if ((korStatus = KorReadFlash16(handle, offset, &stored)) != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("KorReadFlash16 error", korStatus);
                status = VEM_DEVICE_ERROR;
                break;
            }
            expected = (uint32_t)stored * kNetlistLengthUnit + kNetlistLengthUnit;
        }
        if (_NetlistHasMinSrev(device) ? length != expected : length < expected) {
            VemLogMessage(VEM_LOG_ERROR, "Netlist and buffer image size verification error (Device=%d, Buffer=%d).\n",
                          (int)expected, (int)length);
            status = kNetlistDiffers;
            break;
        }
        // An image with the module header is compared from its netlist on; only the bytes
        // compared are read, so that the read never runs past the bank.
        const bool header = _NetlistFileHasHeader(device, const_cast<uint8_t*>(image), length);
        const uint8_t* compared = header ? image + VEM_NETLIST_MODULE_HEADER_BYTES : image;
        const uint32_t count = header ? length - VEM_NETLIST_MODULE_HEADER_BYTES : length;
        if (count == 0) {
            break;
        }
        flash = (uint8_t*)KOR_ALLOCATE(count);
        if (flash == nullptr) {
            status = VEM_STATUS_NO_MEMORY;
            break;
        }
        if ((korStatus = KorReadFlashBuffer(handle, offset, flash, count)) != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlashBuffer error", korStatus);
            status = VEM_DEVICE_ERROR;
            break;
        }
        const uint32_t step = count < 100 ? 1 : count / 100;
        for (uint32_t i = 0; i < count; i++) {
            if (i % step == 0) {
                VemShowProgress((uint32_t)((uint64_t)i * 100 / count));
            }
            if (flash[i] != compared[i]) {
                VemLogMessage(VEM_LOG_INFO,
                              "Difference found at offset 0x%X [Device=0x%X, Buffer=0x%X] - update required.\n", i,
                              flash[i], compared[i]);
                status = kNetlistDiffers;
                break;
            }
        }
        VemShowProgress(100);
        VemEndProgress();
    } while (false);
    KOR_FREE(flash);
    VemLogMessage(VEM_LOG_INFO, "\t%s %s %s.\n", "Netlist", "verification", "finished");
    return status;
}

VEM_STATUS _VemDoubleBankDeviceValidateNetlistSignature(VEM_DEVICE* device) {
    if (device == nullptr || device->NetlistModule.ImagePath[0] == '\0') {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint8_t* image = nullptr;
    uint32_t imageLength = 0;
    uint32_t fileLength = 0;
    VEM_STATUS status = _NetlistImageWithHeader(device, &image, &imageLength, &fileLength);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_NetlistImageWithHeader error", status);
        return status;
    }
    // The length handed over is that of the file alone, without a header put in front.
    const KOR_STATUS answer =
        KorValidateModuleForUpdate(handle, VEM_FLASH_MODULE_NETLIST, kNetlistValidateFlags, image, fileLength);
    KOR_FREE(image);
    if (answer == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorValidateModuleForUpdate error", answer);
    if (answer == KOR_LOWER_SECURITY_REVISION || answer == KOR_UNSIGNED_MODULE_REFUSED || answer == KOR_NVM_UPDATE_FAILED) {
        return VEM_LOWER_SECURITY_REVISION;
    }
    if (answer == KOR_NETLIST_SIGNATURE_UNKNOWN) {
        return _NetlistHasMinSrev(device) ? VEM_LOWER_SECURITY_REVISION : VEM_SUCCESS;
    }
    return VEM_FLASH_BAD_IMAGE;
}

VEM_STATUS _VemDoubleBankDeviceInventoryNetlist(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NETLIST_MODULE& netlist = device->NetlistModule;
    const bool pending = _VemIsUpdatePending(device) != 0;
    const bool force = VemAreOptionFlagsSet(VEM_OPTION_SKIP_BINARY_COMPARE);
    uint8_t* file = nullptr;
    uint32_t fileLength = 0;
    VEM_STATUS status = VEM_SUCCESS;
    enum class Next { Done, Required, AfterFailure } next = Next::Done;

    do {
        // 1-2: the device's identifier and the configured type.
        if ((status = _VemReadNetlistVersion(device)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadNetlistVersion error", status);
            status = VEM_INVENTORY_ERROR;
            next = Next::AfterFailure;
            break;
        }
        const bool deviceMapSupported = _VemDoesNetlistMapSupportVersion(&netlist.NetlistId);
        if (!deviceMapSupported) {
            VemDebugTrace("Netlist Map version on adapter is not supported, update is required.");
        } else if (netlist.TypeGiven != 0 && netlist.ConfigNetlistId.Type != netlist.NetlistId.Type) {
            VemDebugTrace("Netlist Type mismatch, [adapter: %i, config: %i].\n", (int)netlist.NetlistId.Type,
                          (int)netlist.ConfigNetlistId.Type);
            _NetlistSkip(device, VEM_SKIP_NOT_COMPATIBLE);
            break;
        }
        // 3: nothing asked of the netlist.
        if (netlist.Skip != 0) {
            _NetlistSkip(device, VEM_SKIP_NOT_REQUESTED);
            break;
        }
        if (netlist.ImagePath[0] == '\0' || _NetlistInRecovery(device)) {
            netlist.ModuleState.State = VEM_MODULE_NONE;
            break;
        }
        // 4: the image file and its identifier.
        if ((status = _VemModulesLoadFile(device->NetlistModule.ImagePath, &file, &fileLength)) != VEM_SUCCESS) {
            next = Next::AfterFailure;
            break;
        }
        VEM_IMAGE_HANDLE image = _NetlistFileImage(file, fileLength);
        if ((status = _VemReadNetlistVersionFromBuffer(device, &image)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadNetlistVersionFromBuffer error", status);
            status = VEM_INVENTORY_ERROR;
            next = Next::AfterFailure;
            break;
        }
        // 5: map versions.
        if (!_VemDoesNetlistMapSupportVersion(&netlist.ImageNetlistId)) {
            VemDebugTrace("Netlist Map version in image is not supported, Netlist cannot be used for update.");
            netlist.ModuleState.State = VEM_MODULE_NONE;
            break;
        }
        if (!deviceMapSupported) {
            netlist.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
            next = Next::Required;
            break;
        }
        // 6: versions and IANA.
        const VEM_DEVICE_NETLIST_ID& d = netlist.NetlistId;
        const VEM_DEVICE_NETLIST_ID& i = netlist.ImageNetlistId;
        const VEM_DEVICE_NETLIST_ID& p = netlist.PendingNetlistId;
        VemDebugTrace("Netlist version [adapter: %i.%i.%X.%X, ", (int)d.Major, (int)d.Minor, d.CustVersion, d.Revision);
        if (netlist.PendingUpdate != 0) {
            VemDebugTrace("pending: %i.%i.%X.%X, ", (int)p.Major, (int)p.Minor, p.CustVersion, p.Revision);
        }
        VemDebugTrace("image: %i.%i.%X.%X].\n", (int)i.Major, (int)i.Minor, i.CustVersion, i.Revision);
        if (d.Iana != i.Iana) {
            VemDebugTrace("Netlist IANA mismatch, [adapter: %X, image: %X].\n", d.Iana, i.Iana);
            if (!force) {
                _NetlistSkip(device, VEM_SKIP_NOT_COMPATIBLE);
                break;
            }
        }
        // 7: decide; a byte comparison settles equal versions.
        bool compareRunning = false;
        if (!force) {
            const int order = _VemCompareNetlistVersions(i, d);
            if (order < 0 && netlist.Downgrade == 0) {
                _NetlistSkip(device, VEM_SKIP_OLDER_VERSION);
                break;
            }
            compareRunning = order == 0;
        }
        bool comparePending = false;
        if (!compareRunning) {
            comparePending = netlist.PendingUpdate != 0 && _VemCompareNetlistVersions(i, p) == 0;
            if (!comparePending) {
                netlist.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
                next = Next::Required;
                break;
            }
        }
        netlist.ModuleState.State = VEM_MODULE_SAME_VERSION;
        status = _VemDoubleBankDeviceVerifyNetlist(device, file, fileLength, comparePending);
        if (status == kNetlistDiffers) {
            VemLogMessage(VEM_LOG_INFO, "\tNetlist update is required.\n");
            netlist.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
            status = VEM_SUCCESS;
            next = Next::Required;
        } else if (status == VEM_SUCCESS) {
            VemLogMessage(VEM_LOG_INFO, "\tNetlist is up to date.\n");
            _NetlistSkip(device, VEM_SKIP_SAME_VERSION);
        } else {
            next = Next::AfterFailure;
        }
    } while (false);

    // 8-9: an update that is required, also when a failure left the state from the
    // configuration at "update required".
    if (next == Next::Required ||
        (next == Next::AfterFailure && netlist.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED)) {
        status = _NetlistRequiredUpdate(device, pending, status);
    }
    // 10.
    netlist.PreviousNetlistId = netlist.NetlistId;
    KOR_FREE(file);
    return status;
}

VEM_STATUS _VemDoubleBankDeviceUpdateNetlist(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NETLIST_MODULE& netlist = device->NetlistModule;
    netlist.ModuleState.State = VEM_MODULE_IN_PROGRESS;
    VEM_STATUS status = VEM_SUCCESS;
    uint8_t* image = nullptr;
    do {
        if (netlist.Skip != 0) {
            VemLogMessage(VEM_LOG_INFO, "\tSkip Netlist update.\n");
            break;
        }
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        if (handle == nullptr) {
            status = VEM_DEVICE_ERROR;
            break;
        }
        uint32_t imageLength = 0;
        uint32_t fileLength = 0;
        if ((status = _NetlistImageWithHeader(device, &image, &imageLength, &fileLength)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_NetlistImageWithHeader error", status);
            break;
        }
        uint32_t moduleSize = 0;
        KOR_STATUS korStatus = KorGetFlashModuleSize(handle, VEM_FLASH_MODULE_NETLIST, &moduleSize);
        if (korStatus != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorGetFlashModuleSize error", korStatus);
            status = VEM_DEVICE_ERROR;
            break;
        }
        if (imageLength > moduleSize) {
            VemLogMessage(VEM_LOG_ERROR, "\tNetlist image size exceeds Flash size.\n");
            status = kNetlistImageTooLarge;
            break;
        }
        const uint32_t flags =
            _VemIsUpdatePending(device) != 0 && device->ForceUpdate != 0 ? kNetlistReplacePendingFlag : 0;
        VemShowProgress(0);
        korStatus = KorUpdateFlashModuleEx(handle, VEM_FLASH_MODULE_NETLIST, image, imageLength, flags);
        VemShowProgress(100);
        VemEndProgress();
        if (korStatus == KOR_FLASH_IMAGE_BAD) {
            VEM_TRACE_FAILURE("KorUpdateFlashModuleEx error", korStatus);
            status = VEM_FLASH_BAD_IMAGE;
            break;
        }
        if (korStatus != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorUpdateFlashModuleEx error", korStatus);
            status = VEM_UPDATE_ERROR;
            break;
        }
        if (VemAreOptionFlagsSet(VEM_OPTION_SKIP_VERIFICATION)) {
            VemLogMessage(VEM_LOG_INFO, "\tNetlist verification skipped.\n");
            break;
        }
        // The file's own bytes against the free bank, where the write went.
        const uint8_t* fileBytes = imageLength == fileLength ? image : image + VEM_NETLIST_MODULE_HEADER_BYTES;
        status = _VemDoubleBankDeviceVerifyNetlist(device, fileBytes, fileLength, true);
    } while (false);
    KOR_FREE(image);
    netlist.ModuleState.State = VEM_MODULE_DONE;
    netlist.ModuleState.Result = status < 100 ? status : VEM_UPDATE_ERROR;
    if (netlist.ModuleState.Result == VEM_SUCCESS) {
        device->ActivationState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    return status;
}
