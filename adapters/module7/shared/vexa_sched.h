// The transmit scheduler tree of the 100-gigabit shared code: the scheduler element and its
// admin commands, the software copy of each port's tree, building it from the firmware's
// default topology, adding and freeing nodes, the VSI subtree per traffic class, the
// queue-group parent of a new LAN queue, the queue leaves, removing a VSI and the cleanup.
#pragma once

#include <cstdint>

#include "vexa_switch_vsi.h"
#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_GET_DFLT_TOPO = 0x0400;
constexpr uint16_t VEXA_AQC_ADD_SCHED_ELEMS = 0x0401;
constexpr uint16_t VEXA_AQC_CFG_SCHED_ELEMS = 0x0403;
constexpr uint16_t VEXA_AQC_GET_SCHED_ELEMS = 0x0404;
constexpr uint16_t VEXA_AQC_SUSPEND_SCHED_ELEMS = 0x0409;
constexpr uint16_t VEXA_AQC_RESUME_SCHED_ELEMS = 0x040A;
constexpr uint16_t VEXA_AQC_DELETE_SCHED_ELEMS = 0x040F;
constexpr uint16_t VEXA_AQC_CFG_NODE_CGD = 0x0414;

// The 24-byte element: parent TEID, node TEID, then the element data.
constexpr uint32_t VEXA_SCHED_ELEM_SIZE = 24;
constexpr uint32_t VEXA_SCHED_ELEM_PARENT = 0;
constexpr uint32_t VEXA_SCHED_ELEM_TEID = 4;
constexpr uint32_t VEXA_SCHED_ELEM_TYPE = 8;
constexpr uint32_t VEXA_SCHED_ELEM_VALID = 9;
constexpr uint32_t VEXA_SCHED_ELEM_GENERIC = 10;
constexpr uint32_t VEXA_SCHED_ELEM_FLAGS = 11;
constexpr uint32_t VEXA_SCHED_ELEM_CIR_ID = 12;
constexpr uint32_t VEXA_SCHED_ELEM_CIR_WEIGHT = 14;
constexpr uint32_t VEXA_SCHED_ELEM_EIR_ID = 16;
constexpr uint32_t VEXA_SCHED_ELEM_EIR_WEIGHT = 18;
constexpr uint32_t VEXA_SCHED_ELEM_SRL_ID = 20;
constexpr uint8_t VEXA_SCHED_TYPE_UNDEFINED = 0;
constexpr uint8_t VEXA_SCHED_TYPE_ROOT = 1;
constexpr uint8_t VEXA_SCHED_TYPE_TC = 2;
constexpr uint8_t VEXA_SCHED_TYPE_GENERIC = 3;
constexpr uint8_t VEXA_SCHED_TYPE_ENTRY_POINT = 4;
constexpr uint8_t VEXA_SCHED_TYPE_LEAF = 5;
constexpr uint8_t VEXA_SCHED_VALID_GENERIC = 0x01;
constexpr uint8_t VEXA_SCHED_VALID_CIR = 0x02;
constexpr uint8_t VEXA_SCHED_VALID_EIR = 0x04;
constexpr uint8_t VEXA_SCHED_VALID_SHARED = 0x08;
// The element data of a node the shared code creates: generic, CIR and EIR valid, profile 0
// with weight 4 for both.
constexpr uint8_t VEXA_SCHED_DFLT_VALID = 0x07;
constexpr uint16_t VEXA_SCHED_DFLT_WEIGHT = 4;

