// Capability discovery: the list request, the decoding of its 32-byte elements into the
// device or function capability record, and the port and partition counts derived after.
#include "selk_caps.h"

#include "selk_adminq.h"
#include "selk_commands.h"
#include "selk_nvm.h"
#include "selk_osdep.h"
#include "selk_registers.h"

namespace {

// Capability ids the decoder knows.
enum selk_cap_id : uint16_t {
    SELK_CAP_SWITCH_MODE = 1,
    SELK_CAP_MNG_MODE = 2,
    SELK_CAP_NPAR_ACTIVE = 3,
    SELK_CAP_OS2BMC = 4,
    SELK_CAP_VALID_FUNCTIONS = 5,
    SELK_CAP_WOL_PROXY = 8,
    SELK_CAP_SRIOV = 18,
    SELK_CAP_VF = 19,
    SELK_CAP_VMDQ = 20,
    SELK_CAP_QBG = 21,
    SELK_CAP_QBH = 22,
    SELK_CAP_VSI = 23,
    SELK_CAP_DCB = 24,
    SELK_CAP_FCOE = 33,
    SELK_CAP_ISCSI = 34,
    SELK_CAP_RSS = 64,
    SELK_CAP_RX_QUEUES = 65,
    SELK_CAP_TX_QUEUES = 66,
    SELK_CAP_MSIX = 67,
    SELK_CAP_VF_MSIX = 68,
    SELK_CAP_FLOW_DIRECTOR = 69,
    SELK_CAP_1588 = 70,
    SELK_CAP_IWARP = 81,
    SELK_CAP_LED = 97,
    SELK_CAP_SDP = 98,
    SELK_CAP_MDIO = 99,
    SELK_CAP_CSR_PROTECT = 100,
    SELK_CAP_SPARE_PORTS = 103,
    SELK_CAP_NVM_MGMT = 128,
    SELK_CAP_VANTZ = 241,
    SELK_CAP_CEM = 242,
};

constexpr uint8_t SELK_NVM_PORTS_MODULE = 0x48;
constexpr uint32_t SELK_NVM_PORTS_BYTE_OFFSET = 86;
constexpr uint16_t SELK_NVM_PORTS_FOUR = 0x8000;
constexpr uint16_t SELK_FOUR_PORTS = 4;

struct selk_cap_element {
    uint16_t id;
    uint8_t major;
    uint32_t number;
    uint32_t logical_id;
    uint32_t physical_id;
};

selk_cap_element _selk_read_element(const uint8_t* e) {
    selk_cap_element element;
    element.id = selk_le16(e);
    element.major = e[2];
    element.number = selk_le32(e + 4);
    element.logical_id = selk_le32(e + 8);
    element.physical_id = selk_le32(e + 12);
    return element;
}

// A flag that a number of 1 sets and any other number leaves as it was.
void _selk_set_when_one(bool* flag, uint32_t number) {
    if (number == 1) {
        *flag = true;
    }
}

// The switch, management, partitioning, OS-to-BMC, valid-function and wake-on-LAN proxy
// capabilities. Returns false for an id of another group.
bool _selk_decode_function_modes(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e) {
    switch (e.id) {
    case SELK_CAP_SWITCH_MODE:
        caps->switch_mode = e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Switch mode = %d\n", (int)caps->switch_mode);
        return true;
    case SELK_CAP_MNG_MODE:
        caps->management_mode = e.number;
        if (e.major > 1) {
            caps->mctp_protocols = e.logical_id;
            selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Protocols over MCTP = %d\n", (int)caps->mctp_protocols);
        } else {
            caps->mctp_protocols = 0;
        }
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Management Mode = %d\n", (int)caps->management_mode);
        return true;
    case SELK_CAP_NPAR_ACTIVE:
        caps->npar_enable = e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: NPAR enable = %d\n", (int)caps->npar_enable);
        return true;
    case SELK_CAP_OS2BMC:
        caps->os2bmc = e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: OS2BMC = %d\n", (int)caps->os2bmc);
        return true;
    case SELK_CAP_VALID_FUNCTIONS:
        caps->valid_functions = e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Valid Functions = %d\n", (int)caps->valid_functions);
        return true;
    case SELK_CAP_WOL_PROXY:
        hw->wol_proxy_filters = (uint16_t)e.number;
        hw->wol_proxy_vsi_seid = (uint16_t)e.logical_id;
        caps->apm_wol_support = (e.physical_id & 0x1) != 0;
        caps->wol_proxy_support = (e.physical_id & 0x2) != 0;
        caps->acpi_method = (e.physical_id & 0x4) != 0;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: WOL proxy filters = %d\n", (int)hw->wol_proxy_filters);
        return true;
    default: return false;
    }
}

// The virtualisation capabilities: SR-IOV, virtual functions, VMDq, 802.1Qbg and Qbh, VSIs.
// Returns false for an id of another group.
bool _selk_decode_virtualization(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e) {
    switch (e.id) {
    case SELK_CAP_SRIOV:
        _selk_set_when_one(&caps->sr_iov, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: SR-IOV = %d\n", caps->sr_iov ? 1 : 0);
        return true;
    case SELK_CAP_VF:
        caps->vf_count = e.number;
        caps->vf_base_id = e.logical_id;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: VF count = %d\n", (int)caps->vf_count);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: VF base_id = %d\n", (int)caps->vf_base_id);
        return true;
    case SELK_CAP_VMDQ:
        _selk_set_when_one(&caps->vmdq, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: VMDQ = %d\n", caps->vmdq ? 1 : 0);
        return true;
    case SELK_CAP_QBG:
        _selk_set_when_one(&caps->qbg, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: 802.1Qbg = %d\n", (int)e.number);
        return true;
    case SELK_CAP_QBH:
        _selk_set_when_one(&caps->qbh, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: 802.1Qbh = %d\n", (int)e.number);
        return true;
    case SELK_CAP_VSI:
        caps->vsi_count = e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: VSI count = %d\n", (int)caps->vsi_count);
        return true;
    default: return false;
    }
}

// The traffic-class and protocol capabilities: DCB, FCoE, iSCSI, IEEE 1588, iWARP. Returns
// false for an id of another group.
bool _selk_decode_protocols(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e) {
    switch (e.id) {
    case SELK_CAP_DCB:
        if (e.number == 1) {
            caps->dcb = true;
            caps->tc_map = e.logical_id;
            caps->tc_max = e.physical_id;
        }
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: DCB = %d\n", caps->dcb ? 1 : 0);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: TC Mapping = %d\n", (int)caps->tc_map);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: TC Max = %d\n", (int)caps->tc_max);
        return true;
    case SELK_CAP_FCOE:
        _selk_set_when_one(&caps->fcoe, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: FCOE = %d\n", caps->fcoe ? 1 : 0);
        return true;
    case SELK_CAP_ISCSI:
        _selk_set_when_one(&caps->iscsi, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: iSCSI = %d\n", caps->iscsi ? 1 : 0);
        return true;
    case SELK_CAP_1588:
        _selk_set_when_one(&caps->ieee_1588, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: IEEE 1588 = %d\n", caps->ieee_1588 ? 1 : 0);
        return true;
    case SELK_CAP_IWARP:
        _selk_set_when_one(&caps->iwarp, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: iWARP = %d\n", caps->iwarp ? 1 : 0);
        return true;
    default: return false;
    }
}

// The queue and vector capabilities: RSS, receive and transmit queue pairs, MSI-X vectors of
// the function and its virtual functions, the flow director. Returns false for an id of
// another group.
bool _selk_decode_queues(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e) {
    switch (e.id) {
    case SELK_CAP_RSS:
        caps->rss = true;
        caps->rss_table_size = e.number;
        caps->rss_table_width = e.logical_id;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: RSS = %d\n", 1);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: RSS table size = %d\n", (int)caps->rss_table_size);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: RSS table width = %d\n", (int)caps->rss_table_width);
        return true;
    case SELK_CAP_RX_QUEUES:
        caps->rx_queue_pairs = e.number;
        caps->base_queue = e.physical_id;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Rx QP = %d\n", (int)caps->rx_queue_pairs);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: base_queue = %d\n", (int)caps->base_queue);
        return true;
    case SELK_CAP_TX_QUEUES:
        caps->tx_queue_pairs = e.number;
        caps->base_queue = e.physical_id;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Tx QP = %d\n", (int)caps->tx_queue_pairs);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: base_queue = %d\n", (int)caps->base_queue);
        return true;
    case SELK_CAP_MSIX:
        caps->msix_vectors = e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: MSIX vector count = %d\n", (int)caps->msix_vectors);
        return true;
    case SELK_CAP_VF_MSIX:
        caps->vf_msix_vectors = e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: MSIX VF vector count = %d\n", (int)caps->vf_msix_vectors);
        return true;
    case SELK_CAP_FLOW_DIRECTOR:
        caps->flow_director = true;
        caps->fd_guaranteed = e.number;
        caps->fd_best_effort = e.logical_id;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Flow Director = 1\n");
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Guaranteed FD filters = %d\n", (int)caps->fd_guaranteed);
        return true;
    default: return false;
    }
}

// The pin capabilities: LED and SDP pins, the MDIO port. Returns false for an id of another group.
bool _selk_decode_pins(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e) {
    switch (e.id) {
    case SELK_CAP_LED:
        // Pins 0-29 are recorded; a higher id is logged and ignored.
        if (e.physical_id < SELK_HW_CAP_PINS) {
            caps->led_pins[e.physical_id] = true;
        }
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: LED - PIN %d\n", (int)e.physical_id);
        return true;
    case SELK_CAP_SDP:
        if (e.physical_id < SELK_HW_CAP_PINS) {
            caps->sdp_pins[e.physical_id] = true;
        }
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: SDP - PIN %d\n", (int)e.physical_id);
        return true;
    case SELK_CAP_MDIO:
        if (e.number == 1) {
            caps->mdio_port_num = e.physical_id;
            caps->mdio_port_mode = e.logical_id;
        }
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: MDIO port number = %d\n", (int)caps->mdio_port_num);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: MDIO port mode = %d\n", (int)caps->mdio_port_mode);
        return true;
    default: return false;
    }
}

// The protection and NVM capabilities: CSR write protection, disabled spare ports, NVM
// management, the Vantz mode, CEM with the firmware lockdown. Returns false for an id of
// another group.
bool _selk_decode_protection(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e) {
    switch (e.id) {
    case SELK_CAP_CSR_PROTECT:
        caps->csr_write_protect = ((uint64_t)e.logical_id << 32) | e.number;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: wr_csr_prot = 0x%llX\n\n",
                   (unsigned long long)caps->csr_write_protect);
        return true;
    case SELK_CAP_SPARE_PORTS:
        caps->spare_ports_disabled = e.number != 0;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: dis_unused_ports = %d\n\n", caps->spare_ports_disabled ? 1 : 0);
        return true;
    case SELK_CAP_NVM_MGMT:
        caps->srev_check_disabled = (e.number & 0x1) != 0;
        if (e.number & 0x2) {
            caps->update_disabled = true;
        }
        return true;
    case SELK_CAP_VANTZ:
        if (e.major == 1) {
            if (e.number == 1) {
                caps->vantz_enable = true;
                caps->vantz_capable = true;
            }
        } else {
            caps->vantz_enable = (e.number & 0x1) != 0;
            if (e.number & 0x2) {
                caps->vantz_capable = true;
            }
        }
        caps->vantz_mode = e.logical_id;
        caps->vantz_status = e.physical_id;
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Vantz mode = %d\n", (int)caps->vantz_mode);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: Vantz status = %d\n", (int)caps->vantz_status);
        return true;
    case SELK_CAP_CEM:
        _selk_set_when_one(&caps->cem, e.number);
        selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: CEM = %d\n", caps->cem ? 1 : 0);
        if (e.major >= 2) {
            caps->fw_lockdown_support = (e.logical_id & 0x1) != 0;
            caps->fw_lockdown_status = (e.logical_id & 0x2) != 0;
            selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: FW Lockdown support = %d\n",
                       caps->fw_lockdown_support ? 1 : 0);
            selk_debug(hw, SELK_DEBUG_AQ, "HW Capability: FW Lockdown status = %d\n", caps->fw_lockdown_status ? 1 : 0);
        }
        return true;
    default: return false;
    }
}

