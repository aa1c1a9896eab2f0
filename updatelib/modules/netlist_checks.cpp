// What the front end and the post-update inventory ask of the netlist module: the
// configuration's NETLIST IMAGE checked against NETLIST TYPE and NETLIST VERSION, whether the
// image is newer than the adapter's netlist, the adapter's identifier after an update, and the
// backup of the adapter's netlist module into a file.
#include "config/vem_config.h"
#include "devices/vem_device.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "modules/modules_internal.h"
#include "modules/vem_netlist.h"

namespace {

// Smallest netlist module the backup accepts: the module header and a byte.
constexpr uint32_t kNetlistBackupMinimumBytes = 5;

// The configuration's NETLIST VERSION counts as given when any part is not zero.
bool _NetlistConfigVersionGiven(const VEM_NETLIST_ID& version) {
    return version.Major != 0 || version.Minor != 0 || version.Build != 0 || (uint16_t)version.Type != 0;
}

}  // namespace

VEM_STATUS _VemValidateNetlistConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section) {
    if (section == nullptr || section->NetlistImage[0] == '\0') {
        return VEM_SUCCESS;
    }
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemIsFileReadable(section->NetlistImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open Netlist file [%s].\n", section->NetlistImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    uint8_t* file = nullptr;
    uint32_t length = 0;
    VEM_STATUS status = _VemModulesLoadFile(section->NetlistImage, &file, &length);
    if (status != VEM_SUCCESS) {
        return status;
    }
    // A word image of the file: ImageSize counts its whole words.
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_ID_EEPROM;
    image.Buffer = file;
    image.BufferSize = length;
    image.Payload = file;
    image.PayloadSize = length / 2;
    status = _VemReadNetlistVersionFromBuffer(device, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlistVersion error", status);
    } else {
        const VEM_DEVICE_NETLIST_ID& id = device->NetlistModule.ImageNetlistId;
        const VEM_NETLIST_ID& version = section->NetlistVersion;
        if (section->NetlistType.Given == 0) {
            VemLogMessage(VEM_LOG_ERROR, "Missing keyword NETLIST TYPE required by keyword NETLIST IMAGE.\n");
            status = VEM_CONFIG_FILE_ERROR;
        } else if ((uint32_t)section->NetlistType.Value != id.Type) {
            VemLogMessage(VEM_LOG_ERROR,
                          "Config file Netlist Type doesn't match Netlist image version [config: %i, image: %i].\n",
                          (int)section->NetlistType.Value, (int)id.Type);
            status = VEM_CONFIG_FILE_ERROR;
        } else if (_NetlistConfigVersionGiven(version) &&
                   (version.Major != id.Major || version.Minor != id.Minor || version.Build != id.Revision ||
                    (uint16_t)version.Type != id.CustVersion)) {
            VemLogMessage(VEM_LOG_ERROR,
                          "Config file Netlist version doesn't match Netlist image version [config: %i.%i.%i.%i, "
                          "image: %i.%i.%i.%i].\n",
                          (int)version.Major, (int)version.Minor, (int)version.Build, (int)(uint16_t)version.Type,
                          (int)id.Major, (int)id.Minor, (int)id.Revision, (int)id.CustVersion);
            status = VEM_CONFIG_FILE_ERROR;
        }
    }
    KOR_FREE(file);
    return status;
}

VEM_STATUS _VemCheckNetlistUpdateAvailability(VEM_DEVICE* device, bool* available) {
    if (device == nullptr || available == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *available = false;
    if (!_VemIsNetlistSupported(device) || _VemUsesDevlinkInterface(device)) {
        return VEM_SUCCESS;
    }
    VEM_NETLIST_MODULE& netlist = device->NetlistModule;
    netlist.ModuleState.State = VEM_MODULE_NONE;
    const VEM_STATUS status = _VemReadNetlistVersion(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlistVersion error", status);
        return status;
    }
    const VEM_DEVICE_NETLIST_ID& adapter = netlist.NetlistId;
    const VEM_DEVICE_NETLIST_ID& image = netlist.ImageNetlistId;
    if (netlist.TypeGiven == 0 || adapter.Type != image.Type) {
        return VEM_SUCCESS;
    }
    const int order = _VemCompareNetlistVersions(image, adapter);
    if (order > 0 || (order < 0 && netlist.Downgrade != 0)) {
        VemDebugTrace("Netlist update is available: Device Version: %d.%d.%X.%X, Image Version: %d.%d.%X.%X\n",
                      (int)adapter.Major, (int)adapter.Minor, adapter.CustVersion, adapter.Revision, (int)image.Major,
                      (int)image.Minor, image.CustVersion, image.Revision);
        *available = true;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemInventoryDeviceNetlistPostUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_STATUS status = _VemReadNetlistVersion(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlistVersion error", status);
        return VEM_INVENTORY_ERROR;
    }
    if (!_VemDoesNetlistMapSupportVersion(&device->NetlistModule.NetlistId)) {
        VemDebugTrace("Netlist Map version on adapter does not support Netlist Version.\n");
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemBackupDeviceNetlist(VEM_DEVICE* device, const char* fileName, void* /*argument*/) {
    const KOR_ADAPTER_HANDLE handle = device != nullptr ? _VemGetDeviceAdapterHandle(device) : nullptr;
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint32_t size = 0;
    KOR_STATUS korStatus = KorGetFlashModuleSize(handle, VEM_FLASH_MODULE_NETLIST, &size);
    if (korStatus != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashModuleSize error", korStatus);
        return VEM_DEVICE_ERROR;
    }
    if (size < kNetlistBackupMinimumBytes) {
        VemDebugTrace("Extended TLV module size is incorrect [ExtTlvtSize: 0x%X].\n", size);
        return VEM_BACKUP_COPY_FAILED;
    }
    uint8_t* module = (uint8_t*)KOR_ALLOCATE(size);
    if (module == nullptr) {
        VEM_TRACE_FAILURE("KOR_ALLOCATE error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS status = VEM_SUCCESS;
    korStatus = KorReadFlashModule(handle, VEM_FLASH_MODULE_NETLIST, 0, module, size);
    if (korStatus != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlashModule error", korStatus);
        status = VEM_DEVICE_ERROR;
    } else if ((status = _VemSaveImage(fileName, module, size)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSaveImage error", status);
        status = VEM_BACKUP_COPY_FAILED;
    }
    KOR_FREE(module);
    return status;
}