constexpr uint32_t VEXA_SCHED_MAX_LAYERS = 9;
constexpr uint32_t VEXA_SCHED_LAYER_INFO_SIZE = 32;
constexpr uint32_t VEXA_SCHED_TOPO_BUF_SIZE = 4096;
constexpr uint32_t VEXA_SCHED_BRANCH_SIZE = 224;
constexpr uint32_t VEXA_SCHED_MAX_BRANCHES = 8;
constexpr uint8_t VEXA_SCHED_OWNER_LAN = 0;
constexpr uint8_t VEXA_SCHED_PORT_READY = 1;
constexpr uint8_t VEXA_PORT_FLAG_TC_LAYER = 0x04;
constexpr uint8_t VEXA_PORT_FLAG_INTERNAL = 0x08;
// With the QRKM flag, a port marked so keeps the rate-limit profiles when its tree is freed.
constexpr uint8_t VEXA_PORT_FLAG_KEEP_PROFILES = 0x10;
constexpr uint16_t VEXA_SCHED_NO_QUEUE = 0xFFFF;
// The scheduler clock register: bits 4-5 give the rate.
constexpr uint32_t VEXA_REG_SCHED_CLOCK = 0xB826C;

// A node of the software tree.
struct vexa_sched_node {
    vexa_sched_node* parent;
    vexa_sched_node* sibling;    // the next node of the same layer and traffic class
    vexa_sched_node** children;  // sized by the layer's maximum child count
    uint8_t elem[VEXA_SCHED_ELEM_SIZE];
    uint32_t agg_id;
    uint16_t vsi_handle;
    uint16_t num_children;
    uint8_t in_use;
    uint8_t layer;
    uint8_t tc_num;
    uint8_t owner;
    uint8_t cgd;
};

// The scheduler state of one port.
struct vexa_sched_port {
    vexa_sched_node* root;
    uint32_t last_node_teid;
    uint8_t state;  // VEXA_SCHED_PORT_READY once built
    vexa_lock lock;
    vexa_sched_node* sib_head[VEXA_MAX_TRAFFIC_CLASS * VEXA_SCHED_MAX_LAYERS];
};

// The scheduler's resources as the firmware reported them (0x0412).
struct vexa_sched_res {
    uint8_t num_layers;
    uint16_t res_word0;
    uint16_t res_word4;
    uint16_t res_word6;
    uint16_t max_children[VEXA_SCHED_MAX_LAYERS];
    uint8_t layer_info[VEXA_SCHED_MAX_LAYERS * VEXA_SCHED_LAYER_INFO_SIZE];
    uint8_t sw_entry_layer;
    vexa_list_node rl_prof_list[VEXA_SCHED_MAX_LAYERS];  // the rate-limit profiles per layer
};

// The LAN queue entry of a VSI and traffic class.
struct vexa_lan_q_entry {
    uint16_t q_handle;
    uint32_t q_teid;
    vexa_bw_info bw;
};
vexa_lan_q_entry* vexa_get_lan_q_entry(vexa_hw* hw, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle);

// A 0x0401 buffer of `count` elements of `type` under `parent_teid` with the default element
// data (its size in `size`), from the heap; null without memory.
uint8_t* vexa_sched_new_elem_group(vexa_hw* hw, uint32_t parent_teid, uint16_t count, uint8_t type, uint32_t* size);
constexpr uint32_t VEXA_SCHED_GROUP_HEADER = 8;  // parent TEID, count, reserved

// Admin commands; `done` (may be null) gets the number of elements the firmware processed.
int vexa_aq_get_dflt_topo(vexa_hw* hw, uint8_t lport, uint8_t* buf, uint16_t size, uint8_t* branches);
int vexa_aq_sched_elems(vexa_hw* hw, uint16_t opcode, uint16_t count, uint8_t* buf, uint16_t size, uint16_t* done);
int vexa_query_sched_elem(vexa_hw* hw, uint32_t teid, uint8_t* elem);

// The layer information (0x0412) and the clock.
int vexa_sched_load_layers(vexa_hw* hw);
uint32_t vexa_sched_read_clock(vexa_hw* hw);
// Layers in use: VSI, queue-group and leaf layer of the loaded tree.
uint8_t vexa_sched_vsi_layer(const vexa_hw* hw);
uint8_t vexa_sched_qgroup_layer(const vexa_hw* hw);
// The layer of the aggregators' nodes: 3 in a tree of 9 layers, else the entry point's.
uint8_t vexa_sched_agg_layer(const vexa_hw* hw);
// The aggregator a node is or lies below (0: none, the default aggregator).
uint32_t vexa_sched_node_agg_id(const vexa_sched_node* node);
// One generic node more below `parent`, in firmware and software; null with the status when
// the firmware refuses it.
vexa_sched_node* vexa_sched_add_child(vexa_port_info* pi, vexa_sched_node* tc_node, vexa_sched_node* parent,
                                      int* status);
