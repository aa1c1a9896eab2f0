// External parts next to the adapter as the netlist's link topology gives them: the
// topology-handle lookup, the external PHY found at bring-up, the identification EEPROM
// beside it, and the PHY interface (firmware link management off while the tool reaches
// the PHY).
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_phy_nvr_flash.h"
#include "kor_status.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_mdio.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_phy.h"
#include "vexa_i_internal.h"
#include "vexa_i_phy.h"
#include "vexa_i_phy_flash.h"

namespace {

constexpr uint32_t kDiscoveryIndexes = 20;
constexpr uint32_t kMezzanineIndexes = 5;
constexpr uint8_t kIdEepromTypeArgument = 8;  // node type 8, context 0
constexpr uint8_t kPhyNodeType = 0;
constexpr uint8_t kPhyNodeContext = 2;
constexpr uint8_t kIdEepromNodeType = 8;
constexpr uint16_t kMezzanineHandleBit = 0x0200;
constexpr uint16_t kMezzanineSlotMask = 0x01C0;  // handle bits 8:6
constexpr uint32_t kPhyIdNvmSize = 4096;
constexpr uint8_t kPhyDebugBoth = 0x18;
constexpr uint8_t kPhyDebugSecond = 0x10;
constexpr uint8_t kPhyDebugFirst = 0x08;
// The values of the extended form of the command.
constexpr uint8_t kPhyDebugExFirst = 0x21;
constexpr uint8_t kPhyDebugExSecond = 0x22;
constexpr uint8_t kPhyDebugExNeither = 0x20;

// Devices whose identification EEPROM sits on a mezzanine card and is looked up through
// the port's PHY node.
bool _KorVexaHasMezzanineIdEeprom(uint16_t deviceId) {
    return (deviceId >= 0x124C && deviceId <= 0x124F) || (deviceId >= 0x188A && deviceId <= 0x188F) ||
           deviceId == 0x151D;
}

// Resolves a handle the way the topology operations report it: 0xC86A2001 for a bad handle
// or record, 1 without a module context.
KOR_STATUS _KorVexaTopologyResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter,
                                   KOR_VEXA_ADAPTER_INTERFACE** context) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Handle is invalid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *adapter = _KorGetAdapterFromHandle(handle);
    if (*adapter == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Adapter structure is invalid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *context = _KorVexaGetContext(handle);
    if (*context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: HW pointer is NULL\n");
        return 1;
    }
    return KOR_SUCCESS;
}

struct KOR_VEXA_TOPOLOGY_ANSWER {
    uint16_t Handle;
    uint8_t PartNumber;
};

KOR_STATUS _KorVexaQueryNode(vexa_hw* hw, uint8_t port, uint8_t type, uint8_t context, uint8_t index,
                             KOR_VEXA_TOPOLOGY_ANSWER* answer) {
    vexa_aq_desc desc;
    const KOR_STATUS status = _KorVexaSendGetTopologyHandleCommand(hw, &desc, port, type, context, index);
    if (status == KOR_SUCCESS) {
        answer->Handle = vexa_desc_get16(&desc, 20);
        answer->PartNumber = vexa_desc_get8(&desc, 22);
    }
    return status;
}

