// The plain wrappers of the per-family operation table: each calls its slot with its own
// arguments, unchanged and in order, or answers the slot's fixed empty result. Wrappers with
// behaviour of their own (inventory steps, support queries, backups) live beside them.
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "config/vem_config.h"
#include "log/vem_result_codes.h"
#include "core/vem_options.h"
#include "images/vem_images.h"
#include "log/vem_log.h"
#include "platform/vem_platform.h"

namespace {
constexpr const char* kDebugSaveImageFile = "lumora_nvm.bin";
}

VEM_STATUS _VemInitializeAdapterDeviceSpecific(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, InitializeAdapterDeviceSpecific, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemCreateNvmImage(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image) {
    return VEM_KFO_DEVICE_CALL(device, CreateNvmImage, VEM_STATUS_NOT_SUPPORTED, device, nvmMapRecords, image);
}

VEM_STATUS _VemInventoryEepromPostUpdate(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, InventoryEepromPostUpdate, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemInventoryOromPostUpdate(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, InventoryOromPostUpdate, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemInventoryVpdPostUpdate(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, InventoryVpdPostUpdate, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* moduleMask, uint8_t* failed) {
    return VEM_KFO_DEVICE_CALL(device, UpdateSequence, VEM_STATUS_NOT_SUPPORTED, device, function, moduleMask, failed);
}

void _VemSaveImageToBeWritten(const VEM_IMAGE_HANDLE& image) {
    if (VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE)) {
        // A debugging copy of exactly what is about to be written.
        const uint8_t* data = image.Payload != nullptr ? image.Payload : image.Buffer;
        const uint32_t size = image.Payload != nullptr ? image.PayloadSize : image.BufferSize;
        const VEM_STATUS saved =
            (data != nullptr) ? _VemSaveImage(kDebugSaveImageFile, data, size) : VEM_STATUS_BAD_PARAMETER;
        if (saved != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSaveImage error", saved);
        }
    }
}

VEM_STATUS _VemUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    if (device == nullptr || device->KfoFunctions.VemFuncUpdateNvmImage == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    _VemSaveImageToBeWritten(image);
    return device->KfoFunctions.VemFuncUpdateNvmImage(device, progress, image);
}

VEM_STATUS _VemGetNvmVersion(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, GetNvmVersion, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemGetNvmVersionFromImage(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, GetNvmVersionFromImage, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemVerifyNvm(VEM_DEVICE* device, VEM_LIST* nvmMapRecords) {
    return VEM_KFO_DEVICE_CALL(device, VerifyNvm, VEM_STATUS_NOT_SUPPORTED, device, nvmMapRecords);
}

VEM_STATUS _VemGetVpdOffset(VEM_DEVICE* device, uint32_t selector, uint32_t* wordOffset) {
    return VEM_KFO_DEVICE_CALL(device, GetVpdOffset, VEM_STATUS_NOT_SUPPORTED, device, selector, wordOffset);
}

VEM_STATUS _VemGetVpdOffsetFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* wordOffset) {
    return VEM_KFO_DEVICE_CALL(device, GetVpdOffsetFromBuffer, VEM_STATUS_NOT_SUPPORTED, device, image, wordOffset);
}

uint32_t _VemCheckNumberOfPhys(VEM_FUNCTION* function) {
    return VEM_KFO_FUNCTION_CALL(function, CheckNumberOfPhys, 0u, function);
}

bool _VemIsRoModuleSupported(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, IsRoModuleSupported, false, device);
}

VEM_STATUS _VemReadPhyRegister(VEM_FUNCTION* function, uint32_t page, uint32_t reg, uint16_t* value) {
    return VEM_KFO_FUNCTION_CALL(function, ReadPhyRegister, VEM_STATUS_NOT_SUPPORTED, function, page, reg, value);
}

bool _VemIsDebugModeEnabled(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, IsDebugModeEnabled, false, device);
}

VEM_STATUS _VemUpdateFlash(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, UpdateFlash, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemUpdateOrom(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, UpdateOrom, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemUpdateNetlist(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, UpdateNetlist, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemUpdatePhyNvm(VEM_FUNCTION* function) {
    return VEM_KFO_FUNCTION_CALL(function, UpdatePhyNvm, VEM_STATUS_NOT_SUPPORTED, function);
}

VEM_STATUS _VemActivateDevice(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, ActivateDevice, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemOromPostUpdateActions(VEM_DEVICE* device, void* flashVersions, const uint8_t* image, uint32_t imageSize,
                                     void* comboInformation) {
    return VEM_KFO_DEVICE_CALL(device, OromPostUpdateActions, VEM_STATUS_NOT_SUPPORTED, device, flashVersions, image,
                               imageSize, comboInformation);
}

bool _VemIsSecureModeRequired(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, IsSecureModeRequired, false, device);
}

VEM_STATUS _VemRestoreDevice(VEM_DEVICE* device, VEM_FUNCTION* function, const char* backupFolder) {
    return VEM_KFO_DEVICE_CALL(device, RestoreDevice, VEM_STATUS_NOT_SUPPORTED, device, function, backupFolder);
}

VEM_STATUS _VemCheckVpdIntegrity(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    return VEM_KFO_DEVICE_CALL(device, CheckVpdIntegrity, VEM_STATUS_NOT_SUPPORTED, device, image);
}

VEM_STATUS _VemGetOromLimit(VEM_DEVICE* device, uint32_t* limit) {
    // The operation takes only the place for the limit.
    return VEM_KFO_DEVICE_CALL(device, GetOromLimit, VEM_STATUS_NOT_SUPPORTED, limit);
}

VEM_STATUS _VemValidateDeviceUpdateReadiness(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return VEM_KFO_DEVICE_CALL(device, ValidateDeviceUpdateReadiness, VEM_STATUS_SUCCESS, device);
}

VEM_STATUS _VemReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address) {
    return VEM_KFO_FUNCTION_CALL(function, ReadMacAddress, VEM_STATUS_NOT_SUPPORTED, function, kind, address);
}

VEM_STATUS _VemReadMacAddressFromSecureArea(VEM_FUNCTION* function) {
    return VEM_KFO_FUNCTION_CALL(function, ReadMacAddressFromSecureArea, VEM_STATUS_NOT_SUPPORTED, function);
}

VEM_STATUS _VemGetOromOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* byteOffset) {
    if (device == nullptr || device->KfoFunctions.VemFuncGetOromOffset == nullptr) {
        if (byteOffset != nullptr) {
            *byteOffset = 0;
        }
        return VEM_STATUS_SUCCESS;
    }
    return device->KfoFunctions.VemFuncGetOromOffset(device, image, byteOffset);
}

VEM_STATUS _VemGetOromImageCombi(VEM_DEVICE* device, uint32_t* combo) {
    if (device == nullptr || combo == nullptr || device->KfoFunctions.VemFuncGetOromImageCombi == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const VEM_STATUS status = device->KfoFunctions.VemFuncGetOromImageCombi(device, combo);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemFuncGetOromImageCombi error", status);
    }
    return status;
}

VEM_STATUS _VemReadETrackId(VEM_DEVICE* device, uint32_t versionType) {
    return VEM_KFO_DEVICE_CALL(device, ReadETrackId, VEM_STATUS_NOT_SUPPORTED, device, versionType);
}

VEM_STATUS _VemGetETrackIdFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* eTrackId) {
    // The operation reads the image alone.
    return VEM_KFO_DEVICE_CALL(device, GetETrackIdFromBuffer, VEM_STATUS_NOT_SUPPORTED, image, eTrackId);
}

VEM_STATUS _VemReadETrackIdFromSecureArea(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, ReadETrackIdFromSecureArea, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemValidateManufacturingData(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image,
                                         void* arguments) {
    return VEM_KFO_DEVICE_CALL(device, ValidateManufacturingData, VEM_STATUS_NOT_SUPPORTED, device, nvmMapRecords,
                               image, arguments);
}

VEM_STATUS _VemGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* resetFlags) {
    return VEM_KFO_DEVICE_CALL(device, GetRollbackRequiredReset, VEM_STATUS_NOT_SUPPORTED, device, resetFlags);
}

bool _VemIsResetSupported(VEM_FUNCTION* function, uint32_t resetKinds) {
    return VEM_KFO_FUNCTION_CALL(function, IsResetSupported, false, function, resetKinds);
}

VEM_STATUS _VemValidateImageForUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t flags) {
    return VEM_KFO_DEVICE_CALL(device, ValidateImageForUpdate, VEM_STATUS_NOT_SUPPORTED, device, image, flags);
}

