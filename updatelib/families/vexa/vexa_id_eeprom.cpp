// The 100-gigabit family's ID EEPROM operations: its identifier read from the EEPROM and from
// the image file, the update decision, and the byte comparison of the two.
#include <cstring>

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_phy_operations.h"
#include "families/vexa/vem_vexa_phy_nvm.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_netlist.h"
#include "modules/vem_phy_nvm.h"
#include "steps/vem_module_action.h"

namespace {

void _VemVexaIdeepromProgress(uint8_t percent) { VemShowProgress(percent); }

VEM_PHY_VERSION _VemVexaIdeepromVersionOf(const VEM_DEVICE_NETLIST_ID& id) {
    return VEM_PHY_VERSION{{id.Major, id.Minor, id.Revision, id.CustVersion, id.MapVersion}};
}

}  // namespace

bool _VemVexaIsIdeepromSupported(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    return handle != nullptr && KorIsPhyIdNvmSupported(handle);
}

VEM_STATUS _VemVexaReadIdeepromVersion(VEM_DEVICE* device, VEM_PHY_VERSION* version) {
    if (device == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemGetDeviceAdapterHandle(device) == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_DEVICE_NETLIST_ID id = {};
    const VEM_STATUS status =
        _VemReadNetlistIdentifier(device, VEM_NETLIST_SOURCE_PHY_ID_NVM, VEM_VEXA_IDEEPROM_ID_OFFSET, &id);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNetlistIdentifier error", status);
        return status;
    }
    *version = _VemVexaIdeepromVersionOf(id);
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaReadIdeepromVersionFromImage(const VEM_IMAGE_HANDLE* image, VEM_PHY_VERSION* version) {
    if (image == nullptr || version == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t bytes = image->ImageType == VEM_IMAGE_ID_EEPROM ? image->PayloadSize * 2 : image->PayloadSize;
    if (bytes <= VEM_VEXA_IDEEPROM_ID_OFFSET) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    // A byte view of the identifier part of the file (not owned).
    VEM_IMAGE_HANDLE view = {};
    view.ImageType = VEM_IMAGE_FLASH;
    view.Payload = image->Payload + VEM_VEXA_IDEEPROM_ID_OFFSET;
    view.PayloadSize = bytes - VEM_VEXA_IDEEPROM_ID_OFFSET;
    VEM_DEVICE_NETLIST_ID id = {};
    const VEM_STATUS status = _VemGetNetlistIdentifierFromImage(&view, &id);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNetlistIdentifierFromImage error", status);
        return status;
    }
    *version = _VemVexaIdeepromVersionOf(id);
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaVerifyIdeeprom(VEM_DEVICE* device, const uint8_t* image, uint32_t length) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    const KorAdapter* adapter = handle != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr || adapter->PhyIdNvmSize == 0) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const uint32_t size = adapter->PhyIdNvmSize;
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    VemSetProgressRange(0, 50);
    VEM_STATUS status = VEM_SUCCESS;
    const KOR_STATUS read = KorReadPhyIdNvmImage(handle, buffer, size, _VemVexaIdeepromProgress);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadPhyIdNvmImage error", read);
        status = VEM_DEVICE_ERROR;
    } else {
        VemSetProgressRange(50, 100);
        const uint32_t step = length < 100 ? 1 : length / 100;
        for (uint32_t i = 0; i < length; i++) {
            if (i % step == 0) {
                VemShowProgress((uint32_t)((uint64_t)i * 100 / length));
            }
            // Bytes beyond the EEPROM cannot be there: the first of them is a difference.
            if (i >= size || buffer[i] != image[i]) {
                VemDebugTrace("ID EEPROM verification failed at offset 0x%X.\n", (unsigned)i);
                status = VEM_PHY_NVM_DIFFERS;
                break;
            }
        }
    }
    VemResetProgressRange();
    KOR_FREE(buffer);
    return status;
}

VEM_STATUS _VemVexaInventoryIdeeprom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_RECORD& record = device->IdeepromModule;
    VEM_STATUS status = _VemVexaReadIdeepromVersion(device, &record.DeviceVersion);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVexaReadIdeepromVersion error", status);
        return status;
    }
    uint8_t* file = nullptr;
    uint32_t size = 0;
    do {
        if (record.ImagePath[0] != '\0') {
            status = _VemReadImageFromFile(device, record.ImagePath, VEM_IMAGE_KIND_BINARY, nullptr, &size);
            if (status != VEM_SUCCESS || size == 0) {
                VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
                status = status != VEM_SUCCESS ? status : VEM_STATUS_FILE_ERROR;
                break;
            }
            file = static_cast<uint8_t*>(KOR_ALLOCATE(size));
            if (file == nullptr) {
                status = VEM_STATUS_NO_MEMORY;
                break;
            }
            status = _VemReadImageFromFile(device, record.ImagePath, VEM_IMAGE_KIND_BINARY, file, &size);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
                break;
            }
            VEM_IMAGE_HANDLE image = {};
            image.ImageType = VEM_IMAGE_ID_EEPROM;
            image.Payload = file;
            image.PayloadSize = size / 2;
            status = _VemVexaReadIdeepromVersionFromImage(&image, &record.Version);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemVexaReadIdeepromVersionFromImage error", status);
                break;
            }
        }
        uint64_t action = _VemDetermineModuleUpdateAction(&record);
        if ((uint32_t)action == VEM_MODULE_SAME_VERSION) {
            // Same identifier: the contents decide.
            status = _VemVexaVerifyIdeeprom(device, file, size);
            if (status == VEM_PHY_NVM_DIFFERS) {
                VemLogMessage(VEM_LOG_INFO, "\tID EEPROM update is required.\n");
                action = VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, VEM_SKIP_SAME_VERSION);
                status = VEM_SUCCESS;
            } else if (status == VEM_SUCCESS) {
                VemLogMessage(VEM_LOG_INFO, "\tID EEPROM is up to date.\n");
                action = VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION);
            } else {
                VEM_TRACE_FAILURE("_VemVexaVerifyIdeeprom error", status);
                break;
            }
        }
        VemSetStateAndReason(&record.ModuleState, action);
    } while (false);
    record.PreviousVersion = record.DeviceVersion;
    if (file != nullptr) {
        KOR_FREE(file);
    }
    return status;
}
