// The rollback configuration writer: a configuration file (version 1.27.0) in the device's
// backup folder that names the backup images as an update package.
#include <cstring>

#include "backup/vem_backup.h"
#include "core/vem_options.h"
#include "images/vem_images.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "platform/vem_platform.h"
#include "vem_rollback.h"

namespace {

struct COMPONENT_KEYWORD {
    uint32_t Type;
    const char* Keyword;
};

const COMPONENT_KEYWORD COMPONENT_KEYWORDS[] = {
    {1, "PXE"}, {2, "SMCLP"}, {13, "SMCLP"}, {3, "ISCSI"},     {5, "FCOE"},   {6, "EFI"},
    {7, "EFI"}, {8, "EFI"},   {11, "OCD"},   {17, "EFI_FCOE"}, {19, "FCODE"},
};

struct RESET_WORD {
    uint32_t Bit;
    const char* Word;
};

const RESET_WORD RESET_WORDS[] = {
    {0x1, " PHY"},
    {0x8, " REBOOT"},
    {0x20, " POWER"},
};

bool ModuleFailed(const VEM_MODULE_STATE& module) { return module.State == VEM_MODULE_DONE && module.Result != 0; }

bool ModuleUpdated(const VEM_MODULE_STATE& module) { return module.State == VEM_MODULE_DONE && module.Result == 0; }

// The identity lines: what a later run must find on the device to put the backup back.
void WriteIdentity(const VEM_ROLLBACK_DEVICE& device, FILE* file) {
    if (ModuleFailed(device.NvmModule) || ModuleFailed(device.EepromModule)) {
        // The device holds no image of known identity: match it by its PCI subsystem ids.
        fprintf(file, "\tSUBVENDOR: %X\n", device.SubVendorId);
        fprintf(file, "\tSUBDEVICE: %X\n", device.SubDeviceId);
    } else if (ModuleUpdated(device.NvmModule) || ModuleUpdated(device.EepromModule)) {
        fprintf(file, "\tREPLACES: %08X\n", device.ImageETrackId);
        fprintf(file, "\tEEPID: %08X\n", device.ETrackId);
    } else {
        fprintf(file, "\tREPLACES: %08X\n", device.ETrackId);
    }
}

void WriteOromLines(const VEM_ROLLBACK_DEVICE& device, FILE* file, const char* base) {
    if (device.OromSupported == 0 || device.FlashNvm != 0 || device.OromComponents == nullptr) {
        return;
    }
    bool written = false;
    for (uint32_t i = 0; i < device.OromComponentCount; i++) {
        const VEM_ROLLBACK_OROM_COMPONENT& component = device.OromComponents[i];
        const char* keyword = _VemGetOromComponentKeyword(component.Type);
        if ((component.Flags & VEM_ROLLBACK_COMPONENT_PRESENT) != 0 && keyword != nullptr) {
            fprintf(file, "\t\t%s:\n", keyword);
            written = true;
        }
    }
    if (written) {
        fprintf(file, "\tOROM IMAGE: %s%s%s.flb\n", base, "/", base);
        fprintf(file, "\tOROM DOWNGRADE: TRUE\n");
    }
}

// The PHY backup file name relative to the working directory: the base, "/", the base and
// "_phy", then the function number when the device has more than one PHY, then ".bin" (the
// name the backup gave the file).
VEM_STATUS PhyFileName(const VEM_ROLLBACK_DEVICE& device, const VEM_ROLLBACK_FUNCTION& function, const char* base,
                       char* path, uint32_t size) {
    char stem[VEM_BACKUP_PHY_PATH_SIZE];
    if (!_VemBackupPhyStem(stem, sizeof(stem), base, base) ||
        !_VemBackupPhyFileName(path, size, stem, device.PhyCount < 2, function.FunctionNumber)) {
        return VEM_BACKUP_PHY_NAME_FAILED;
    }
    return VEM_STATUS_SUCCESS;
}

// One PHY section per distinct PHY record of the device's functions.
VEM_STATUS WritePhySections(const VEM_ROLLBACK_DEVICE& device, FILE* file, const char* base) {
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    const void* previous = nullptr;
    for (uint32_t i = 0; i < device.FunctionCount; i++) {
        const VEM_ROLLBACK_FUNCTION& function = device.Functions[i];
        if (function.Available == 0) {
            VEM_TRACE_FAILURE("VemGetFunctionStruct error", VEM_STATUS_BAD_PARAMETER);
            return VEM_STATUS_BAD_PARAMETER;
        }
        const void* phy = function.PhyRecord;
        if (phy == nullptr || phy == previous) {
            previous = phy;
            continue;
        }
        previous = phy;
        if (function.PhyNvmSupported == 0 || !_VemSysIsMmioAccessAllowed(nullptr)) {
            continue;
        }
        char path[VEM_BACKUP_PHY_PATH_SIZE];
        VEM_STATUS status = PhyFileName(device, function, base, path, sizeof(path));
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreparePhyNvmFileName error", status);
            result = status;
            continue;
        }
        // One PHY needs no id; nor can a PHY whose identifier was not read or is 0 be named.
        bool named = device.PhyCount > 1 && function.IdentifierStatus == VEM_STATUS_SUCCESS && function.Identifier != 0;
        _VemWritePhySection(file, named ? &function.Identifier : nullptr, path);
    }
    return result;
}

