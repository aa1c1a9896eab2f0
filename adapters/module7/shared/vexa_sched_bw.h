// Node settings on the 100-gigabit transmit scheduler tree beyond the rate limits: priorities
// and CIR/EIR weights written into a node's element, the bandwidth records that keep every
// setting made (limits, weights, priority) and the engine that puts a record back onto a node;
// the limits, weights and shared placement of a VSI's nodes, a traffic class's weight, queue
// priorities and the limit of a node named by an id.
#pragma once

#include <cstdint>

#include "vexa_sched.h"

// The selectors of `vexa_set_node_limit_by_id`.
constexpr uint8_t VEXA_SCHED_ID_AGGREGATOR = 2;
constexpr uint8_t VEXA_SCHED_ID_VSI = 3;
constexpr uint8_t VEXA_SCHED_ID_TEID_PARENT = 4;
constexpr uint8_t VEXA_SCHED_ID_TEID = 5;
// The priority bits of a node's generic byte.
constexpr uint8_t VEXA_SCHED_PRIO_MASK = 0x0E;
constexpr uint8_t VEXA_SCHED_PRIO_SHIFT = 1;
constexpr uint8_t VEXA_SCHED_MAX_PRIO = 7;

// Records: a limit of a kind (1 CIR, 2 EIR, 3 shared), a weight (1 CIR, 2 EIR) or the
// priority; the default bandwidth clears the kind.
void vexa_bw_record_limit(vexa_bw_info* bw, uint8_t kind, uint32_t value);
void vexa_bw_record_weight(vexa_bw_info* bw, uint8_t kind, uint16_t weight);
void vexa_bw_record_priority(vexa_bw_info* bw, uint8_t priority);
// Puts a record back onto a node: priority, CIR limit, CIR weight, EIR limit, EIR weight and
// shared limit, in that order; an empty record is 0, the first failure the result.
int vexa_sched_apply_bw(vexa_port_info* pi, vexa_sched_node* node, const vexa_bw_info* bw);

// One field of a node's element, written with 0x0403 (the caller holds the lock).
int vexa_set_node_priority(vexa_hw* hw, vexa_sched_node* node, uint8_t priority);
int vexa_sched_set_node_weight_kind(vexa_hw* hw, vexa_sched_node* node, uint8_t kind, uint16_t weight);

// ORs priority bits into the node's generic byte; both CIR and EIR weights to one value (valid
// sections generic, CIR and EIR). Neither has a caller in the tools.
int vexa_sched_or_node_priority(vexa_hw* hw, vexa_sched_node* node, uint8_t priority);
int vexa_sched_set_node_weights(vexa_hw* hw, vexa_sched_node* node, uint16_t weight);

// A VSI's node of a class: its limit of a kind (recorded in the VSI's context), its weights
// per class of a bitmap, and its CIR, EIR and shared limits placed as the shared limit must be.
int vexa_cfg_vsi_limit(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint8_t kind, uint32_t bw);
int vexa_set_vsi_weights(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc_bitmap, uint8_t kind,
                         const uint16_t* weights);
int vexa_set_vsi_shared_limits(vexa_port_info* pi, uint16_t vsi_handle, uint32_t cir, uint32_t eir, uint32_t shared);
// The weight of a traffic-class node (recorded with the class).
int vexa_set_tc_weight(vexa_port_info* pi, uint8_t tc, uint8_t kind, uint16_t weight);
// Priorities of queue leaves: every TEID must be a leaf of the tree (-1, nothing written); each
// priority set is recorded in the LAN queue entry of its TEID, for the queue's replay.
int vexa_set_queue_priorities(vexa_port_info* pi, uint16_t count, const uint32_t* teids, const uint8_t* priorities);
// The limit of the node an id names: an aggregator's or a VSI's node of the class, a TEID's
// parent or the TEID itself.
int vexa_set_node_limit_by_id(vexa_port_info* pi, uint32_t id, uint8_t selector, uint8_t tc, uint8_t kind, uint32_t bw);
// Sets CIR, EIR and shared limits, in that order, on the node a shared limit of `node` goes
// to, and records them (the caller holds the lock).
int vexa_sched_set_shared_triplet(vexa_port_info* pi, vexa_sched_node* node, uint32_t cir, uint32_t eir,
                                  uint32_t shared, vexa_bw_info* record);

// The port's root and class records put back (after the tree was rebuilt).
int vexa_replay_port_limits(vexa_port_info* pi);
int vexa_replay_tc_limits(vexa_port_info* pi);
