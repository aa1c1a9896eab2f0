// Aggregators of the 100-gigabit transmit scheduler: groups of VSIs under a common node per
// traffic class. Their records (member VSIs, classes, a bandwidth record per class), creating,
// shrinking and removing them in the tree, moving a VSI's node below one (0x0408), their
// limits, weights, shared limits and the priorities of their VSIs, and the replay that puts
// aggregators, their members and every recorded setting back after the firmware lost its tree.
#pragma once

#include <cstdint>

#include "vexa_sched.h"
#include "vexa_sched_bw.h"
#include "vexa_sched_rl.h"

constexpr uint16_t VEXA_AQC_MOVE_SCHED_ELEMS = 0x0408;
constexpr uint32_t VEXA_SCHED_MOVE_HEADER = 12;  // current parent, new parent, count, reserved
// The default aggregator: the place of a VSI that belongs to none. It has no record and
// cannot be configured.
constexpr uint32_t VEXA_DFLT_AGG_ID = 0;

// A member VSI of an aggregator.
struct vexa_agg_vsi_entry {
    vexa_list_node link;  // first: the list node is the record
    uint32_t tc_bitmap;
    uint16_t vsi_handle;
    uint32_t replay_tc_bitmap;
};

struct vexa_sched_agg_info {
    vexa_list_node link;  // first: the list node is the record
    vexa_list_node agg_vsi_list;
    uint32_t tc_bitmap;  // the classes where the aggregator has a node
    uint32_t agg_id;
    uint32_t agg_type;  // kept as given; nothing reads it
    vexa_bw_info bw[VEXA_MAX_TRAFFIC_CLASS];
    uint32_t replay_tc_bitmap;
};

vexa_sched_agg_info* vexa_find_aggregator(vexa_hw* hw, uint32_t agg_id);
// The aggregator's node of a class, or null.
vexa_sched_node* vexa_sched_agg_node(vexa_port_info* pi, uint8_t tc, uint32_t agg_id);

// Makes the aggregator or changes its classes to `tc_bitmap` (a class left out is removed);
// -1 for the default aggregator's id, -11 without memory.
int vexa_cfg_aggregator(vexa_port_info* pi, uint32_t agg_id, uint32_t agg_type, uint8_t tc_bitmap);
// Moves the VSI's nodes of the classes of `tc_bitmap` below the aggregator's nodes (the
// default aggregator: back out of any aggregator); -1 for an invalid handle, an unknown
// aggregator or a class the aggregator has no node in, -102 when the new parent has no room.
int vexa_move_vsi_to_aggregator(vexa_port_info* pi, uint32_t agg_id, uint16_t vsi_handle, uint8_t tc_bitmap);
// Removes the aggregator: its VSIs go back to the default aggregator, its nodes are freed;
// -15 for an unknown id, -16 while a class keeps a VSI.
int vexa_rm_aggregator(vexa_port_info* pi, uint32_t agg_id);
// Frees every aggregator record, the firmware untouched.
void vexa_sched_free_aggs(vexa_hw* hw);
// The VSI's node of the class is gone: it leaves its aggregator's list there.
void vexa_sched_forget_agg_vsi(vexa_hw* hw, uint16_t vsi_handle, uint8_t tc);

// Limits, weights and shared limits of the aggregator's nodes, recorded per class (only for
// classes where it has a node).
int vexa_cfg_aggregator_limit(vexa_port_info* pi, uint32_t agg_id, uint8_t tc, uint8_t kind, uint32_t bw);
int vexa_set_aggregator_weights(vexa_port_info* pi, uint32_t agg_id, uint8_t tc_bitmap, uint8_t kind,
                                const uint16_t* weights);
int vexa_set_aggregator_shared_limits(vexa_port_info* pi, uint32_t agg_id, uint32_t cir, uint32_t eir, uint32_t shared);
// The shared placement of the aggregator's node of one class (-1 for an unknown aggregator or a
// class it has no node in, -12 when the placement rule refuses it).
int vexa_set_aggregator_tc_shared_limits(vexa_port_info* pi, uint32_t agg_id, uint8_t tc, uint32_t cir, uint32_t eir,
                                         uint32_t shared);
