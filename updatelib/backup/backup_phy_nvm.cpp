// The PHY part of a backup: the file name of each PHY's copy, named after the device's backup
// folder and, when the device has more than one PHY, the PCI function that carries it; and the
// copies themselves, one per distinct PHY of the device's selected functions.
#include <cstdio>
#include <cstring>

#include "backup/vem_backup.h"

#include "core/vem_options.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "platform/vem_platform.h"

namespace {

VEM_PHY_IDENTIFIER_READER Global_PhyIdentifierReader = nullptr;

// Reads a PHY's NVM whole into a new buffer by the size the adapter gives.
VEM_STATUS _VemBackupReadPhyNvm(KOR_ADAPTER_HANDLE adapter, uint32_t medium, uint8_t** buffer, uint32_t* size) {
    const bool flash = medium == VEM_BACKUP_PHY_NVM_FLASH;
    KOR_STATUS status = flash ? KorGetPhyFlashSize(adapter, size) : KorGetPhyEepromSize(adapter, size);
    if (status == KOR_NOT_IMPLEMENTED) {
        VemLogMessage(VEM_LOG_WARNING, "PHY NVM backup is not supported for this device.\n");
        return VEM_STATUS_NOT_SUPPORTED;
    }
    if (status != KOR_SUCCESS || *size == 0) {
        // A PHY NVM of unknown size cannot be copied: an empty file is no backup.
        VEM_TRACE_FAILURE(flash ? "KorGetPhyFlashSize error" : "KorGetPhyEepromSize error", status);
        return VEM_DEVICE_ERROR;
    }
    *buffer = static_cast<uint8_t*>(KOR_ALLOCATE(*size));
    if (*buffer == nullptr) {
        VEM_TRACE_FAILURE("Memory allocation error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    status = flash ? KorReadPhyFlashImage(adapter, *buffer, *size, nullptr)
                   : KorReadPhyEepromImage(adapter, *buffer, *size, nullptr);
    if (status == KOR_SUCCESS) {
        return VEM_STATUS_SUCCESS;
    }
    KOR_FREE(*buffer);
    *buffer = nullptr;
    if (status == KOR_NOT_IMPLEMENTED) {
        VemLogMessage(VEM_LOG_WARNING, "PHY NVM backup is not supported for this device.\n");
        return VEM_STATUS_NOT_SUPPORTED;
    }
    VEM_TRACE_FAILURE(flash ? "KorReadPhyFlashImage error" : "KorReadPhyEepromImage error", status);
    return VEM_DEVICE_ERROR;
}

}  // namespace

void _VemSetPhyIdentifierReader(VEM_PHY_IDENTIFIER_READER reader) { Global_PhyIdentifierReader = reader; }

bool _VemBackupPhyStem(char* stem, uint32_t size, const char* base, const char* macText) {
    int length = 0;
    if (VemAreOptionFlagsSet(VEM_OPTION_OEM_H)) {
        const size_t baseLength = strlen(base);
        const int kept = (int)(baseLength > VEM_BACKUP_OEM_H_STRIPPED ? baseLength - VEM_BACKUP_OEM_H_STRIPPED : 0);
        length = snprintf(stem, size, "%.*s", kept, base);
    } else {
        length = snprintf(stem, size, "%s/%s_phy", base, macText);
    }
    if (length < 0 || (uint32_t)length >= size) {
        stem[0] = '\0';
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_BACKUP_PHY_NAME_FAILED);
        return false;
    }
    return true;
}

bool _VemBackupPhyFileName(char* path, uint32_t size, const char* stem, bool onePhy, uint32_t functionNumber) {
    const int length =
        onePhy ? snprintf(path, size, "%s.bin", stem) : snprintf(path, size, "%s%d.bin", stem, (int)functionNumber);
    if (length < 0 || (uint32_t)length >= size) {
        path[0] = '\0';
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_BACKUP_PHY_NAME_FAILED);
        return false;
    }
    return true;
}

