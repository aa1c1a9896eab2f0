// Rate limits on the 100-gigabit transmit scheduler tree: the burst size, the rate-limit
// profiles the firmware keeps per layer (found or made for a bandwidth, shared by the nodes
// that use them, removed when unused), CIR, EIR and shared limits on queue leaves,
// traffic-class nodes and the root, the records kept of them and their replay onto a new leaf.
#pragma once

#include <cstdint>

#include "vexa_sched.h"

constexpr uint16_t VEXA_AQC_ADD_RL_PROFILES = 0x0410;
constexpr uint16_t VEXA_AQC_REMOVE_RL_PROFILES = 0x0415;
constexpr uint32_t VEXA_RL_PROFILE_SIZE = 12;

// Limit kinds.
constexpr uint8_t VEXA_RL_CIR = 1;
constexpr uint8_t VEXA_RL_EIR = 2;
constexpr uint8_t VEXA_RL_SHARED = 3;
// A bandwidth that asks for the default: CIR and EIR back to profile 0, shared to none.
constexpr uint32_t VEXA_RL_DEFAULT_BW = 0xFFFFFFFF;
constexpr uint16_t VEXA_RL_NO_PROFILE = 0xFFFF;
constexpr uint32_t VEXA_RL_MIN_KBPS = 500;
constexpr uint32_t VEXA_RL_MAX_KBPS = 100000000;
constexpr uint32_t VEXA_RL_MIN_BURST = 64;
constexpr uint32_t VEXA_RL_MAX_BURST = 2096128;
constexpr uint32_t VEXA_RL_DFLT_BURST = 15360;

// A profile as the shared code keeps it: the 12 bytes the firmware knows, its bandwidth and
// the number of nodes that use it.
struct vexa_rl_profile {
    vexa_list_node link;  // first: the list node is the record
    uint8_t prof[VEXA_RL_PROFILE_SIZE];
    uint32_t bw;
    uint16_t ref_cnt;
};

// The burst value of `bytes` (64 to 2,096,128): bytes / 64 below 131,072, else kilobytes |
// 0x800; -1 outside the range. `vexa_cfg_rl_burst_size` stores the byte count for new
// profiles.
int vexa_rl_burst_value(uint32_t bytes);
int vexa_cfg_rl_burst_size(vexa_hw* hw, uint32_t bytes);
// The profile bytes for `kbps` on `layer` with the hardware's clock: -1 outside 500 to
// 100,000,000 kbps or when no encoding reaches the rate.
int vexa_rl_encode_profile(vexa_hw* hw, uint8_t layer, uint8_t kind, uint32_t kbps, uint8_t* prof);
// Writes the node's element with 0x0403 and keeps it in the software node; -12 when the
// firmware refuses it.
int vexa_sched_update_elem(vexa_hw* hw, vexa_sched_node* node, const uint8_t* elem);
// The node that carries a limit of `kind` set on `node`: itself when its layer has profiles of
// the kind; for the shared kind also its only child or the parent it is the only child of.
// Null with -1 when no layer near it serves the kind, -12 when the neighbour is not single.
vexa_sched_node* vexa_sched_limit_node(vexa_hw* hw, vexa_sched_node* node, uint8_t kind, int* status);
// The node's limit of `kind`: a profile for `bw`, or the default.
int vexa_sched_set_node_limit(vexa_port_info* pi, vexa_sched_node* node, uint8_t kind, uint32_t bw);
// Drops one use of a profile and removes it when none is left.
int vexa_sched_release_profile(vexa_hw* hw, uint8_t layer, uint8_t type, uint16_t id);
// Removes every unused profile (with `force`, every profile: uses forgotten).
void vexa_sched_release_all_profiles(vexa_hw* hw, bool force);
// The profile of the layer with this type and id, or null.
vexa_rl_profile* vexa_sched_find_profile(vexa_hw* hw, uint8_t layer, uint8_t type, uint16_t id);

// Limits of a queue leaf, a traffic-class node and the root, each recorded (in the queue
// entry, the port's class records and its root record) for its replay.
int vexa_cfg_queue_limit(vexa_port_info* pi, uint16_t vsi_handle, uint8_t tc, uint16_t q_handle, uint8_t kind,
                         uint32_t bw);
int vexa_cfg_tc_limit(vexa_port_info* pi, uint8_t tc, uint8_t kind, uint32_t bw);
int vexa_cfg_port_limit(vexa_port_info* pi, uint8_t kind, uint32_t bw);
int vexa_replay_queue_limits(vexa_port_info* pi, const vexa_bw_info* bw, uint32_t q_teid);