// The CIR, EIR and shared limits of every node of the aggregators the VSI belongs to, back to
// their defaults and recorded so (-1 for an invalid handle or no scheduler); the first failure.
int vexa_reset_vsi_agg_limits(vexa_port_info* pi, uint16_t vsi_handle);
// Priorities of VSI nodes below the aggregator's node of a class: 1 to the layer's child count
// of member VSIs (-1 otherwise); VSIs whose node is not below it are skipped.
int vexa_set_vsi_priorities_in_aggregator(vexa_port_info* pi, uint32_t agg_id, uint16_t count,
                                          const uint16_t* vsi_handles, const uint8_t* priorities, uint8_t tc);

// The default forms of the limit operations (bandwidth VEXA_RL_DEFAULT_BW: CIR and EIR back to
// profile 0, the shared limit to none) and the set forms of the shared placements.
inline int vexa_cfg_queue_default_limit(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle,
                                        uint8_t kind) {
    return vexa_cfg_queue_limit(pi, vsi_handle, tc, q_handle, kind, VEXA_RL_DEFAULT_BW);
}
inline int vexa_cfg_tc_default_limit(vexa_port_info* pi, uint8_t tc, uint8_t kind) {
    return vexa_cfg_tc_limit(pi, tc, kind, VEXA_RL_DEFAULT_BW);
}
inline int vexa_cfg_vsi_default_limit(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint8_t kind) {
    return vexa_cfg_vsi_limit(pi, vsi_handle, tc, kind, VEXA_RL_DEFAULT_BW);
}
inline int vexa_cfg_aggregator_default_limit(vexa_port_info* pi, uint32_t agg_id, uint8_t tc, uint8_t kind) {
    return vexa_cfg_aggregator_limit(pi, agg_id, tc, kind, VEXA_RL_DEFAULT_BW);
}
inline int vexa_cfg_vsi_shared_limits(vexa_port_info* pi, uint16_t vsi_handle, uint32_t cir, uint32_t eir,
                                      uint32_t shared) {
    return vexa_set_vsi_shared_limits(pi, vsi_handle, cir, eir, shared);
}
inline int vexa_cfg_vsi_no_shared_limits(vexa_port_info* pi, uint16_t vsi_handle) {
    return vexa_set_vsi_shared_limits(pi, vsi_handle, VEXA_RL_DEFAULT_BW, VEXA_RL_DEFAULT_BW, VEXA_RL_DEFAULT_BW);
}
inline int vexa_cfg_aggregator_shared_limits(vexa_port_info* pi, uint32_t agg_id, uint32_t cir, uint32_t eir,
                                             uint32_t shared) {
    return vexa_set_aggregator_shared_limits(pi, agg_id, cir, eir, shared);
}
inline int vexa_cfg_aggregator_no_shared_limits(vexa_port_info* pi, uint32_t agg_id) {
    return vexa_set_aggregator_shared_limits(pi, agg_id, VEXA_RL_DEFAULT_BW, VEXA_RL_DEFAULT_BW, VEXA_RL_DEFAULT_BW);
}
inline int vexa_cfg_aggregator_tc_shared_limits(vexa_port_info* pi, uint32_t agg_id, uint8_t tc, uint32_t cir,
                                                uint32_t eir, uint32_t shared) {
    return vexa_set_aggregator_tc_shared_limits(pi, agg_id, tc, cir, eir, shared);
}
inline int vexa_cfg_aggregator_tc_no_shared_limits(vexa_port_info* pi, uint32_t agg_id, uint8_t tc) {
    return vexa_set_aggregator_tc_shared_limits(pi, agg_id, tc, VEXA_RL_DEFAULT_BW, VEXA_RL_DEFAULT_BW,
                                                VEXA_RL_DEFAULT_BW);
}

// Replay: the class bitmaps of every aggregator and member cleared (the tree has none of
// their nodes), every aggregator remade with its replay classes and its records, one VSI put
// back into its aggregator with its records.
void vexa_replay_clear_agg_bitmaps(vexa_hw* hw);
int vexa_replay_aggregators(vexa_port_info* pi);
int vexa_replay_vsi_aggregator(vexa_port_info* pi, uint16_t vsi_handle);
// After the port's tree was rebuilt: the root's, the classes' and the aggregators' settings
// back, under the port's scheduler lock.
int vexa_replay_sched_port(vexa_port_info* pi);