// The groups of capability ids, each decoder answering for its own ids.
typedef bool (*selk_cap_group_decoder)(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e);
constexpr selk_cap_group_decoder kSelkCapGroups[] = {
    _selk_decode_function_modes, _selk_decode_virtualization, _selk_decode_protocols,
    _selk_decode_queues,         _selk_decode_pins,           _selk_decode_protection,
};

// One capability element into the record; an id no group knows is left alone.
void _selk_decode_element(selk_hw* hw, selk_hw_capabilities* caps, const selk_cap_element& e) {
    for (selk_cap_group_decoder decode : kSelkCapGroups) {
        if (decode(hw, caps, e)) {
            return;
        }
    }
}

// Ports: the physical port-status registers (read through the firmware), and on MAC type 3 the
// NVM's four-port marker; then the partition values.
void _selk_count_ports(selk_hw* hw, const selk_hw_capabilities* caps) {
    hw->port_count = 0;
    for (uint32_t i = 0; i < SELK_PORT_STATUS_COUNT; ++i) {
        uint64_t value = 0;
        if (selk_aq_debug_read_register(hw, SELK_REG_PORT_STATUS + 4 * i, &value, nullptr) == SELK_SUCCESS &&
            (value & SELK_PORT_STATUS_DISABLED) == 0) {
            ++hw->port_count;
        }
    }
    if (hw->mac_type == SELK_MAC_PF_AQ_NVM && selk_acquire_nvm(hw, SELK_RESOURCE_READ) == SELK_SUCCESS) {
        uint8_t bytes[2] = {};
        if (selk_aq_read_nvm(hw, SELK_NVM_PORTS_MODULE, SELK_NVM_PORTS_BYTE_OFFSET, sizeof(bytes), bytes, true,
                             nullptr) == SELK_SUCCESS &&
            (selk_le16(bytes) & SELK_NVM_PORTS_FOUR) != 0) {
            hw->port_count = SELK_FOUR_PORTS;
        }
        selk_release_nvm(hw);
    }
    const uint32_t functions = (uint32_t)__builtin_popcount(caps->valid_functions);
    if (hw->port_count != 0) {
        hw->partition_id = (uint16_t)(hw->pf_id / hw->port_count + 1);
        hw->partition_count = (uint16_t)(functions / hw->port_count);
    }
}

}  // namespace

