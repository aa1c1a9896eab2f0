// The bandwidth record the 100-gigabit scheduler keeps of the settings made on a node (the
// port's root, a traffic class of the port, of a VSI or of an aggregator, a LAN queue), so
// that they can be put back after the firmware lost them.
#pragma once

#include <cstdint>

constexpr uint32_t VEXA_MAX_TRAFFIC_CLASS = 8;

// Kind bits of a record, in the order a replay applies them.
constexpr uint32_t VEXA_BW_PRIO = 1u << 0;
constexpr uint32_t VEXA_BW_CIR = 1u << 1;
constexpr uint32_t VEXA_BW_CIR_WT = 1u << 2;
constexpr uint32_t VEXA_BW_EIR = 1u << 3;
constexpr uint32_t VEXA_BW_EIR_WT = 1u << 4;
constexpr uint32_t VEXA_BW_SHARED = 1u << 5;
constexpr uint32_t VEXA_BW_LAST_KIND_BIT = 5;

struct vexa_bw_info {
    uint32_t kinds;
    uint8_t priority;
    uint32_t cir_bw;  // kbps
    uint16_t cir_weight;
    uint32_t eir_bw;  // kbps
    uint16_t eir_weight;
    uint32_t shared_bw;  // kbps
};
