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
    vexa_switch_info* sw = &static_cast<vexa_switch_info*>(hw->switch_info)[pi->lport];
    return sw->recp_list != nullptr ? sw : nullptr;
}

int _vexa_replay_port_sched(vexa_port_info* pi) {
    if (pi == nullptr || pi->sched == nullptr) {
        return VEXA_ERR_PARAM;
    }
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
    vexa_port_info* pi = hw->port_info;
    if (!hw->qrkm_mode) {
        return _vexa_replay_port_sched(pi);
    }
    // The device has one port record: it is replayed when its port is an active one.
    if (pi == nullptr || pi->lport >= VEXA_MAX_PORTS || (hw->ena_lports & (1u << pi->lport)) == 0) {
        return VEXA_ERR_PARAM;
    }
    return _vexa_replay_port_sched(pi);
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
