// The extended PHY firmware version and the reader of the part-0x32 PHY.
#include "kor_phy_firmware_version.h"

#include <cstdio>

#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {
constexpr uint32_t KOR_PHY_VERSION_CLASS = 0x10000;
constexpr uint32_t KOR_PART32_PHY_FIELDS = 5;

uint32_t _KorPhyVersionField(uint32_t value) {
    return KOR_PHY_VERSION_FIELD_VALID | (value & KOR_PHY_VERSION_FIELD_VALUE);
}
}  // namespace

void _KorFormatPhyFirmwareVersion(const KOR_PHY_FIRMWARE_VERSION* version, uint32_t fields, char* buffer,
                                  uint32_t size) {
    uint32_t used = 0;
    buffer[0] = '\0';
    for (uint32_t i = 0; i < fields && i < 5; i++) {
        if ((version->Field[i] & KOR_PHY_VERSION_FIELD_VALID) == 0) {
            continue;
        }
        const int n = snprintf(buffer + used, size - used, used == 0 ? "%X" : ".%X",
                               version->Field[i] & KOR_PHY_VERSION_FIELD_VALUE);
        if (n < 0 || (uint32_t)n >= size - used) {
            buffer[used] = '\0';  // a field that does not fit whole is left out
            return;
        }
        used += (uint32_t)n;
    }
}

KOR_STATUS _KorPart32PhyGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t flag, void* version) {
    if (flag != 0 || version == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
    KOR_STATUS status = KorReadPhyRegister16Ex(handle, KOR_PART32_PHY_DEVICE, KOR_PART32_PHY_REG_VERSION, &a);
    if (status == KOR_SUCCESS) {
        status = KorReadPhyRegister16Ex(handle, KOR_PART32_PHY_DEVICE, KOR_PART32_PHY_REG_REVISION, &b);
    }
    if (status == KOR_SUCCESS) {
        status = KorReadPhyRegister16Ex(handle, KOR_PART32_PHY_DEVICE, KOR_PART32_PHY_REG_BUILD, &c);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_PHY_FIRMWARE_VERSION* out = static_cast<KOR_PHY_FIRMWARE_VERSION*>(version);
    out->Field[0] = _KorPhyVersionField(a >> 8);
    out->Field[1] = _KorPhyVersionField(a & 0xFF);
    out->Field[2] = _KorPhyVersionField((b >> 4) & 0xF);
    out->Field[3] = _KorPhyVersionField(b & 0xF);
    out->Field[4] = _KorPhyVersionField(c & 0xFF);
    return KOR_SUCCESS;
}

KOR_STATUS _KorPart32PhyGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t flag, char* buffer,
                                                   uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PHY_VERSION_CLASS, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || size == nullptr || *size == 0) {
        KorDebugPrint(KOR_PHY_VERSION_CLASS, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_PHY_FIRMWARE_VERSION version = {};
    const KOR_STATUS status = _KorPart32PhyGetFirmwareVersionEx(handle, flag, &version);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PHY_VERSION_CLASS, "ERROR: Failed to get Phy Firmware version.\n");
        return status;
    }
    _KorFormatPhyFirmwareVersion(&version, KOR_PART32_PHY_FIELDS, buffer, *size);
    return KOR_SUCCESS;
}