void selk_parse_discover_capabilities(selk_hw* hw, const void* elements, uint32_t count, uint16_t list_type) {
    selk_hw_capabilities* caps = nullptr;
    if (list_type == SELK_AQC_LIST_DEV_CAPS) {
        caps = &hw->dev_caps;
    } else if (list_type == SELK_AQC_LIST_FUNC_CAPS) {
        caps = &hw->func_caps;
    } else {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(elements);
    for (uint32_t i = 0; i < count && bytes != nullptr; ++i) {
        const selk_cap_element e = _selk_read_element(bytes + (size_t)i * SELK_CAP_ELEMENT_SIZE);
        if (e.id > SELK_CAP_ID_LAST_KNOWN) {
            continue;
        }
        _selk_decode_element(hw, caps, e);
    }
    if (caps->fcoe) {
        selk_debug(hw, SELK_DEBUG_AQ, "device is FCoE capable\n");
    }
    caps->fcoe = false;  // FCoE is always reported as off
    caps->rx_buf_chain_len = SELK_RX_BUF_CHAIN_LEN;
}

selk_status selk_aq_discover_capabilities(selk_hw* hw, void* buffer, uint16_t size, uint16_t* data_size_out,
                                          uint16_t list_type, selk_asq_cmd_details* details) {
    if (list_type != SELK_AQC_LIST_FUNC_CAPS && list_type != SELK_AQC_LIST_DEV_CAPS) {
        return SELK_ERR_PARAM;
    }
    if (buffer == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, list_type);
    desc.flags |= SELK_AQ_FLAG_BUF;
    if (size > SELK_AQ_LARGE_BUF) {
        desc.flags |= SELK_AQ_FLAG_LB;
    }
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, buffer, size, details);
    if (data_size_out != nullptr) {
        *data_size_out = desc.datalen;
    }
    if (status != SELK_SUCCESS) {
        return status;
    }
    // The firmware's element count is outside input: only elements inside the buffer are read.
    uint32_t count = selk_desc_get32(&desc, 20);
    const uint32_t fit = size / SELK_CAP_ELEMENT_SIZE;
    if (count > fit) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: %u elements claimed, %u fit the buffer\n", __func__, (unsigned)count,
                   (unsigned)fit);
        count = fit;
    }
    selk_parse_discover_capabilities(hw, buffer, count, list_type);
    _selk_count_ports(hw, list_type == SELK_AQC_LIST_DEV_CAPS ? &hw->dev_caps : &hw->func_caps);
    return SELK_SUCCESS;
}