VEM_STATUS _VemValidateImageSignature(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, ValidateImageSignature, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemValidateOromSignature(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, ValidateOromSignature, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemValidateNetlistSignature(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, ValidateNetlistSignature, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemReadNetlistVersion(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, ReadNetlistVersion, VEM_STATUS_NOT_AVAILABLE, device);
}

VEM_STATUS _VemReadGfidModule(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint16_t* gfid) {
    return VEM_KFO_DEVICE_CALL(device, ReadGfidModule, VEM_STATUS_SUCCESS, device, image, gfid);
}

VEM_STATUS _VemDoesGfidMatch(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section) {
    // Without an NVM image there is nothing whose GFID could differ.
    if (section == nullptr || section->NvmImage[0] == '\0') {
        return 1;
    }
    return VEM_KFO_DEVICE_CALL(device, DoesGfidMatch, 1u, device, section);
}

VEM_STATUS _VemReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* fromNvm, uint32_t* value) {
    return VEM_KFO_DEVICE_CALL(device, ReadMinSrev, VEM_STATUS_NOT_SUPPORTED, device, moduleId, fromNvm, value);
}

VEM_STATUS _VemReadModuleSecRev(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value) {
    return VEM_KFO_DEVICE_CALL(device, ReadModuleSecRev, VEM_STATUS_NOT_SUPPORTED, device, moduleId, value);
}

VEM_STATUS VemReadModuleSecRevFromNvmImage(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value) {
    return VEM_KFO_DEVICE_CALL(device, ReadModuleSecRevFromNvmImage, VEM_STATUS_NOT_SUPPORTED, device, moduleId, value);
}

VEM_STATUS _VemGetMaskForExtendedSecurityModule(VEM_DEVICE* device, uint32_t moduleIndex, uint64_t* mask) {
    if (device == nullptr || mask == nullptr ||
        device->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    *mask = device->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule(device, moduleIndex);
    return VEM_STATUS_SUCCESS;
}

bool _VemIsRollbackSupported(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, IsRollbackSupported, false, device);
}

VEM_STATUS _VemBackupNetlist(VEM_DEVICE* device, const char* fileName, void* argument) {
    if (device == nullptr || device->KfoFunctions.VemFuncBackupNetlist == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const VEM_STATUS status = device->KfoFunctions.VemFuncBackupNetlist(device, fileName, argument);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemFuncBackupNetlist error", status);
    }
    // The backup file is made read-only for its owner whatever the backup answered.
    return _VemSetFileAttributes(fileName);
}

VEM_STATUS _VemCheckImageFwApiVersion(VEM_DEVICE* device, uint32_t* result) {
    return VEM_KFO_DEVICE_CALL(device, CheckImageFwApiVersion, VEM_STATUS_NOT_SUPPORTED, device, result);
}

VEM_STATUS _VemPrepareModuleUpdate(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, PrepareModuleUpdate, VEM_STATUS_NOT_SUPPORTED, device);
}