// The identification EEPROM behind the port's PHY node: the PHY node itself when its handle
// does not point at a mezzanine card, else the mezzanine node in the same slot.
KOR_STATUS _KorVexaFindMezzanineIdEeprom(KorAdapter* adapter, vexa_hw* hw, uint8_t port, uint8_t* partNumber) {
    KOR_VEXA_TOPOLOGY_ANSWER phy = {};
    if (_KorVexaQueryNode(hw, port, kPhyNodeType, kPhyNodeContext, 0, &phy) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to obtain PHY handle for port %u\n", (unsigned)port);
        return KOR_LINK_TOPOLOGY_UNKNOWN;
    }
    if ((phy.Handle & kMezzanineHandleBit) == 0) {
        *partNumber = phy.PartNumber;
        adapter->IdEepromNodeHandle = phy.Handle;
        return KOR_SUCCESS;
    }
    for (uint32_t index = 0; index < kMezzanineIndexes; ++index) {
        KOR_VEXA_TOPOLOGY_ANSWER node = {};
        const KOR_STATUS status = _KorVexaQueryNode(hw, port, kIdEepromNodeType, 0, (uint8_t)index, &node);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Failed to obtain ID EEPROM handle for mezzanine index %d error code 0x%X\n",
                          (int)index, (unsigned)status);
            return KOR_LINK_TOPOLOGY_UNKNOWN;
        }
        if ((node.Handle & kMezzanineSlotMask) == (phy.Handle & kMezzanineSlotMask)) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "ID for the mezzanine found\n");
            *partNumber = node.PartNumber;
            adapter->IdEepromNodeHandle = node.Handle;
            return KOR_SUCCESS;
        }
    }
    return KOR_LINK_TOPOLOGY_UNKNOWN;
}

KOR_STATUS _KorVexaSetPhyDebugModeValue(KOR_ADAPTER_HANDLE handle, uint8_t mode) {
    if (!KorIsAdapterHandleValid(handle)) {
        return 1;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (adapter == nullptr || context == nullptr) {
        return 1;
    }
    const uint8_t port = (uint8_t)KorGetPortNumber(handle);
    const uint8_t nodeIndex = adapter->ExternalPhyNodePartNumber != 0 ? adapter->ExternalPhyNodeIndex : 0;
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    if (vexa_aq_set_phy_debug(&context->Hw, port, mode, nodeIndex) != VEXA_SUCCESS) {
        status = KOR_AQ_COMMAND_FAILED;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

}  // namespace

KOR_STATUS _KorVexaGetPortIndex(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t* index) {
    if (_KorVexaGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Handle is not valid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (index == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "PortIndex is null\n");
        return 1;
    }
    *index = port;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSendGetTopologyHandleCommand(vexa_hw* hw, vexa_aq_desc* desc, uint8_t port, uint8_t type,
                                                uint8_t context, uint8_t index) {
    vexa_fill_default_direct_desc(desc, VEXA_AQC_GET_LINK_TOPO);
    vexa_desc_put8(desc, 16, port);
    vexa_desc_put8(desc, 17, hw->device_id == KOR_VEXA_DEVICE_WITHOUT_PORT_VALID ? 0 : 1);
    vexa_desc_put8(desc, 18, (uint8_t)((type & 0x0F) | (context << 4)));
    vexa_desc_put8(desc, 19, index);
    if (vexa_osdep_send_aq_cmd(hw, desc, nullptr, 0, desc) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: AQ command failed with error %d\n", (int)hw->adminq.last_fw_status);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetTopologyHandle(KOR_ADAPTER_HANDLE handle, uint8_t typeAndContext, uint8_t index, uint8_t port,
                                     uint8_t idEeprom, void* partNumberOut) {
    uint8_t* partNumber = static_cast<uint8_t*>(partNumberOut);
    if (partNumber == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NodePartNumber is NULL\n");
        return 1;
    }
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    const KOR_STATUS resolved = _KorVexaTopologyResolve(handle, &adapter, &context);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    vexa_hw* hw = &context->Hw;
    const uint8_t type = typeAndContext & 0x0F;
    const uint8_t nodeContext = (uint8_t)(typeAndContext >> 4);
    if (idEeprom != 0 && typeAndContext == kIdEepromTypeArgument && _KorVexaHasMezzanineIdEeprom(hw->device_id)) {
        return _KorVexaFindMezzanineIdEeprom(adapter, hw, port, partNumber);
    }
    KOR_VEXA_TOPOLOGY_ANSWER node = {};
    const KOR_STATUS status = _KorVexaQueryNode(hw, port, type, nodeContext, index, &node);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire topology handle - error code 0x%x\n",
                      (unsigned)status);
        return KOR_LINK_TOPOLOGY_UNKNOWN;
    }
    *partNumber = node.PartNumber;
    if (idEeprom != 0) {
        adapter->IdEepromNodeHandle = node.Handle;
    } else {
        adapter->ExternalPhyPort = port;
        adapter->ExternalPhyNodeIndex = index;
        adapter->ExternalPhyNodeHandle = node.Handle;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaDiscoverPhyHandle(KOR_ADAPTER_HANDLE handle, uint8_t wanted, uint8_t typeAndContext, bool idEeprom) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s NodePartNumber=%u NodeTypeContext=%u EEPROMID=%s\n",
                  "_KorVexaDiscoverPhyHandle", (unsigned)wanted, (unsigned)typeAndContext, idEeprom ? "TRUE" : "FALSE");
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaTopologyResolve(handle, &adapter, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during acquiring PHY Flash ownership.\n");
    } else {
        status = KOR_LINK_TOPOLOGY_UNKNOWN;
        for (uint32_t index = 0; index < kDiscoveryIndexes; ++index) {
            uint8_t found = 0;
            const KOR_STATUS lookup = _KorVexaGetTopologyHandle(handle, typeAndContext, (uint8_t)index,
                                                                context->Hw.pf_id, idEeprom ? 1 : 0, &found);
            if (lookup != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error %x during discovering PHY handle %x \n", (unsigned)lookup,
                              (unsigned)wanted);
                status = lookup;
                break;
            }
            if (found == wanted) {
                KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Link topology was found for Node Part Number %x \n",
                              (unsigned)wanted);
                if (!idEeprom) {
                    adapter->ExternalPhyNodePartNumber = found;
                }
                status = KOR_SUCCESS;
                break;
            }
        }
        KorReleasePhyInterface(handle);
    }
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Exiting %s Status=0x%08X (%s)\n", "_KorVexaDiscoverPhyHandle",
                  (unsigned)status, KorGetStatusCodeDescription(status));
    return status;
}