void WriteResetType(const VEM_ROLLBACK_DEVICE& device, FILE* file) {
    if (device.RollbackReset == 0) {
        return;
    }
    fprintf(file, "\tRESET TYPE:");
    for (const RESET_WORD& word : RESET_WORDS) {
        if ((device.RollbackReset & word.Bit) != 0) {
            fprintf(file, "%s", word.Word);
        }
    }
    fprintf(file, "\n");
}

}  // namespace

const char* _VemGetOromComponentKeyword(uint32_t componentType) {
    for (const COMPONENT_KEYWORD& entry : COMPONENT_KEYWORDS) {
        if (entry.Type == componentType) {
            return entry.Keyword;
        }
    }
    return nullptr;
}

void _VemWritePhySection(FILE* file, const uint32_t* identifier, const char* imageName) {
    if (file == nullptr || imageName == nullptr) {
        return;
    }
    if (identifier != nullptr) {
        fprintf(file, "\tBEGIN PHY: ID=%x\n", *identifier);
    } else {
        fprintf(file, "\tBEGIN PHY\n");
    }
    fprintf(file, "\t\tIMAGE: %s\n", imageName);
    fprintf(file, "\t\tDOWNGRADE: TRUE\n");
    fprintf(file, "\tEND PHY\n");
}

VEM_STATUS _VemCreateConfigFile(const VEM_ROLLBACK_DEVICE* device, FILE* file, const char* baseName) {
    if (device == nullptr || file == nullptr || baseName == nullptr) {
        VEM_TRACE_FAILURE("Invalid input parameter", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (device->BrandingStatus != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetDeviceBrandingString error", device->BrandingStatus);
        return VEM_ROLLBACK_QUERY_FAILED;
    }
    if (device->ResetStatus != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetRollbackRequiredReset error", device->ResetStatus);
        return VEM_ROLLBACK_QUERY_FAILED;
    }
    // The branding string is bounded by its field even when a caller left it unterminated.
    int brandingLength = (int)strnlen(device->BrandingString, VEM_ROLLBACK_BRANDING_SIZE - 1);

    fprintf(file, ";File generated automatically by Lumora tool\n");
    fprintf(file, "CONFIG VERSION: %u.%u.%u\n\n", VEM_ROLLBACK_CONFIG_MAJOR, VEM_ROLLBACK_CONFIG_MINOR,
            VEM_ROLLBACK_CONFIG_BUILD);
    fprintf(file, "BEGIN DEVICE\n");
    fprintf(file, "\tDEVICENAME: %.*s\n", brandingLength, device->BrandingString);
    fprintf(file, "\tVENDOR: %X\n", device->VendorId);
    fprintf(file, "\tDEVICE: %X\n", device->DeviceId);
    WriteIdentity(*device, file);

    if (device->HasAdapterHandle == 0) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_ROLLBACK_DEVICE_ACCESS);
        // The section is closed all the same: a file never ends inside a device section.
        fprintf(file, "END DEVICE\n");
        return VEM_ROLLBACK_DEVICE_ACCESS;
    }
    if (device->FlashNvm != 0) {
        fprintf(file, "\tNVM IMAGE: %s%s%s.bin\n", baseName, "/", baseName);
    } else {
        fprintf(file, "\tEEP IMAGE: %s%s%s.eep\n", baseName, "/", baseName);
    }
    fprintf(file, "\tIMAGE DOWNGRADE: TRUE\n");
    WriteOromLines(*device, file, baseName);

    VEM_STATUS result = VEM_STATUS_SUCCESS;
    if (device->PhyCount > 0 && device->Functions != nullptr) {
        result = WritePhySections(*device, file, baseName);
    }
    WriteResetType(*device, file);
    fprintf(file, "END DEVICE\n");
    return result;
}

VEM_STATUS _VemSaveConfigFile(const VEM_ROLLBACK_DEVICE* device, const char* fileName) {
    if (device == nullptr || fileName == nullptr || fileName[0] == '\0') {
        VEM_TRACE_FAILURE("Invalid input parameter", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    char macText[VEM_BACKUP_MAC_TEXT_LENGTH + 1];
    _VemBackupMacText(device->MacAddress, macText, sizeof(macText));
    // The backup folder of the same MAC address: the file lies beside the backup images.
    char folder[VEM_ROLLBACK_PATH_SIZE];
    char path[VEM_ROLLBACK_PATH_SIZE];
    int length = _VemBackupFolderPath(macText, folder, sizeof(folder))
                     ? KorPrintStringFormattedSafe(path, sizeof(path), "%s%s%s", folder, "/", fileName)
                     : -1;
    if (length < 0 || (uint32_t)length >= sizeof(path)) {
        // A cut path would name another file: refuse it.
        VEM_TRACE_FAILURE("String length exceeds buffer size", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    FILE* file = KorOpenFile(path, "w");
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't create config file '%s'.\n", fileName);
        return VEM_ROLLBACK_CREATE_FAILED;
    }
    VEM_STATUS status = _VemCreateConfigFile(device, file, macText);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateConfigFile error", status);
    }
    KorCloseFile(file);
    status = _VemSetFileAttributes(path);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSetFileAttributes error", status);
        return VEM_STATUS_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}
