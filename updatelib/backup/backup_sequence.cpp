// The backup of a device before it is written: its folder, named after the MAC address under
// the archive path, and the files the adapter's images give.
#include <cstdio>
#include <cstring>

#include "backup/vem_backup.h"

#include "adapters/vem_kfo.h"
#include "core/vem_options.h"
#include "images/vem_images.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "pim.h"

// EEPROM type whose words live in a shadow RAM of the flash.
constexpr uint32_t VEM_BACKUP_EEPROM_TYPE_SHADOW_RAM = 2;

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

// The images this library cannot copy yet: a backup that needs one fails rather than leave
// the device without a copy of it.
VEM_STATUS _VemBackupNotBuilt(const char* what) {
    VEM_TRACE_FAILURE(what, VEM_BACKUP_FAILED);
    return VEM_BACKUP_FAILED;
}

}  // namespace

void _VemBackupMacText(const uint8_t mac[6], char* text, uint32_t size) {
    snprintf(text, size, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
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

    uint8_t mac[6] = {};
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
    char macText[VEM_BACKUP_MAC_TEXT_LENGTH + 1] = {};
    _VemBackupMacText(mac, macText, sizeof(macText));

    const char* archive = _VemGetArchivePath();
    if (strlen(archive) + VEM_BACKUP_MAC_TEXT_LENGTH > VEM_BACKUP_PATH_SIZE - 1) {
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_BACKUP_FAILED);
        return VEM_BACKUP_FAILED;
    }
    // An archive path given without its final "/" still holds the folder.
    const size_t archiveLength = strlen(archive);
    const char* separator = archiveLength > 0 && archive[archiveLength - 1] != '/' ? "/" : "";
    snprintf(folder, VEM_BACKUP_PATH_SIZE, "%s%s%s", archive, separator, macText);
    (void)PimCreateDirectory(folder);  // an existing folder is reused
    VemLogMessage(VEM_LOG_INFO, "\tCreating backup images in directory: %s.\n", folder);

    char path[VEM_BACKUP_PATH_SIZE] = {};
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (eepromType != VEM_BACKUP_EEPROM_TYPE_SHADOW_RAM && eepromSize != 0) {
        if (!_VemBackupFileName(path, sizeof(path), folder, macText, ".eep")) {
            return VEM_BACKUP_FAILED;
        }
        status = _VemBackupEeprom(handle, path);
    }
    if (status == VEM_STATUS_SUCCESS && eepromType == VEM_BACKUP_EEPROM_TYPE_SHADOW_RAM) {
        status = _VemBackupFileName(path, sizeof(path), folder, macText, ".bin") ? _VemBackupFlash(handle, path)
                                                                                 : VEM_BACKUP_FAILED;
    }
    if (status == VEM_STATUS_SUCCESS && eepromType != VEM_BACKUP_EEPROM_TYPE_SHADOW_RAM &&
        _VemIsOromSupported(device)) {
        // A flash copy holds the option ROM already; an EEPROM device needs it on its own.
        status = _VemBackupNotBuilt("Option-ROM backup as an FLB image is not built");
    }
    if (status == VEM_STATUS_SUCCESS && _VemIsNetlistSupported(device)) {
        if (!_VemBackupFileName(path, sizeof(path), folder, macText, "_netlist.bin")) {
            return VEM_BACKUP_FAILED;
        }
        status = _VemBackupNetlist(device, path, nullptr);
        if (status == VEM_STATUS_NOT_SUPPORTED) {
            status = VEM_STATUS_SUCCESS;  // the family keeps no netlist of its own
        }
    }
    if (status == VEM_STATUS_SUCCESS && _VemIsIdeepromSupported(device)) {
        status = _VemBackupNotBuilt("ID EEPROM backup is not built");
    }
    if (status == VEM_STATUS_SUCCESS && VemListGetCount(&device->Phys) != 0) {
        status = _VemBackupNotBuilt("PHY NVM backup is not built");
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
    case VEM_BACKUP_KIND_FLB: return _VemBackupNotBuilt("Option-ROM backup as an FLB image is not built");
    case VEM_BACKUP_KIND_PHY_NVM: return _VemBackupNotBuilt("PHY NVM backup is not built");
    default: return VEM_STATUS_NOT_AVAILABLE;
    }
}