KOR_STATUS _KorVexaSetPhyDebugMode(KOR_ADAPTER_HANDLE handle, bool first, bool second) {
    const uint8_t mode = first && second ? kPhyDebugBoth : (second ? kPhyDebugSecond : (first ? kPhyDebugFirst : 0));
    return _KorVexaSetPhyDebugModeValue(handle, mode);
}

KOR_STATUS _KorVexaSetPhyDebugModeEx(KOR_ADAPTER_HANDLE handle, bool first, bool second) {
    const uint8_t mode = first ? kPhyDebugExFirst : (second ? kPhyDebugExSecond : kPhyDebugExNeither);
    return _KorVexaSetPhyDebugModeValue(handle, mode);
}

KOR_STATUS _KorVexaAcquirePhyInterface(KOR_ADAPTER_HANDLE handle) {
    return _KorVexaSetPhyDebugMode(handle, false, true);
}

KOR_STATUS _KorVexaReleasePhyInterface(KOR_ADAPTER_HANDLE handle) {
    return _KorVexaSetPhyDebugMode(handle, false, false);
}

bool _KorVexaIsPhyIdNvmSupported(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "The next part of adapter initialization is dedicated to CEI configuration\n"
                                        "Tool will try to recognize support for ID EEPROM\n"
                                        "If not applicable for your setup, please ignore errors\n");
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return false;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr || adapter->ModuleContext == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter structure\n");
        return false;
    }
    if (_KorVexaAcquireToolsAq(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during acquiring Tools Q.\n");
        return false;
    }
    if (KorAcquirePhyInterface(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire PHY NVM ownership\n");
        _KorVexaReleaseToolsAq(handle);
        return false;
    }
    bool supported = false;
    if (adapter->PhyIdNvmDiscovered != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Phy Id handle already found.\n");
        supported = adapter->PhyIdNvmSupported != 0;
        if (supported) {
            adapter->PhyIdNvmSize = kPhyIdNvmSize;
        }
    } else {
        const KOR_STATUS status = _KorVexaDiscoverPhyHandle(handle, 0x43, 8, true);
        if (status == KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "PHY Id is programmed!\n");
            adapter->PhyIdNvmSupported = 1;
            adapter->PhyIdNvmNodeType8 = 1;
            adapter->PhyIdNvmSize = kPhyIdNvmSize;
            supported = true;
        } else if (status == KOR_LINK_TOPOLOGY_UNKNOWN) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not discover PHY handle.\nProbably PHY ID is not present.\n");
            adapter->PhyIdNvmNodeType8 = 0;
            if (_KorVexaDiscoverPhyHandle(handle, 0x10, 7, true) == KOR_SUCCESS) {
                adapter->PhyIdNvmSupported = 1;
                adapter->PhyIdNvmSize = kPhyIdNvmSize;
                supported = true;
            } else {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                              "Could not discover PHY handle 2nd time with %X.\n"
                              "Probably NETLIST in board NVM is improper.\n",
                              0x10u);
                adapter->PhyIdNvmSupported = 0;
            }
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Discovering PHY handle failed.\n");
            adapter->PhyIdNvmNodeType8 = 0;
            supported = adapter->PhyIdNvmSupported != 0;
        }
    }
    // Found once, the answer stands for the adapter's life; a miss is asked again next time.
    if (supported || adapter->PhyIdNvmDiscovered != 0) {
        adapter->PhyIdNvmDiscovered = 1;
    }
    KorReleasePhyInterface(handle);
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Exiting %s with value of %s\n", "_KorVexaIsPhyIdNvmSupported",
                  supported ? "PhyID NVM supported" : "No PhyID NVM support");
    return supported;
}

