// Replay after a reset (vexa_replay.h).
#include "vexa_replay.h"

#include "vexa_common.h"
#include "vexa_flow.h"
#include "vexa_osdep.h"
#include "vexa_sched.h"
#include "vexa_sched_agg.h"
#include "vexa_sched_bw.h"
#include "vexa_switch_filters.h"
#include "vexa_switch_replay.h"
#include "vexa_switch_vsi.h"

namespace {

// Puts a device's configuration back after a reset, one VSI at a time. A main VSI in use first
// goes through vexa_replay_port_config, which sets the rule lists aside, clears the aggregator
// bitmaps and applies the port limits under the scheduler lock; then come the VSI's hash
// configurations, rules and aggregator place. Each step runs only if the one before it succeeded.
// vexa_replay_finish frees the lists set aside, so it belongs after the last VSI.
constexpr uint16_t kPortVsiHandles = 20;  // on a multi-port device, the ports' main VSIs

// The switch information of the port record (the single port's, or by its logical port).
vexa_switch_info* _vexa_port_switch_info(vexa_hw* hw, const vexa_port_info* pi) {
    if (hw == nullptr || hw->switch_info == nullptr || pi == nullptr) {
        return nullptr;
    }
    if (!hw->qrkm_mode) {
        return vexa_port0_switch_info(hw);
    }
    if (pi->lport >= VEXA_MAX_PORTS) {
        return nullptr;
    }
    // switch_info is an array with one record per logical port, so the index must stay below
    // VEXA_MAX_PORTS. A record without a recp_list counts as not set up and gives null.
    vexa_switch_info* sw = &static_cast<vexa_switch_info*>(hw->switch_info)[pi->lport];
    return sw->recp_list != nullptr ? sw : nullptr;
}

int _vexa_replay_port_sched(vexa_port_info* pi) {
    if (pi == nullptr || pi->sched == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // One hold of the lock covers both kinds of limits, so no other holder sees the port limits
    // applied without the class limits. The class step is skipped if the port step fails.
    vexa_acquire_lock(&pi->sched->lock);
    int status = vexa_replay_port_limits(pi);
    if (status == VEXA_SUCCESS) {
        status = vexa_replay_tc_limits(pi);
    }
    vexa_release_lock(&pi->sched->lock);
    return status;
}

}  // namespace

int vexa_replay_port_config(vexa_hw* hw, vexa_switch_info* sw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (hw == nullptr || sw == nullptr || sw->recp_list == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_move_rules_to_replay(hw, sw);
    vexa_replay_clear_agg_bitmaps(hw);
    if (hw->port_info == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (!hw->qrkm_mode) {
        return _vexa_replay_port_sched(hw->port_info);
    }
    // Every active port with a tree, in port order; the first failure ends it.
    bool active = false;
    const uint32_t records = hw->switch_mode ? VEXA_MAX_PORTS : 1;
    for (uint32_t port = 0; port < records; ++port) {
        vexa_port_info* pi = &hw->port_info[port];
        // Bit n of ena_lports stands for port n: 0x5 takes ports 0 and 2 and passes over port 1. A
        // port without a scheduler tree is passed over too, and if no port is left the result is
        // VEXA_ERR_PARAM.
        if ((hw->ena_lports & (1u << port)) == 0 || pi->sched == nullptr) {
            continue;
        }
        active = true;
        const int status = _vexa_replay_port_sched(pi);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return active ? VEXA_SUCCESS : VEXA_ERR_PARAM;
}

int vexa_replay_vsi(vexa_hw* hw, uint16_t handle) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (hw == nullptr || hw->port_info == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_port_info* pi = hw->port_info;
    if (hw->qrkm_mode && _vexa_port_switch_info(hw, pi) == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (!vexa_vsi_handle_valid(hw, handle)) {
        return VEXA_ERR_PARAM;
    }
    const bool port_vsi = hw->qrkm_mode ? handle < kPortVsiHandles : handle == 0;
    int status = VEXA_SUCCESS;
    if (port_vsi && hw->vsi_ctx[handle] != nullptr) {
        status = vexa_replay_port_config(hw, _vexa_port_switch_info(hw, pi));
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_replay_hash_cfgs(hw, handle);
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_reprogram_vsi_rules(hw, pi, handle);
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_replay_vsi_aggregator(pi, handle);
    }
    return status;
}

void vexa_replay_finish(vexa_hw* hw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (hw == nullptr) {
        return;
    }
    vexa_free_all_replay_rules(hw);
    if (hw->port_info != nullptr) {
        (void)vexa_replay_aggregators(hw->port_info);
    }
}
