// The transmit scheduler of every port at hardware initialisation (vexa_sched.h): the layers
// and the clock, one tree per enabled port, and on devices of several ports with a scheduler
// domain of their own the extra traffic-class nodes, their CGD numbers and the default
// scheduler register entries.
#include <cstring>

#include "vexa_common.h"
#include "vexa_osdep.h"
#include "vexa_sched.h"

namespace {

constexpr uint64_t kSchedTrace = 0x4000;
constexpr uint16_t kExtraClassNodes = 3;
constexpr uint32_t kCgdEntry = 8;        // TEID, CGD number, reserved
constexpr uint32_t kCgdMinBuffer = 32;   // the four root children of a port
constexpr uint32_t kCgdsPerPort = 4;
// The default scheduler register entries, four bytes each (byte 0 first).
constexpr uint32_t kSchedRegDefaults = 0x458000;
constexpr uint32_t kSchedRegStride = 0x800;
constexpr uint8_t kSchedRegBytes[4][4] = {
    {0x02, 0x1F, 0x01, 0x1F},
    {0x02, 0x0F, 0x01, 0x0F},
    {0x20, 0x04, 0x28, 0x04},
    {0x21, 0x04, 0x29, 0x04},
};

uint32_t _vexa_teid(const vexa_sched_node* node) { return vexa_le32(node->elem + VEXA_SCHED_ELEM_TEID); }

bool _vexa_port_present(const vexa_hw* hw, uint32_t port) { return (hw->ena_lports & (1u << port)) != 0; }

// Frees the tree of every port.
void _vexa_free_all_port_trees(vexa_hw* hw) {
    const uint32_t ports = hw->switch_mode ? VEXA_MAX_PORTS : 1;
    for (uint32_t port = 0; port < ports; ++port) {
        vexa_sched_free_port(&hw->port_info[port]);
    }
}

}  // namespace

int vexa_sched_add_extra_nodes(vexa_port_info* pi) {
    vexa_sched_port* sp = pi != nullptr ? pi->sched : nullptr;
    if (sp == nullptr || sp->root == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    uint32_t size = 0;
    uint8_t* buf = vexa_sched_new_elem_group(hw, _vexa_teid(sp->root), kExtraClassNodes, VEXA_SCHED_TYPE_TC, &size);
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_acquire_lock(&sp->lock);
    uint16_t done = 0;
    int status = vexa_aq_sched_elems(hw, VEXA_AQC_ADD_SCHED_ELEMS, kExtraClassNodes, buf, (uint16_t)size, &done);
    if (status != VEXA_SUCCESS || done != kExtraClassNodes) {
        vexa_trace_masked(hw, kSchedTrace, "add node failed FW Error %d\n", (int)hw->adminq.last_fw_status);
        status = VEXA_ERR_CFG;
    }
    for (uint16_t i = 0; status == VEXA_SUCCESS && i < kExtraClassNodes; ++i) {
        const uint8_t* e = buf + VEXA_SCHED_GROUP_HEADER + VEXA_SCHED_ELEM_SIZE * i;
        const uint32_t teid = vexa_le32(e + VEXA_SCHED_ELEM_TEID);
        status = vexa_sched_insert_node(pi, 1, e);
        if (status != VEXA_SUCCESS) {
            vexa_trace_masked(hw, kSchedTrace, "add nodes in SW DB failed status =%d\n", status);
            break;
        }
        vexa_sched_node* node = vexa_sched_lookup_teid(sp->root, teid);
        if (node == nullptr) {
            vexa_trace_masked(hw, kSchedTrace, "Node is missing for teid =%d\n", (int)teid);
            status = VEXA_ERR_CFG;
            break;
        }
        node->tc_num = (uint8_t)(i + 1);
    }
    vexa_release_lock(&sp->lock);
    vexa_heap_free(hw, buf);
    return status;
}

int vexa_sched_assign_cgds(vexa_port_info* pi) {
    vexa_sched_port* sp = pi != nullptr ? pi->sched : nullptr;
    if (sp == nullptr || sp->root == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    vexa_sched_node* root = sp->root;
    // One entry a root child: a root with more than four children still gets every entry.
    const uint32_t wanted = kCgdEntry * root->num_children;
    const uint32_t size = wanted > kCgdMinBuffer ? wanted : kCgdMinBuffer;
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(buf, 0, size);
    vexa_acquire_lock(&sp->lock);
    for (uint16_t i = 0; i < root->num_children; ++i) {
        vexa_sched_node* child = root->children[i];
        child->cgd = (uint8_t)(i + kCgdsPerPort * pi->lport);
        vexa_put_le32(buf + kCgdEntry * i, _vexa_teid(child));
        buf[kCgdEntry * i + 4] = child->cgd;
    }
    int status = root->num_children == 0
                     ? VEXA_SUCCESS
                     : vexa_aq_sched_elems(hw, VEXA_AQC_CFG_NODE_CGD, root->num_children, buf, (uint16_t)size, nullptr);
    vexa_release_lock(&sp->lock);
    vexa_heap_free(hw, buf);
    return status;
}

void vexa_init_sched_reg_defaults(vexa_hw* hw) {
    for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t* b = kSchedRegBytes[k];
        const uint32_t value = (uint32_t)b[0] | (((uint32_t)b[1] << 8) & 0x1F00) | ((uint32_t)b[2] << 16) |
                               (((uint32_t)b[3] << 24) & 0x1F000000);
        vexa_wr32(hw, kSchedRegDefaults + kSchedRegStride * k, value);
    }
}

int vexa_sched_init_ports(vexa_hw* hw) {
    if (hw == nullptr || hw->port_info == nullptr) {
        return VEXA_ERR_PARAM;
    }
    int status = vexa_sched_load_layers(hw);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to get scheduler allocated resources\n");
        return status;
    }
    (void)vexa_sched_read_clock(hw);
    if (!hw->switch_mode) {
        status = vexa_sched_init_port(hw->port_info);
    } else {
        for (uint32_t port = 0; status == VEXA_SUCCESS && port < VEXA_MAX_PORTS; ++port) {
            if (_vexa_port_present(hw, port)) {
                status = vexa_sched_init_port(&hw->port_info[port]);
            }
        }
    }
    if (status == VEXA_SUCCESS && hw->sched_res->sw_entry_layer == 0) {
        vexa_trace(hw, "invalid sw entry point\n");
        status = VEXA_ERR_CFG;
    }
    // A device of several ports with a scheduler domain of their own: the other classes get
    // their nodes and each port's class nodes their CGD numbers.
    if (status == VEXA_SUCCESS && hw->switch_mode && hw->qrkm_mode) {
        for (uint32_t port = 0; status == VEXA_SUCCESS && port < VEXA_MAX_PORTS; ++port) {
            vexa_port_info* pi = &hw->port_info[port];
            if (!_vexa_port_present(hw, port) || (pi->port_flags & VEXA_PORT_FLAG_INTERNAL) != 0) {
                continue;
            }
            status = vexa_sched_add_extra_nodes(pi);
            if (status == VEXA_SUCCESS) {
                status = vexa_sched_assign_cgds(pi);
            }
        }
        if (status != VEXA_SUCCESS) {
            _vexa_free_all_port_trees(hw);
        } else {
            vexa_init_sched_reg_defaults(hw);
        }
    }
    return status;
}