KOR_STATUS _KorVexaDiscoverExternalPhy(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    static constexpr uint8_t kPhyPartNumbers[] = {0x2F, 0x31, 0x32, 0x3B};
    constexpr uint8_t kPhyTypeAndContext = 32;  // node type 0, context 2
    adapter->ExternalPhyNodePartNumber = 0;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint8_t partNumber : kPhyPartNumbers) {
        status = _KorVexaDiscoverPhyHandle(handle, partNumber, kPhyTypeAndContext, false);
        if (status == KOR_SUCCESS && adapter->ExternalPhyNodePartNumber != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "PHY Handle discovered for Node Type Number %x.\n",
                          (unsigned)partNumber);
            break;
        }
        if (status != KOR_SUCCESS && status != KOR_LINK_TOPOLOGY_UNKNOWN) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during looking for a link topology for Node Part Number %x.\n",
                          (unsigned)partNumber);
            break;
        }
    }
    return status;
}

KOR_STATUS _KorVexaDiscoverPhyNvmHandle(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaDiscoverPhyNvmHandle");
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaTopologyResolve(handle, &adapter, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    // An ownership the caller holds stays held: only what is taken here is given back.
    const bool took = adapter->PhyFlashInfo.OwnershipHeld == 0;
    status = took ? KorAcquirePhyFlashOwnership(handle) : KOR_SUCCESS;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during acquiring PHY Flash ownership.\n");
    } else {
        status = _KorNvrDetectPhyFlash(handle);
        if (status == KOR_FLASH_DOES_NOT_EXIST) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Can't detect PHY flash\n");
        } else if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during searching for PHY flash.\n");
        } else if (adapter->PhyFlashFound != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "PHY flash found.\n");
        }
        if (took) {
            KorReleasePhyFlashOwnership(handle);
        }
    }
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    if (info != nullptr && info != &adapter->PhyFlashInfo) {
        *info = adapter->PhyFlashInfo;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Exiting %s Status=0x%08X (%s)\n", "_KorVexaDiscoverPhyNvmHandle",
                  (unsigned)status, KorGetStatusCodeDescription(status));
    return status;
}
