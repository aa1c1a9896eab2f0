// Operations that are one firmware exchange under one or more ownerships: NVM configuration
// records under flash ownership, PHY registers over MDIO under tools-queue and PHY-interface
// ownership, and the PHY-flash ownership pair.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_mdio.h"
#include "shared/vexa_osdep.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm_config.h"
#include "vexa_i_phy.h"

namespace {

constexpr uint16_t kAqcReadNvmConfig = 0x0704;
constexpr uint16_t kAqcWriteNvmConfig = 0x0705;
constexpr uint8_t kNvmConfigImmediate = 0x2;
constexpr uint8_t kNvmConfigIdZero = 0x1;
constexpr uint32_t kFlashRead = 0;
constexpr uint32_t kFlashWrite = 1;
constexpr uint8_t kNodeContextHandleGiven = 0x40;

void _KorVexaPut16(uint8_t* bytes, uint32_t offset, uint16_t value) {
    bytes[offset] = (uint8_t)value;
    bytes[offset + 1] = (uint8_t)(value >> 8);
}

// NVM configuration read (0x0704): flags at byte 16, field id at 20-21, count back at 18-19.
int _KorVexaAqReadNvmConfig(vexa_hw* hw, uint8_t flags, uint16_t id, void* buffer, uint16_t size, uint16_t* count) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, kAqcReadNvmConfig);
    uint8_t* b = vexa_desc_bytes(&desc);
    b[16] = flags;
    _KorVexaPut16(b, 20, id);
    const int result = vexa_osdep_send_aq_cmd(hw, &desc, buffer, size, &desc);
    if (result == VEXA_SUCCESS && count != nullptr) {
        *count = vexa_desc_get16(&desc, 18);
    }
    return result;
}

// NVM configuration write (0x0705): flags at byte 16, element count at 18-19, buffer to the firmware.
int _KorVexaAqWriteNvmConfig(vexa_hw* hw, uint8_t flags, const void* buffer, uint16_t size, uint16_t count) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, kAqcWriteNvmConfig);
    desc.flags |= VEXA_AQ_FLAG_RD;
    uint8_t* b = vexa_desc_bytes(&desc);
    b[16] = flags;
    _KorVexaPut16(b, 18, count);
    return vexa_osdep_send_aq_cmd(hw, &desc, const_cast<void*>(buffer), size, nullptr);
}

// The MDIO command through the shared wrappers, clause flag 1 (the extended form). The
// device address is checked at its full width here: narrowed first, 0x101 would reach the
// firmware as device 1. A refused address sends nothing, as the wrappers' own check does.
int _KorVexaMdio(vexa_hw* hw, const uint8_t address[6], uint32_t device, uint16_t reg, uint16_t* value, bool write) {
    if (value == nullptr || device > VEXA_MDIO_MAX_DEV_ADDR) {
        return VEXA_ERR_PARAM;
    }
    uint64_t topology = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        topology |= (uint64_t)address[i] << (8 * i);
    }
    return write ? vexa_aq_write_mdio(hw, topology, (uint8_t)device, true, reg, *value)
                 : vexa_aq_read_mdio(hw, topology, (uint8_t)device, true, reg, value);
}

KOR_STATUS _KorVexaPhyRegister(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint32_t reg, uint16_t* value,
                               bool write) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n",
                  write ? "_KorVexaWritePhyRegister16Ex" : "_KorVexaReadPhyRegister16Ex");
    // The external PHY found at bring-up; without one, node index 0 of the port.
    KOR_VEXA_PHY_NODE node = {};
    if (adapter->ExternalPhyNodePartNumber != 0) {
        node.Port = adapter->ExternalPhyPort;
        node.NodeIndex = adapter->ExternalPhyNodeIndex;
        node.NodeHandle = adapter->ExternalPhyNodeHandle;
    } else if (context->Hw.port_info != nullptr) {
        node.Port = context->Hw.port_info->lport;
    }
    uint8_t address[6];
    _KorVexaBuildPhyTopologyAddress(&node, context->Hw.device_id, address);
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    // A caller that holds the PHY interface (an EEPROM or flash session on the PHY) keeps it:
    // only an interface taken for this access is given back after it.
    const bool heldByCaller = adapter->PhyInterfaceOwned != 0;
    status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during acquiring PHY Flash ownership.\n");
    } else {
        if (_KorVexaMdio(&context->Hw, address, deviceAddress, (uint16_t)reg, value, write) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error in writing MDIO register.\n");
            status = KOR_AQ_COMMAND_FAILED;
        } else if (!write) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Read PHY register 0x%04X: 0x%04X\n", reg, *value);
        }
        if (!heldByCaller) {
            KorReleasePhyInterface(handle);
        }
    }
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    return status;
}

}  // namespace

