// The 100-gigabit family's operations around an update: the firmware-lockdown check that
// stops an update before it starts, the choice between the base driver's vendor interface and
// devlink, the VPD TLV's place in the device and in an image, the PF index and the module
// test of recovery mode.
#include "families/vexa/vem_vexa_operations.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_orom.h"
#include "modules/vem_pfa.h"
#include "platform/vem_platform.h"
#include "preserve/vem_preserve.h"
#include "readers/vem_readers.h"
#include "vexa_i.h"
#include "vpd/vem_vpd.h"

namespace {

// Register of the base driver's tools mailbox whose bit 0 says the mailbox is enabled.
constexpr uint32_t kVexaCsrEnableRegister = 0x82044;
constexpr uint32_t kVexaCsrEnabledBit = 0x1;
constexpr uint32_t kVexaRegisterUnreadable = 0xFFFFFFFF;

VEM_VEXA_IOCTL_REGISTER_READER gVexaRegisterReader = nullptr;

// The host's devlink path for NVM updates: interface 2, or 41 when the host has none.
VEM_STATUS _VemVexaDevlinkInterface(VEM_DEVICE* device, uint32_t* deviceInterface) {
    const VEM_STATUS status = _VemSysCheckNvmUpdateSupport(device);
    if (status == VEM_SUCCESS) {
        *deviceInterface = VEM_DEVICE_INTERFACE_DEVLINK;
        return VEM_SUCCESS;
    }
    if (status == VEM_BASE_DRIVER_FEATURE_UNSUPPORTED) {
        VemDebugTrace("Devlink is not supported.\n");
    } else {
        VEM_TRACE_FAILURE("_VemSysCheckNvmUpdateSupport error", status);
    }
    return status;
}

}  // namespace

// ---- Lockdown -------------------------------------------------------------------------------

