// Per-packet variations of the traffic tests: the VLAN id the adapter inserts into each
// transmitted packet and its check on the received one, the IPsec association of the next
// packet, and bringing the link up for a test with given or preferred settings.
#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t BRUN_VLAN_IDS = 4096;
constexpr uint64_t BRUN_FORMAT_IPSEC = 0xFF210000;
constexpr uint32_t BRUN_DEBUG_VLAN = 0x100020;

uint32_t _BrunNextVlan(uint32_t id) { return (id + 1) % BRUN_VLAN_IDS; }

bool _BrunVlanEnabled(BRUN_ADAPTER_NODE* node, uint32_t id) {
    return KorGetVlanFilterSupport(node->AdapterHandle, (uint16_t)id);
}

}  // namespace

KOR_STATUS _BrunSetNextVlanId(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t* options,
                              uint32_t* vlanId) {
    if (parameters->VlanFilteringEnabled) {
        uint32_t id = *vlanId;
        bool found = false;
        for (uint32_t step = 0; step < BRUN_VLAN_IDS && !found; step++) {
            id = _BrunNextVlan(id);
            found = _BrunVlanEnabled(node, id);
        }
        *vlanId = found ? id : 0;
    } else if (parameters->VlanStrippingEnabled) {
        *vlanId = _BrunNextVlan(*vlanId);
    } else {
        return KOR_SUCCESS;
    }
    *options = (*options & 0xFFFF) | BRUN_TX_OPTION_INSERT_VLAN | (*vlanId << 16);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunCheckVlanTag(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t options,
                             uint32_t receiveStatus, uint32_t vlanId, KOR_STATUS receiveResult) {
    if (parameters->VlanFilteringEnabled) {
        const bool enabled = _BrunVlanEnabled(node, vlanId);
        if (receiveResult != KOR_SUCCESS) {
            if (receiveResult == BRUN_STATUS_PACKET_NOT_RECEIVED && !enabled) {
                return KOR_SUCCESS;
            }
            if (!parameters->VlanStrippingEnabled || !enabled) {
                return receiveResult;
            }
        } else {
            if (!enabled) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Received VLAN packet with disabled VLAN ID\n");
                return BRUN_STATUS_VLAN_VALIDATION_FAILED;
            }
            if (!parameters->VlanStrippingEnabled) {
                return KOR_SUCCESS;
            }
        }
    } else if (!parameters->VlanStrippingEnabled) {
        return receiveResult;
    }
    if ((options >> 16) == (receiveStatus >> 16)) {
        KorDebugPrint(BRUN_DEBUG_VLAN, "Received packet and stripped VLAN tag: 0x%04X\n", receiveStatus >> 16);
        return receiveResult;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR,
                  "Error in expected VLAN tag in received packet.  Expected = 0x%04X, Received = 0x%04X\n",
                  options >> 16, receiveStatus >> 16);
    return BRUN_STATUS_VLAN_VALIDATION_FAILED;
}

KOR_STATUS _BruNsetIpSec(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t packetIndex) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if ((KorGetOffloadMode(handle) & BRUN_OFFLOAD_IPSEC) == 0) {
        return KOR_SUCCESS;
    }
    const uint32_t used = KorGetIpSecUsedSaCount(handle);
    if (used != 0) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "UsedSaCount in _BruNsetIpSec = %d\n", used);
        const uint32_t association = packetIndex % used;
        (void)KorSetCurrentIpSecSa(handle, (uint8_t)association, nullptr);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Set Current IpSec Sa to %d in _BruNsetIpSec\n", association);
    }
    if (((uint32_t)parameters->EnableOffloads & BRUN_OFFLOAD_IPSEC) != 0) {
        parameters->PacketFormat = BRUN_FORMAT_IPSEC | (parameters->PacketFormat & 0xFFFF);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSetPreferredLoopbackMode(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings) {
    KOR_LINK_SETTINGS preferred = {};
    if (linkSettings == nullptr) {
        if (node->PreferredLoopbackMode == 0) {
            return KOR_NOT_IMPLEMENTED;
        }
        BRUN_LINK_FORCED_SPEED_DUPLEX(preferred) = BRUN_FORCED_SPEED_DUPLEX_DEFAULT;
        BRUN_LINK_LOOPBACK_MODE(preferred) = (uint16_t)node->PreferredLoopbackMode;
        linkSettings = &preferred;
    }
    const KOR_STATUS status = KorResetLink(node->AdapterHandle, linkSettings, nullptr);
    return status == BRUN_STATUS_ADAPTER_HAS_NO_LINK ? KOR_SUCCESS : status;
}
