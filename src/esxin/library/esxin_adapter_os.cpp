// The access-layer services the OS layer's driver code calls: adapter record validity, the
// NVM transaction-state check and the device record built from configuration space. They
// belong to the adapter access layer and move there with its handle table.
#include <cstring>

#include "esxin_adapter_os.h"
#include "kor_debug.h"
#include "kor_os_host.h"

namespace {
constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr int32_t KOR_NVM_REFUSED = -1;
}  // namespace

bool KorIsAdapterHandleValidEx(KorAdapter* adapter, const char* file, int line) {
    if (adapter != nullptr && adapter->ValidStamp == KOR_ADAPTER_VALID_STAMP) {
        return true;
    }
    KorDebugPrint(KOR_DEBUG_ERROR, "%s:%d ERROR - Adapter handle is not valid", file != nullptr ? file : "?", line);
    return false;
}

int32_t _KorCheckNvmTransactionState(uint32_t kind, uint8_t* state) {
    if (state == nullptr) {
        return KOR_NVM_REFUSED;
    }
    const bool open = *state != 0;
    switch (kind) {
        case 0:
        case 1:
            *state = 1;
            return open ? 0x000 : 0x100;
        case 2:
            *state = 0;
            return open ? 0x200 : 0x300;
        case 3:
            return open ? KOR_NVM_REFUSED : 0x300;
        case 4:
            *state = 0;
            return 0xA00;
        case 5:
            return open ? KOR_NVM_REFUSED : 0x400;
        case 6:
            return 0xE00;
        case 7:
        case 8:
            return 0xF00;
        case 9:
            return 0x100;
        default:
            return KOR_NVM_REFUSED;
    }
}

KOR_STATUS _KorBuildDeviceRecord(KOR_DEVICE_LOCATION location, KOR_DEVICE* device) {
    if (device == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t config[16] = {};
    KOR_STATUS status = _KorFillPciConfigSpec(&location, config, 16);
    if (status != KOR_SUCCESS) {
        return status;
    }
    device->Signature = KOR_RECORD_SIGNATURE;
    device->VendorId = (uint16_t)(config[0] & 0xFFFF);
    device->DeviceId = (uint16_t)(config[0] >> 16);
    device->Revision = (uint8_t)(config[2] & 0xFF);
    device->ClassCode = config[2] >> 8;
    device->SubsystemVendorId = (uint16_t)(config[11] & 0xFFFF);
    device->SubsystemId = (uint16_t)(config[11] >> 16);
    device->Location = location;
    return KOR_SUCCESS;
}

void _KorResetAdapterLayerTables() {
    // The handle table, the device-id overrides and the saved PCI Express spaces live with
    // the access layer's handle table; until it exists there is nothing to clear.
}
