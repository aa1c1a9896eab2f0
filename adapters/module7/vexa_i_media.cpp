// The media type (with the media's PHY capabilities when media is present but the link is
// down), and byte access to the pluggable module's I2C devices: the module-EEPROM command,
// or the I2C command to the module cage on legacy firmware.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_device.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_phy.h"
#include "vexa_i_internal.h"
#include "vexa_i_phy.h"

namespace {

constexpr uint16_t kAqcReadI2c = 0x06E2;
constexpr uint16_t kAqcWriteI2c = 0x06E3;
constexpr uint8_t kCageNodeContext = 0x26;
constexpr uint8_t kI2cReadOneByte = 0xA1;
constexpr uint8_t kI2cWriteOneByte = 0x01;
constexpr uint32_t kPhyCapsSize = VEXA_PHY_CAPS_SIZE;
constexpr uint8_t kModuleEepromAddress = 0xA0;
constexpr uint8_t kFirstNonPageAddress = 5;

uint64_t _KorVexaHighestBit(uint64_t mask) {
    uint64_t bit = 1ULL << 63;
    while ((mask & bit) == 0) {
        bit >>= 1;
    }
    return bit;
}

// The I2C command to the module cage of the logical port: topology address 16-19, register
// 22-23, parameter byte 24, bus address 26-27, written data at 28; read data comes back at 16.
int _KorVexaAqCageI2c(vexa_hw* hw, uint8_t lport, uint8_t busAddress, uint8_t reg, uint8_t* value, bool write) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, write ? kAqcWriteI2c : kAqcReadI2c);
    uint8_t* b = vexa_desc_bytes(&desc);
    b[16] = lport;
    b[17] = 1;
    b[18] = kCageNodeContext;
    b[19] = 0;
    b[22] = reg;
    b[24] = write ? kI2cWriteOneByte : kI2cReadOneByte;
    b[26] = busAddress;
    if (write) {
        b[28] = *value;
    }
    const int result = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, &desc);
    if (result == VEXA_SUCCESS && !write) {
        *value = vexa_desc_get8(&desc, 16);
    }
    return result;
}

KOR_STATUS _KorVexaI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t* value,
                           bool write) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const bool acquired = context->AdminQReady == 0;
    if (acquired) {
        const KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    const uint8_t lport = context->Hw.port_info != nullptr ? context->Hw.port_info->lport : 0;
    if (!write) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s lport:%X\n", "_KorVexaReadI2CByte", lport);
    }
    int result;
    if (context->LegacyFirmware != 0) {
        result = _KorVexaAqCageI2c(&context->Hw, lport, deviceAddress, offset, value, write);
    } else {
        // Addresses below 5 name a page of the module EEPROM at 0xA0.
        const bool page = deviceAddress < kFirstNonPageAddress;
        result = vexa_aq_sff_eeprom(&context->Hw, 0, page ? kModuleEepromAddress : deviceAddress, offset,
                                    page ? deviceAddress : 0, 0, value, 1, write);
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, write ? "ERROR: can't write PHY register via AQ command.\n"
                                                  : "ERROR: can't read PHY register via AQ command.\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    if (acquired) {
        _KorVexaReleaseToolsAq(handle);
    }
    return status;
}

}  // namespace

void _KorVexaKeepHighestPhyType(uint64_t* low, uint64_t* high) {
    if (*high != 0) {
        *high = _KorVexaHighestBit(*high);
        *low = 0;
    } else if (*low != 0) {
        *low = _KorVexaHighestBit(*low);
    }
}

uint32_t _KorVexaGetMediaType(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->Hw.port_info == nullptr) {
        return 0xFFFF;
    }
    const bool acquired = context->AdminQReady == 0;
    if (acquired && _KorVexaAcquireToolsAq(handle) != KOR_SUCCESS) {
        return 0xFFFF;
    }
    vexa_port_info* pi = context->Hw.port_info;
    bool known = true;
    if (vexa_update_link_info(pi) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Couldn't get link info.\n");
        known = false;
    } else if ((pi->link_info.link_info & VEXA_MEDIA_AVAILABLE) != 0 && (pi->link_info.link_info & VEXA_LINK_UP) == 0) {
        uint8_t* caps = static_cast<uint8_t*>(KOR_ALLOCATE(kPhyCapsSize));
        if (caps == nullptr || vexa_aq_get_phy_caps(pi, false, VEXA_PHY_REPORT_MEDIA, caps, nullptr) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Couldn't get media type from PHY capabilities\n");
            known = false;
        } else {
            uint64_t low = 0;
            uint64_t high = 0;
            memcpy(&low, caps, sizeof(low));
            memcpy(&high, caps + sizeof(low), sizeof(high));
            if (low != 0 || high != 0) {
                _KorVexaKeepHighestPhyType(&low, &high);
                pi->link_info.phy_type_low = low;
                pi->link_info.phy_type_high = high;
            }
        }
        if (caps != nullptr) {
            KOR_FREE(caps);
        }
    }
    uint32_t result = 0xFFFF;
    if (known) {
        result = _KorVexaMediaTypeFromPort(pi->media_type);
    }
    if (acquired) {
        _KorVexaReleaseToolsAq(handle);
    }
    return result;
}

KOR_STATUS _KorVexaReadI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t* value) {
    return _KorVexaI2CByte(handle, offset, deviceAddress, value, false);
}

KOR_STATUS _KorVexaWriteI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t value) {
    return _KorVexaI2CByte(handle, offset, deviceAddress, &value, true);
}

KOR_STATUS _KorVexaReadI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorVexaReadI2CByte(handle, (uint8_t)offset, kModuleEepromAddress, value);
}

KOR_STATUS _KorVexaWriteI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorVexaWriteI2CByte(handle, (uint8_t)offset, kModuleEepromAddress, value);
}