// Frees the node with the generic ancestors that kept only it, down from the entry point (an
// aggregator's node is kept).
void vexa_sched_drop_branch(vexa_port_info* pi, vexa_sched_node* node);

int vexa_sched_init_port(vexa_port_info* pi);
// Hardware initialisation's scheduler (vexa_sched_ports.cpp): the layers, the clock and the
// tree of every enabled port (port 0 alone outside switch mode); on a QRKM device each port
// that is not internal then gets three more traffic-class nodes and its root children CGD
// numbers (child i: i + 4 x the logical port), and the default register entries are written.
// A failure there frees every port's tree.
int vexa_sched_init_ports(vexa_hw* hw);
int vexa_sched_add_extra_nodes(vexa_port_info* pi);
int vexa_sched_assign_cgds(vexa_port_info* pi);
void vexa_init_sched_reg_defaults(vexa_hw* hw);
vexa_sched_node* vexa_sched_lookup_teid(vexa_sched_node* start, uint32_t teid);
vexa_sched_node* vexa_sched_tc_root(vexa_port_info* pi, uint8_t tc);
vexa_sched_node* vexa_sched_vsi_node(vexa_port_info* pi, vexa_sched_node* tc_node, uint16_t vsi_handle);
vexa_sched_node* vexa_sched_pick_qparent(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint8_t owner);
int vexa_sched_insert_node(vexa_port_info* pi, uint8_t layer, const uint8_t* elem);
void vexa_sched_drop_node(vexa_port_info* pi, vexa_sched_node* node);
bool vexa_sched_is_leaf_present(const vexa_sched_node* node);
bool vexa_sched_is_under(const vexa_sched_node* node, const vexa_sched_node* ancestor);
// The VSI's subtree for every traffic class the tree has, classes of `tc_bitmap` enabled.
int vexa_cfg_vsi_lan(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc_bitmap, const uint16_t* max_lanqs);
// Adds one LAN queue (one group of one queue in `buf`) under a queue-group node of the VSI.
int vexa_enable_vsi_txq(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle, uint8_t num_groups,
                        uint8_t* buf, uint16_t buf_size);
// Takes queues away; the status of the last one, -15 when none qualified.
int vexa_disable_vsi_txq(vexa_port_info* pi, uint8_t num_queues, const uint16_t* q_handles, const uint16_t* q_ids,
                         const uint32_t* q_teids, uint8_t reset_source, uint16_t vmvf_num, uint16_t vsi_handle,
                         uint8_t tc);
int vexa_rm_vsi_lan_cfg(vexa_port_info* pi, uint16_t vsi_handle);
void vexa_sched_free_port(vexa_port_info* pi);
void vexa_sched_cleanup_all(vexa_hw* hw);

// The port's ETS answer (0x040E): the TEIDs of the traffic-class nodes, all ones for a class
// without one; -1 without a port record or a scheduler root.
constexpr uint16_t VEXA_AQC_QUERY_PORT_ETS = 0x040E;
constexpr uint32_t VEXA_PORT_ETS_TC_TEIDS = 32;
constexpr uint32_t VEXA_PORT_ETS_SIZE = VEXA_PORT_ETS_TC_TEIDS + 4 * VEXA_MAX_TRAFFIC_CLASS;
int vexa_aq_port_ets(vexa_port_info* pi, uint8_t* buf, uint16_t length);
// The root's children from an ETS answer: a child the answer names gets its class, is in
// use and takes the firmware's element again (the weights its ETS share set), the others are
// not in use; a class node the tree lacks is read from the firmware and added under the root.
int vexa_update_port_tc_nodes(vexa_port_info* pi, const uint8_t* buf);
// The query and the update, under the port's scheduler lock.
int vexa_refresh_port_ets(vexa_port_info* pi, uint8_t* buf, uint16_t length);