VEM_STATUS _VemPreparePhyNvmFileName(VEM_FUNCTION* function, const char* base, uint32_t* identifier, char* path) {
    if (function == nullptr || function->Device == nullptr || base == nullptr || path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    path[0] = '\0';
    char macText[VEM_BACKUP_MAC_TEXT_LENGTH + 1] = {};
    if (!VemAreOptionFlagsSet(VEM_OPTION_OEM_H)) {
        const VEM_STATUS status = _VemBackupReadMacText(function->Device, macText, sizeof(macText));
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemBackupReadMacText error", status);
            return VEM_BACKUP_PHY_NAME_FAILED;
        }
    }
    char stem[VEM_BACKUP_PHY_PATH_SIZE] = {};
    const bool onePhy = _VemCheckNumberOfPhys(function) < 2;
    if (!_VemBackupPhyStem(stem, sizeof(stem), base, macText) ||
        !_VemBackupPhyFileName(path, VEM_BACKUP_PHY_PATH_SIZE, stem, onePhy,
                               KorLocationFunction(_VemGetFunctionLocation(function)))) {
        return VEM_BACKUP_PHY_NAME_FAILED;
    }
    if (onePhy || identifier == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    const VEM_STATUS status = Global_PhyIdentifierReader != nullptr ? Global_PhyIdentifierReader(function, identifier)
                                                                    : VEM_STATUS_NOT_SUPPORTED;
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetPhyIdentifier error", status);
        *identifier = 0;
        return VEM_BACKUP_PHY_NAME_FAILED;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemBackupSinglePhyNvm(KOR_ADAPTER_HANDLE adapter, const char* path) {
    if (path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KorAdapter* record = adapter != nullptr ? _KorGetAdapterFromHandle(adapter) : nullptr;
    if (record == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const uint32_t medium = record->PhyNvmType;
    if (medium != VEM_BACKUP_PHY_NVM_FLASH && medium != VEM_BACKUP_PHY_NVM_EEPROM) {
        VEM_TRACE_FAILURE("PhyNvmTYpe invalid", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    VEM_STATUS result = _VemBackupReadPhyNvm(adapter, medium, &buffer, &size);
    if (result != VEM_STATUS_SUCCESS) {
        return result;
    }
    VEM_BACKUP_FILE backup;
    if (!_VemBackupOpenFile(&backup, path, "wb")) {
        VemLogMessage(VEM_LOG_ERROR, "\tCannot open PHY NVM backup file '%s'.\n", path);
        KOR_FREE(buffer);
        return VEM_BACKUP_FAILED;
    }
    if (fwrite(buffer, 1, size, backup.Stream) != size) {
        // A copy cut short is no backup.
        VEM_TRACE_FAILURE("PHY NVM backup short write", VEM_BACKUP_FAILED);
        result = VEM_BACKUP_FAILED;
    }
    KOR_FREE(buffer);
    return _VemBackupCloseFile(&backup, result);
}

VEM_STATUS _VemBackupPhyNvms(VEM_DEVICE* device, const char* folder) {
    if (device == nullptr || folder == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    const VEM_PHY* previous = nullptr;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        if (VemGetFunctionStruct(item, VEM_STATE_SELECTED, &function) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetFunctionStruct error", VEM_STATUS_BAD_PARAMETER);
            return VEM_STATUS_BAD_PARAMETER;
        }
        if (function == nullptr) {
            continue;
        }
        const VEM_PHY* phy = function->Phy;
        if (phy == nullptr || phy == previous) {
            previous = phy;
            continue;
        }
        previous = phy;
        if (!_VemIsPhyNvmSupported(function)) {
            continue;
        }
        char path[VEM_BACKUP_PHY_PATH_SIZE] = {};
        VEM_STATUS status = _VemPreparePhyNvmFileName(function, folder, nullptr, path);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreparePhyNvmFileName error", status);
            result = status;
            continue;
        }
        const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
        VemDebugTrace("Creating file %s with content of PHY NVM for function %d\n", path,
                      (int)KorLocationFunction(location));
        const KOR_ADAPTER_HANDLE adapter = function->Node != nullptr ? BrunGetAdapterHandle(function->Node) : nullptr;
        if (adapter == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
            return VEM_DEVICE_ERROR;
        }
        status = _VemBackupSinglePhyNvm(adapter, path);
        if (status != VEM_STATUS_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
            // One PHY that cannot be copied does not stop the copies of the others.
            VEM_TRACE_FAILURE("_VemBackupSinglePhyNvm error", status);
            result = status;
        }
    }
    return result;
}