VEM_STATUS _VemVexaCheckFwLockdownStatus(VEM_DEVICE* device, bool* lockdown) {
    if (device == nullptr || lockdown == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *lockdown = false;
    if (_VemDoubleBankDeviceInRecoveryMode(device)) {
        return VEM_SUCCESS;  // a device in recovery is never held back by a lockdown
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    bool supported = false;
    KOR_STATUS status = KorGetFwLockdownSupport(handle, &supported);
    if (status == KOR_NOT_IMPLEMENTED) {
        return VEM_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFwLockdownSupport error", status);
        return VEM_UPDATE_ERROR;
    }
    if (!supported) {
        return VEM_SUCCESS;
    }
    status = KorGetFwLockdownStatus(handle, lockdown);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFwLockdownStatus error", status);
        *lockdown = false;
        return VEM_UPDATE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaPrepareUpdateSequence(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool lockdown = false;
    const VEM_STATUS status = _VemVexaCheckFwLockdownStatus(device, &lockdown);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVexaCheckFwLockdownStatus error", status);
        return VEM_UPDATE_ERROR;
    }
    if (lockdown) {
        VemDebugTrace("Firmware lockdown detected.\n");
        device->LockdownActive = 1;
        return VEM_LOCKDOWN;
    }
    return VEM_SUCCESS;
}

// ---- Driver interface -----------------------------------------------------------------------

void _VemVexaSetIoctlRegisterReader(VEM_VEXA_IOCTL_REGISTER_READER reader) { gVexaRegisterReader = reader; }

VEM_STATUS _VemVexaZtsdkIsNvmUpdateSupported(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t value = 0;
    const VEM_VEXA_IOCTL_REGISTER_READER read =
        gVexaRegisterReader != nullptr ? gVexaRegisterReader : _VemSysReadIoctlRegister32;
    const VEM_STATUS status = read(device, kVexaCsrEnableRegister, &value);
    if (status == VEM_STATUS_NOT_SUPPORTED) {
        return VEM_SUCCESS;  // no register to tell: the interface is taken as it is
    }
    if (status != VEM_SUCCESS) {
        VemDebugTrace("_VemSysReadIoctlRegister32 fault.\n");
        return status;
    }
    if (value == kVexaRegisterUnreadable) {
        VemDebugTrace("Registers cannot be accessed.\n");
        return VEM_BASE_DRIVER_FEATURE_UNSUPPORTED;
    }
    if ((value & kVexaCsrEnabledBit) == 0) {
        VemDebugTrace("CRS mechanism is not enabled.\n");
        return VEM_BASE_DRIVER_FEATURE_UNSUPPORTED;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface) {
    if (device == nullptr || deviceInterface == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *deviceInterface = VEM_DEVICE_INTERFACE_NONE;
    if (!VemIsBaseDriverMode()) {
        *deviceInterface = VEM_DEVICE_INTERFACE_IOCTL;  // the tool's own driver
        return VEM_SUCCESS;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_INTERFACE_DEVLINK)) {
        return _VemVexaDevlinkInterface(device, deviceInterface);
    }
    const VEM_STATUS status = _VemVexaZtsdkIsNvmUpdateSupported(device);
    if (status == VEM_SUCCESS) {
        *deviceInterface = VEM_DEVICE_INTERFACE_IOCTL;
        return VEM_SUCCESS;
    }
    if (status == VEM_BASE_DRIVER_FEATURE_UNSUPPORTED) {
        VemDebugTrace("IOCTL is not supported.\n");
    }
    // Asked for the vendor interface, its refusal is the answer; otherwise devlink is tried.
    if (VemAreOptionFlagsSet(VEM_OPTION_INTERFACE_VENDOR)) {
        return status;
    }
    return _VemVexaDevlinkInterface(device, deviceInterface);
}

// ---- VPD location ---------------------------------------------------------------------------

VEM_STATUS _VemVexaGetVpdOffset(VEM_DEVICE* device, uint32_t /*selector*/, uint32_t* wordOffset) {
    if (device == nullptr || wordOffset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_TLV_RECORD record = {};
    record.Type = VEM_PFA_VPD_TLV_TYPE;
    uint32_t offset = 0;
    const VEM_STATUS status = _VemSearchTlv(device, &record, &offset);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        return VEM_PRESERVE_NOT_USED;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSearchTlv error", status);
        return status;
    }
    *wordOffset = offset;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaGetVpdOffsetFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* wordOffset) {
    if (device == nullptr || image == nullptr || wordOffset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t first = 0;
    uint32_t end = 0;
    switch (image->ImageType) {
    case VEM_IMAGE_EEPROM:
    case VEM_IMAGE_SR_MODULE:
    case VEM_IMAGE_SR_BANKS: {
        VEM_NVM_OFFSET pfa = {};
        uint32_t length = 0;
        const VEM_STATUS status = _VemGetPfaOffset(device, image, &pfa, &length);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetPfaOffset error", status);
            return status;
        }
        if (length == 0) {
            return VEM_SUCCESS;  // an empty PFA holds no VPD to place
        }
        first = pfa.Offset + 1;
        end = pfa.Offset + length;
        break;
    }
    case VEM_IMAGE_PFA: {
        uint16_t length = 0;
        const VEM_STATUS status = _VemGetImageValue16(image, 0, &length);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        first = 1;
        end = length;
        break;
    }
    default: VemDebugTrace("Image type %d is not supported\n", image->ImageType); return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_TLV_RECORD record = {};
    record.Type = VEM_PFA_VPD_TLV_TYPE;
    uint32_t offset = 0;
    const VEM_STATUS status = _VemGetTlvOffsetInBuffer(image, first, end, &record, &offset);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        return VEM_PRESERVE_NOT_USED;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetTlvOffsetInBuffer error", status);
        return status;
    }
    *wordOffset = offset;
    return VEM_SUCCESS;
}

// ---- PF index and recovery module test ----------------------------------------------------------

VEM_STATUS _VemVexaGetPfIndex(VEM_DEVICE* device, uint32_t* index) {
    if (device == nullptr || index == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    *index = _KorVexaGetPfNumber(handle);
    return VEM_SUCCESS;
}

bool _VemVexaIsModuleUpdateSupported(VEM_DEVICE* device, uint32_t moduleBit) {
    if (moduleBit == VEM_MODULE_MASK_OROM) {
        return device != nullptr && _VemDoubleBankDeviceIsOromUpdateSupported(device);
    }
    return true;
}