VEM_STATUS _VemCompleteModuleUpdate(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, CompleteModuleUpdate, VEM_STATUS_NOT_SUPPORTED, device);
}

bool _VemIsOptInSupported(VEM_DEVICE* device) { return VEM_KFO_DEVICE_CALL(device, IsOptInSupported, false, device); }

VEM_STATUS _VemSetUpdateActionForLimitedPhy(VEM_FUNCTION* function) {
    return VEM_KFO_FUNCTION_CALL(function, SetUpdateActionForLimitedPhy, VEM_STATUS_SUCCESS, function);
}

VEM_STATUS _VemGetNParStatus(VEM_FUNCTION* function, bool* enabled) {
    return VEM_KFO_FUNCTION_CALL(function, GetNParStatus, VEM_STATUS_SUCCESS, function, enabled);
}

bool _VemIsModuleUpdateSupported(VEM_DEVICE* device, uint32_t moduleBit) {
    return VEM_KFO_DEVICE_CALL(device, IsModuleUpdateSupported, true, device, moduleBit);
}

char* _VemFormatPhyNvmVersion(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size) {
    return VEM_KFO_FUNCTION_CALL(function, FormatPhyNvmVersion, static_cast<char*>(nullptr), function, version, text,
                                 size);
}

VEM_STATUS _VemGetNvmModuleDescriptor(VEM_DEVICE* device, uint32_t moduleId, void* descriptor) {
    return VEM_KFO_DEVICE_CALL(device, GetNvmModuleDescriptor, VEM_STATUS_NOT_SUPPORTED, device, moduleId, descriptor);
}

