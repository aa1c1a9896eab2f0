// The recovery rule rows' engine: the routine slots the rows' entries call, the lookup of a
// MAC type's rows among its family's recovery rows (families/<family>/), and the part-number
// routine of the rows.
#include "devices/vem_device.h"
#include "log/vem_log.h"
#include "families/vem_family_update_facts.h"
#include "recovery/vem_recovery.h"

namespace {

VEM_NVM_PRESERVE_FUNCTION g_recoveryRoutines[VEM_RECOVERY_ROUTINE_COUNT] = {};

VEM_STATUS _VemCallRecoveryRoutine(uint32_t slot, const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                   VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    const VEM_NVM_PRESERVE_FUNCTION routine = g_recoveryRoutines[slot];
    if (routine == nullptr) {
        VEM_TRACE_FAILURE("Recovery routine not installed", VEM_STATUS_NOT_SUPPORTED);
        return VEM_STATUS_NOT_SUPPORTED;
    }
    return routine(device, image, imageRecord, deviceRecord);
}

}  // namespace

#define VEM_RECOVERY_ENTRY(entry, slot)                                                                    \
    VEM_STATUS entry(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord, \
                     VEM_NVM_LOCATION* deviceRecord) {                                                     \
        return _VemCallRecoveryRoutine(slot, device, image, imageRecord, deviceRecord);                    \
    }

VEM_RECOVERY_ENTRY(_VemRecoverySubIdsEntry, VEM_RECOVERY_ROUTINE_SUB_IDS)
VEM_RECOVERY_ENTRY(_VemRecoveryPbaEntry, VEM_RECOVERY_ROUTINE_PBA)
VEM_RECOVERY_ENTRY(_VemRecoveryMacAddressesEntry, VEM_RECOVERY_ROUTINE_MAC_ADDRESSES)
VEM_RECOVERY_ENTRY(_VemRecoveryMngMacAddressesEntry, VEM_RECOVERY_ROUTINE_MNG_MAC_ADDRESSES)
VEM_RECOVERY_ENTRY(_VemRecoverySanMacAddressesEntry, VEM_RECOVERY_ROUTINE_SAN_MAC_ADDRESSES)
VEM_RECOVERY_ENTRY(_VemRecoveryMacAddressEntry, VEM_RECOVERY_ROUTINE_MAC_ADDRESS)
#undef VEM_RECOVERY_ENTRY

void VemSetRecoveryRoutine(uint32_t slot, VEM_NVM_PRESERVE_FUNCTION routine) {
    if (slot < VEM_RECOVERY_ROUTINE_COUNT) {
        g_recoveryRoutines[slot] = routine;
    }
}

void VemClearRecoveryRoutines() {
    for (VEM_NVM_PRESERVE_FUNCTION& routine : g_recoveryRoutines) {
        routine = nullptr;
    }
}

VEM_STATUS _VemFindRecoveryDeviceConfigRecord(KOR_MAC_TYPE macType, uint32_t structVersion,
                                              const VEM_DEVICE_CONFIG** row) {
    if (row == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *row = nullptr;
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    if (facts == nullptr || facts->PreserveRules == KOR_PRESERVE_RULES_NONE) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_FAMILY_PRESERVE_RULES* family = _VemGetFamilyPreserveRules(macType);
    for (uint32_t i = 0; family != nullptr && i < family->RecoveryRowCount; ++i) {
        const VEM_DEVICE_CONFIG& each = family->RecoveryRows[i];
        if (each.RuleSet == facts->PreserveRules && (structVersion == 0 || each.StructVersion == structVersion)) {
            *row = &each;
            return VEM_STATUS_SUCCESS;
        }
    }
    return VEM_STATUS_BAD_PARAMETER;
}

VEM_STATUS _VemGetRecoveryNvmArray(const VEM_NVM_SOURCE* device, const VEM_NVM_LOCATION** target, uint32_t* targetCount,
                                   const VEM_NVM_LOCATION** source, uint32_t* sourceCount, const VEM_NVM_LOCATION** crc,
                                   uint32_t* crcCount) {
    if (device == nullptr || target == nullptr || targetCount == nullptr || crc == nullptr || crcCount == nullptr ||
        (source != nullptr && sourceCount == nullptr)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_MAC_TYPE macType = device->Ops->GetMacType(device->Context);
    const VEM_DEVICE_CONFIG* row = nullptr;
    if (source != nullptr) {
        if (_VemFindRecoveryDeviceConfigRecord(macType, VEM_RECOVERY_SOURCE_VERSION, &row) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemFindRecoveryDeviceConfigRecord error", VEM_STATUS_BAD_PARAMETER);
            return VEM_STATUS_BAD_PARAMETER;
        }
        *source = row->PreserveArray;
        *sourceCount = row->PreserveArraySize;
    }
    if (_VemFindRecoveryDeviceConfigRecord(macType, VEM_RECOVERY_TARGET_VERSION, &row) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemFindRecoveryDeviceConfigRecord error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    *target = row->PreserveArray;
    *targetCount = row->PreserveArraySize;
    *crc = row->CrcArray;
    *crcCount = row->CrcArraySize;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemRecoveryPba(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                           VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    VEM_STATUS status = _VemGetImageValue16(image, imageRecord->Offset1, &first);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetImageValue16(image, imageRecord->Offset1 + 1, &second);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    VEM_NVM_LOCATION imageCopy = *imageRecord;
    VEM_NVM_LOCATION deviceCopy = *deviceRecord;
    if (first == VEM_PBA_POINTER_MARK) {
        uint16_t length = 0;
        status = _VemGetImageValue16(image, second, &length);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        if (length > VEM_RECOVERY_PBA_MAX_WORDS) {
            VemDebugTrace("Invalid image. Buffer PBA size is too long [0x%X]. Setting size to the default value "
                          "[0x%X].\n",
                          length, VEM_RECOVERY_PBA_MAX_WORDS);
            length = VEM_RECOVERY_PBA_MAX_WORDS;
            status = _VemSetImageValue16(image, second, length);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
                return status;
            }
        }
        imageCopy.Type = VEM_LOCATION_DIRECT;
        imageCopy.Offset1 = (uint32_t)second + 1;
        imageCopy.Size = length;
        imageCopy.PreserveFunction = nullptr;
    } else {
        imageCopy.Size = 2;
        deviceCopy.Size = 2;
    }
    imageCopy.PreserveFunction = nullptr;
    deviceCopy.PreserveFunction = nullptr;
    status = _VemPreserveNvmRecord(device, image, &imageCopy, &deviceCopy);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
    }
    return status;
}