KOR_STATUS _KorVexaWriteNvmConfig(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size, uint16_t count,
                                  bool immediate) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaWriteNvmConfig");
    // A write needs the write ownership of its own; one already held by the caller is refused.
    if (buffer == nullptr || context->FlashOwnershipHeld != 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquireFlashOwnership(handle, kFlashWrite);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return status;
    }
    const int result = _KorVexaAqWriteNvmConfig(&context->Hw, immediate ? kNvmConfigImmediate : 0, buffer, size, count);
    KorReleaseFlashOwnership(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
    return result != VEXA_SUCCESS ? KOR_AQ_COMMAND_FAILED : KOR_SUCCESS;
}

KOR_STATUS _KorVexaReadNvmConfig(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size, uint32_t* count,
                                 bool immediate) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaReadNvmConfig");
    if (buffer == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t flags = (uint8_t)((immediate ? kNvmConfigImmediate : 0) | (id == 0 ? kNvmConfigIdZero : 0));
    const bool takeOwnership = context->FlashOwnershipHeld == 0;
    if (takeOwnership) {
        const KOR_STATUS status = KorAcquireFlashOwnership(handle, kFlashRead);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
    }
    uint16_t elements = 0;
    const int result = _KorVexaAqReadNvmConfig(&context->Hw, flags, (uint16_t)id, buffer, size, &elements);
    if (takeOwnership) {
        KorReleaseFlashOwnership(handle);
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
    }
    if (result != VEXA_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    *count = elements;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaWriteNvmFeatureConfig(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size, uint16_t count) {
    return _KorVexaWriteNvmConfig(handle, buffer, size, count, false);
}

KOR_STATUS _KorVexaWriteNvmImmediateFields(KOR_ADAPTER_HANDLE handle, const void* buffer, uint16_t size,
                                           uint16_t count) {
    return _KorVexaWriteNvmConfig(handle, buffer, size, count, true);
}

KOR_STATUS _KorVexaReadNvmFeatureConfig(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size,
                                        uint32_t* count) {
    return _KorVexaReadNvmConfig(handle, id, buffer, size, count, false);
}

KOR_STATUS _KorVexaReadNvmImmediateFields(KOR_ADAPTER_HANDLE handle, uint32_t id, void* buffer, uint16_t size,
                                          uint32_t* count) {
    return _KorVexaReadNvmConfig(handle, id, buffer, size, count, true);
}

void _KorVexaBuildPhyTopologyAddress(const KOR_VEXA_PHY_NODE* node, uint16_t deviceId, uint8_t address[6]) {
    address[0] = node->Port;
    address[1] = deviceId == KOR_VEXA_DEVICE_WITHOUT_PORT_VALID ? 0 : 1;
    address[2] = kNodeContextHandleGiven;
    address[3] = node->NodeIndex;
    address[4] = (uint8_t)node->NodeHandle;
    address[5] = (uint8_t)(node->NodeHandle >> 8);
}

KOR_STATUS _KorVexaReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint32_t reg,
                                       uint16_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaPhyRegister(handle, deviceAddress, reg, value, false);
}

KOR_STATUS _KorVexaWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint32_t reg,
                                        uint16_t value) {
    return _KorVexaPhyRegister(handle, deviceAddress, reg, &value, true);
}

KOR_STATUS _KorVexaReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    return _KorVexaReadPhyRegister16Ex(handle, 1, reg, value);
}

KOR_STATUS _KorVexaWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    return _KorVexaWritePhyRegister16Ex(handle, 1, reg, value);
}

KOR_STATUS _KorVexaAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaAcquirePhyFlashOwnership");
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    status = KorAcquireFlashOwnership(handle, kFlashWrite);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
    } else {
        status = KorAcquirePhyInterface(handle);
        if (status != KOR_SUCCESS) {
            KorReleaseFlashOwnership(handle);
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to turn off FW link management.\n");
        }
    }
    if (status != KOR_SUCCESS) {
        _KorVexaReleaseToolsAq(handle);
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
        return status;
    }
    adapter->PhyFlashOwned = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaReleasePhyFlashOwnership");
    if (KorReleasePhyInterface(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to turn on FW link management.\n");
    }
    KOR_STATUS status = KorReleaseFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "ERROR: Failed to release NVM ownership (to arbitrate PHY flash access).\n");
        return status;
    }
    status = _KorVexaReleaseToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed during releasing tools Q\n");
    }
    adapter->PhyFlashOwned = 0;
    return status;
}

bool _KorVexaIsPhyFlashOwned(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) && _KorGetAdapterFromHandle(handle)->PhyFlashOwned != 0;
}
