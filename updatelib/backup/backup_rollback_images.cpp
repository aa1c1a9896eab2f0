// A restore from a backup: the device's configured image paths are pointed at the files the
// backup of the same device wrote, named after its MAC address, and the modules they cover
// are marked for update.
#include <cstdio>

#include "backup/vem_backup.h"

#include "adapters/vem_kfo.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "preserve/vem_preserve.h"
#include "messages/vem_messages.h"

namespace {

// "<folder>/<mac><suffix>" into a module's image path; false (and the path left as it was)
// when it does not fit.
bool _VemRollbackImagePath(char* imagePath, const char* folder, const char* mac, const char* suffix) {
    char path[VEM_PATH_SIZE];
    const int length = snprintf(path, sizeof(path), "%s%s%s%s", folder, "/", mac, suffix);
    if (length < 0 || (uint32_t)length >= sizeof(path)) {
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_STATUS_BAD_PARAMETER);
        return false;
    }
    snprintf(imagePath, VEM_PATH_SIZE, "%s", path);
    return true;
}

void _VemRollbackRequireUpdate(VEM_MODULE_STATE* state) {
    state->State = VEM_MODULE_UPDATE_REQUIRED;
    state->Reason = 0;
}

}  // namespace

void _VemSetImagesToRollback(VEM_DEVICE* device, const char* folder) {
    if (device == nullptr || folder == nullptr) {
        return;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return;
    }
    char mac[VEM_BACKUP_MAC_TEXT_LENGTH + 1] = {};
    const VEM_STATUS status = _VemBackupReadMacText(device, mac, sizeof(mac));
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemBackupReadMacText error", status);
        return;
    }
    const KOR_EEPROM_INFO* eeprom = KorGetEepromInfo(handle);
    const uint32_t type = eeprom != nullptr ? eeprom->Type : 0;
    const uint32_t size = eeprom != nullptr ? eeprom->Size : 0;
    if (type == VEM_EEPROM_TYPE_SHADOW_RAM) {
        // The whole flash was copied: it holds the option ROM too.
        if (_VemRollbackImagePath(device->NvmModule.ImagePath, folder, mac, ".bin")) {
            _VemRollbackRequireUpdate(&device->NvmModule.ModuleState);
        }
    } else {
        if (size != 0 && _VemRollbackImagePath(device->EepromModule.ImagePath, folder, mac, ".eep")) {
            _VemRollbackRequireUpdate(&device->EepromModule.ModuleState);
        }
        if (_VemIsOromSupported(device) && _VemRollbackImagePath(device->OromModule.ImagePath, folder, mac, ".flb")) {
            _VemRollbackRequireUpdate(&device->OromModule.ModuleState);
        }
    }
    char base[VEM_PATH_SIZE];
    const int length = snprintf(base, sizeof(base), "%s%s%s_phy", folder, "/", mac);
    if (length < 0 || (uint32_t)length >= sizeof(base)) {
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_STATUS_BAD_PARAMETER);
        return;
    }
    _VemSetPhyImagesToRollback(device, base);
}

void _VemSetPhyImagesToRollback(VEM_DEVICE* device, const char* base) {
    if (device == nullptr || base == nullptr) {
        return;
    }
    const VEM_PHY* previous = nullptr;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        if (VemGetFunctionStruct(item, VEM_STATE_SELECTED, &function) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetFunctionStruct error", VEM_STATUS_BAD_PARAMETER);
            return;
        }
        if (function == nullptr) {
            continue;
        }
        VEM_PHY* phy = function->Phy;
        if (phy == nullptr || phy == previous || !_VemIsPhyNvmSupported(function)) {
            previous = phy;
            continue;
        }
        previous = phy;
        // One PHY's copy carries no function number, as its backup named it.
        if (!_VemBackupPhyFileName(phy->ImagePath, sizeof(phy->ImagePath), base, _VemCheckNumberOfPhys(function) < 2,
                                   KorLocationFunction(_VemGetFunctionLocation(function)))) {
            continue;
        }
        _VemRollbackRequireUpdate(&phy->ModuleState);
        _VemRollbackRequireUpdate(&device->PhyModule.ModuleState);
    }
}
