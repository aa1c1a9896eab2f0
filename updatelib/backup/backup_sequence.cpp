// The backup of a device before it is written: its folder, named after the MAC address under
// the archive path, and the files the adapter's images give.
#include <cstdio>
#include <cstring>

#include "backup/vem_backup.h"

#include "adapters/vem_kfo.h"
#include "core/vem_options.h"
#include "readers/vem_readers.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "preserve/vem_preserve.h"
#include "messages/vem_messages.h"
#include "pim.h"

namespace {

// Names a file of the backup folder: "<folder>/<mac><suffix>"; false when it does not fit.
bool _VemBackupFileName(char* path, uint32_t size, const char* folder, const char* mac, const char* suffix) {
    const int length = snprintf(path, size, "%s/%s%s", folder, mac, suffix);
    if (length < 0 || (uint32_t)length >= size) {
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_BACKUP_FAILED);
        return false;
    }
    return true;
}

}  // namespace

void _VemBackupMacText(const uint8_t mac[6], char* text, uint32_t size) {
    snprintf(text, size, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

VEM_STATUS _VemBackupReadMac(VEM_DEVICE* device, uint8_t mac[6]) {
    if (device == nullptr || mac == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    if (KorIsFlashModuleSupported(handle, (KOR_FLASH_MODULE_ID)VEM_BACKUP_SERIAL_NUMBERS_MODULE)) {
        const KOR_STATUS status = KorReadAdapterMacAddress(handle, mac);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadAdapterMacAddress error", status);
            return VEM_INVENTORY_ERROR;
        }
    } else {
        const KOR_STATUS status = KorReadMacAddressFromEeprom(handle, 0, mac);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadMacAddressFromEeprom error", status);
            return VEM_BACKUP_FAILED;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemBackupReadMacText(VEM_DEVICE* device, char* text, uint32_t size) {
    if (text == nullptr || size <= VEM_BACKUP_MAC_TEXT_LENGTH) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t mac[6] = {};
    const VEM_STATUS status = _VemBackupReadMac(device, mac);
    if (status == VEM_STATUS_SUCCESS) {
        _VemBackupMacText(mac, text, size);
    }
    return status;
}

bool _VemBackupFolderPath(const char* macText, char* folder, uint32_t size) {
    if (macText == nullptr || folder == nullptr || size == 0) {
        return false;
    }
    const char* archive = _VemGetArchivePath();
    const size_t archiveLength = strlen(archive);
    // An archive path given without its final "/" still holds the folder.
    const char* separator = archiveLength > 0 && archive[archiveLength - 1] != '/' ? "/" : "";
    const int length = snprintf(folder, size, "%s%s%s", archive, separator, macText);
    if (length < 0 || (uint32_t)length >= size) {
        folder[0] = '\0';
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_BACKUP_FAILED);
        return false;
    }
    return true;
}

VEM_STATUS _VemBackupDeviceContent(VEM_DEVICE* device, char* folder) {
    if (device == nullptr || folder == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemUsesDevlinkInterface(device)) {
        VemDebugTrace("Device uses a devlink communication. Skipping backup.\n");
        VemLogMessage(VEM_LOG_INFO, "\tBackup images created.\n");
        return VEM_STATUS_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const KOR_EEPROM_INFO* eeprom = KorGetEepromInfo(handle);
    const uint32_t eepromType = eeprom != nullptr ? eeprom->Type : 0;
    const uint32_t eepromSize = eeprom != nullptr ? eeprom->Size : 0;

    char macText[VEM_BACKUP_MAC_TEXT_LENGTH + 1] = {};
    VEM_STATUS status = _VemBackupReadMacText(device, macText, sizeof(macText));
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    if (strlen(_VemGetArchivePath()) + VEM_BACKUP_MAC_TEXT_LENGTH > VEM_BACKUP_PATH_SIZE - 1 ||
        !_VemBackupFolderPath(macText, folder, VEM_BACKUP_PATH_SIZE)) {
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_BACKUP_FAILED);
        folder[0] = '\0';
        return VEM_BACKUP_FAILED;
    }
    (void)PimCreateDirectory(folder);  // an existing folder is reused
    VemLogMessage(VEM_LOG_INFO, "\tCreating backup images in directory: %s.\n", folder);

    // Each file in turn; the first that fails ends the backup.
    char path[VEM_BACKUP_PATH_SIZE] = {};
    if (eepromType != VEM_EEPROM_TYPE_SHADOW_RAM && eepromSize != 0) {
        status = _VemBackupFileName(path, sizeof(path), folder, macText, ".eep") ? _VemBackupEeprom(handle, path)
                                                                                 : VEM_BACKUP_FAILED;
    }
    if (status == VEM_STATUS_SUCCESS && eepromType == VEM_EEPROM_TYPE_SHADOW_RAM) {
        status = _VemBackupFileName(path, sizeof(path), folder, macText, ".bin") ? _VemBackupFlash(handle, path)
                                                                                 : VEM_BACKUP_FAILED;
    }
    if (status == VEM_STATUS_SUCCESS && _VemIsOromSupported(device)) {
        status = _VemBackupFileName(path, sizeof(path), folder, macText, ".flb") ? _VemBackupFlb(handle, path)
                                                                                 : VEM_BACKUP_FAILED;
    }
    if (status == VEM_STATUS_SUCCESS && _VemIsNetlistSupported(device)) {
        status = _VemBackupFileName(path, sizeof(path), folder, macText, "_netlist.bin")
                     ? _VemBackupNetlist(device, path, nullptr)
                     : VEM_BACKUP_FAILED;
        if (status == VEM_STATUS_NOT_SUPPORTED) {
            status = VEM_STATUS_SUCCESS;  // the family keeps no netlist of its own
        }
    }
    if (status == VEM_STATUS_SUCCESS && _VemIsIdeepromSupported(device)) {
        status = _VemBackupFileName(path, sizeof(path), folder, macText, "_ideeprom.bin")
                     ? _VemBackupIdeeprom(device, path)
                     : VEM_BACKUP_FAILED;
    }
    if (status == VEM_STATUS_SUCCESS && VemListGetCount(&device->Phys) != 0) {
        status = _VemBackupPhyNvms(device, folder);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("Backup file error", status);
        return VEM_BACKUP_FAILED;
    }
    VemLogMessage(VEM_LOG_INFO, "\tBackup images created.\n");
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemBackupSequence(VEM_DEVICE* device, uint32_t moduleMask, char* folder) {
    if (device == nullptr || folder == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memset(folder, 0, VEM_BACKUP_PATH_SIZE);
    if (moduleMask == 0 || (device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        return VEM_STATUS_SUCCESS;
    }
    const bool asked = VemAreOptionFlagsSet(VEM_OPTION_BACKUP);
    const bool forRestore =
        VemAreOptionFlagsSet(VEM_BACKUP_RESTORE_ON_FAILURE_OPTION) && _VemIsRollbackSupported(device);
    if (!asked && !forRestore) {
        return VEM_STATUS_SUCCESS;
    }
    const VEM_STATUS status = _VemBackupDeviceContent(device, folder);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemBackupDeviceContent error", status);
        VemLogMessage(VEM_LOG_ERROR, "Creation of image backup copy failed, update not taken.\n");
    }
    return status;
}

VEM_STATUS VemBackupImage(VEM_DEVICE* device, const char* path, uint32_t kind) {
    if (device == nullptr || path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return VEM_DEVICE_ERROR;
    }
    switch (kind) {
    case VEM_BACKUP_KIND_EEPROM: return _VemBackupEeprom(handle, path);
    case VEM_BACKUP_KIND_FLASH: return _VemBackupFlash(handle, path);
    case VEM_BACKUP_KIND_FLB: return _VemBackupFlb(handle, path);
    case VEM_BACKUP_KIND_PHY_NVM: return _VemBackupPhyNvms(device, path);
    default: return VEM_STATUS_NOT_AVAILABLE;
    }
}