VEM_STATUS _VemGetNvmControlWord1Offset(VEM_DEVICE* device, uint32_t* offset) {
    return VEM_KFO_DEVICE_CALL(device, GetNvmControlWord1Offset, VEM_STATUS_NOT_SUPPORTED, device, offset);
}

VEM_STATUS _VemReadNvmVersionFromNvmBank(VEM_DEVICE* device, uint32_t bank, VEM_PHY_VERSION* version) {
    return VEM_KFO_DEVICE_CALL(device, ReadNvmVersionFromNvmBank, VEM_STATUS_NOT_SUPPORTED, device, bank, version);
}

VEM_STATUS _VemPfaGetVpdModuleDescriptor(VEM_DEVICE* device, void* descriptor) {
    return VEM_KFO_DEVICE_CALL(device, PfaGetVpdModuleDescriptor, VEM_STATUS_NOT_SUPPORTED, device, descriptor);
}

VEM_STATUS _VemGetPfIndex(VEM_DEVICE* device, uint32_t* index) {
    return VEM_KFO_DEVICE_CALL(device, GetPfIndex, VEM_STATUS_NOT_SUPPORTED, device, index);
}

VEM_STATUS _VemReadPhyNvmVersion(VEM_FUNCTION* function, VEM_PHY_VERSION* version) {
    return VEM_KFO_FUNCTION_CALL(function, ReadPhyNvmVersion, VEM_STATUS_NOT_SUPPORTED, function, version);
}

VEM_STATUS _VemIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy) {
    if (function == nullptr || needsNewPhy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The first function of a device, or the first to need a PHY record, gets its own.
    if (previous == nullptr || function->Device == nullptr || VemListGetCount(&function->Device->Phys) == 0) {
        *needsNewPhy = true;
        return VEM_STATUS_SUCCESS;
    }
    *needsNewPhy = false;
    return VEM_KFO_FUNCTION_CALL(function, IsSamePhy, VEM_STATUS_SUCCESS, function, previous, needsNewPhy);
}

VEM_STATUS _VemGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords) {
    return VEM_KFO_DEVICE_CALL(device, GetCssHeaderSize, VEM_STATUS_NOT_SUPPORTED, device, sizeInWords);
}

VEM_STATUS _VemGetPendingUpdateCapabilities(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, GetPendingUpdateCapabilities, VEM_STATUS_NOT_AVAILABLE, device);
}

VEM_STATUS _VemRevokeSigRoTFuses(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return VEM_KFO_DEVICE_CALL(device, RevokeSigRoTFuses, VEM_STATUS_NOT_AVAILABLE, device);
}

VEM_STATUS _VemRevokeOemRotKeys(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return VEM_KFO_DEVICE_CALL(device, RevokeOemRotKeys, VEM_STATUS_NOT_AVAILABLE, device);
}
